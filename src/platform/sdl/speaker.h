// The PC speaker on SDL audio: a square wave while the tone is on, and no
// audio device open while it is silent, so an idle launcher costs no audio
// thread.
//
// A worker thread opens SDL audio and its device when a tone is asked for
// and closes both once no tone has sounded for a while (opening and closing
// take time: with no sound device ALSA takes long to fail, and a close waits
// for the last buffer). A tone asked for while the device is
// closed is kept and sounds from its start as soon as the device runs. With
// no audio device at all the speaker is silent and says nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pc::sdl {

class Speaker {
 public:
  // How long the device stays open after the last tone: a press and its
  // release, or a run of clicks, share one opening.
  static constexpr std::chrono::milliseconds kDefaultLinger{3000};

  explicit Speaker(std::chrono::milliseconds linger = kDefaultLinger) : linger_(linger) {}
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  ~Speaker() { Close(); }

  // Closes the audio device; the speaker is silent from then on.
  void Close();

  // Starts the worker, which waits for the first tone; once only. The first
  // tone does this too.
  void Prepare();
  void On(int hz);
  // Ends the tone, but not before it has sounded for as long as it was on,
  // and for at least a short click, however late the audio thread ran.
  void Off();

  // Whether the audio device is open now.
  bool DeviceOpen();

 private:
  using Clock = std::chrono::steady_clock;
  static int Work(void* self);
  void Run();
  // Opens the device (SDL audio with it); its id, or 0.
  std::uint32_t OpenDevice();
  static void CloseDevice(std::uint32_t device);
  // The audio callback (SDL's signature).
  static void Fill(void* self, std::uint8_t* stream, int len);

  const std::chrono::milliseconds linger_;
  void* worker_ = nullptr;  // an SDL thread, so SDL frees its per-thread state
  bool started_ = false;    // touched by the program's thread only

  // Shared with the worker and the audio callback, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool failed_ = false;  // no audio device: silent for good
  bool wanted_ = false;  // a tone waits for the device
  std::uint32_t device_ = 0;
  int rate_ = 48000;
  Clock::time_point on_since_;
  Clock::time_point quiet_since_;
  int hz_ = 0;
  bool on_ = false;
  std::int64_t played_ = 0;  // samples of the current tone already sounded
  std::int64_t owed_ = 0;    // samples still to sound after Off
  std::int64_t phase_ = 0;
};

}  // namespace pc::sdl
