// The PC speaker on SDL audio: a square wave while the tone is on.
//
// Opening audio can be slow (with no sound device ALSA takes its time to
// fail), so the device is opened on a thread of its own and tones asked for
// before it is ready are not heard. With no audio device at all the speaker is
// silent and says nothing.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pc::sdl {

class Speaker {
 public:
  Speaker() = default;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  ~Speaker() { Close(); }

  // Closes the audio device; the speaker is silent from then on.
  void Close();

  // Starts opening the audio device in the background; once only.
  void StartOpening();
  void On(int hz);
  // Ends the tone, but not before it has sounded for as long as it was on,
  // and for at least a short click, however late the audio thread ran.
  void Off();

 private:
  void Open();
  static int OpenThread(void* self);
  static void Fill(void* self, Uint8* stream, int len);

  SDL_Thread* opener_ = nullptr;  // an SDL thread, so SDL frees its per-thread state
  bool started_ = false;
  std::atomic<bool> ready_{false};
  SDL_AudioDeviceID device_ = 0;
  bool audio_initialised_ = false;
  int rate_ = 48000;
  std::chrono::steady_clock::time_point on_since_;

  // Shared with the audio callback; changed only under SDL_LockAudioDevice.
  int hz_ = 0;
  bool on_ = false;
  std::int64_t played_ = 0;  // samples of the current tone already sounded
  std::int64_t owed_ = 0;    // samples still to sound after Off
  std::int64_t phase_ = 0;
};

}  // namespace pc::sdl
