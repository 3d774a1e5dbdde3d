// The speaker on SDL audio, recorded through SDL's disk audio driver: a short
// click still sounds for at least a few milliseconds, at the pitch asked for;
// the device closes when no tone has sounded for a while, and the next click
// opens it again and sounds from its start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_device.h"
#include "platform/sdl/speaker.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

constexpr int kRate = 48000;  // what the device asks for; the disk driver takes it as it is

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name); old != nullptr) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::uintmax_t SizeOf(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

std::vector<std::int16_t> Samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::int16_t> samples(SizeOf(file) / 2);
  in.read(reinterpret_cast<char*>(samples.data()),
          static_cast<std::streamsize>(samples.size() * 2));
  return samples;
}

// Polls `done` every few milliseconds for up to five seconds.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(SdlSpeakerTest, AClickAfterALongSilenceReopensTheDeviceAndSoundsWhole) {
  TempDir dir;
  const auto recording = dir.path() / "speaker.raw";
  const ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  const ScopedEnv file("SDL_DISKAUDIOFILE", recording.string());
  pc::sdl::Speaker speaker(std::chrono::milliseconds(150));
  speaker.Prepare();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(speaker.DeviceOpen()) << "no device is open before the first tone";
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE("click " + std::to_string(click));
    speaker.On(2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    speaker.Off();
    ASSERT_TRUE(Eventually([&] { return speaker.DeviceOpen(); })) << "the device never opened";
    ASSERT_TRUE(Eventually([&] { return !speaker.DeviceOpen(); }))
        << "the device stays open in the silence";
    // The disk driver starts its file anew at every opening: the click is
    // all there is, from its first sample on.
    const auto samples = Samples(recording);
    std::size_t first = 0;
    while (first < samples.size() && samples[first] == 0) ++first;
    ASSERT_LT(first, samples.size()) << "the click was never heard";
    EXPECT_LT(first, 512u) << "the click's start was lost";
    std::size_t last = samples.size();
    while (samples[last - 1] == 0) --last;
    EXPECT_GE(last - first, std::size_t{kRate * 3 / 1000}) << "a click sounds for 3 ms";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a long silence
    EXPECT_FALSE(speaker.DeviceOpen());
  }
}

TEST(SdlSpeakerTest, AOneMillisecondClickSoundsAsASquareWaveOfItsPitch) {
  TempDir dir;
  const auto recording = dir.path() / "speaker.raw";
  const ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  const ScopedEnv file("SDL_DISKAUDIOFILE", recording.string());
  {
    auto device = pc::MakeSdlDevice();
    // The first tone only starts opening the audio device; wait until it runs.
    device->ToneOn(2000);
    device->ToneOff();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SizeOf(recording) < 8192 && std::chrono::steady_clock::now() < deadline) {
      device->SleepMs(5);
    }
    ASSERT_GE(SizeOf(recording), 8192u) << "audio never started";

    device->ToneOn(2000);
    device->SleepMs(1);
    device->ToneOff();
    const auto after = SizeOf(recording);
    while (SizeOf(recording) < after + kRate / 5 && std::chrono::steady_clock::now() < deadline) {
      device->SleepMs(5);
    }
  }  // closing the device closes the recording

  std::ifstream in(recording, std::ios::binary);
  std::vector<std::int16_t> samples(SizeOf(recording) / 2);
  in.read(reinterpret_cast<char*>(samples.data()),
          static_cast<std::streamsize>(samples.size() * 2));
  std::size_t last = samples.size();
  while (last > 0 && samples[last - 1] == 0) --last;
  ASSERT_GT(last, 0u) << "the click was never heard";
  --last;
  // The click is the last sound: it starts after the last stretch of 10 ms
  // of silence (the warm-up tone may have sounded before it).
  std::size_t first = last;
  std::size_t silence = 0;
  for (std::size_t i = last; i-- > 0 && silence < kRate / 100;) {
    silence = samples[i] == 0 ? silence + 1 : 0;
    if (samples[i] != 0) first = i;
  }
  const std::size_t length = last - first + 1;
  EXPECT_GE(length, std::size_t{kRate * 3 / 1000}) << "a click must sound for at least 3 ms";
  EXPECT_LE(length, std::size_t{kRate * 30 / 1000});

  // 2000 Hz at 48 kHz: the level flips every 12 samples.
  std::vector<std::size_t> runs;
  std::size_t run = 1;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (samples[i] == samples[i - 1]) {
      ++run;
    } else {
      runs.push_back(run);
      run = 1;
    }
  }
  ASSERT_GE(runs.size(), 4u);
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], 12u) << "half period " << i;
  EXPECT_EQ(samples[first], -samples[first + 12]);
}

}  // namespace
}  // namespace kvytest
