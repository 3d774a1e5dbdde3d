#include "platform/sdl/speaker.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace pc::sdl {
namespace {

// The shortest tone that sounds: a one-millisecond click is stretched to this
// so that it is heard as a click rather than lost in the sound card's ramp.
constexpr int kMinToneMs = 3;
constexpr std::int16_t kAmplitude = 6000;

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes its complaints about a missing sound card to standard error;
// with no sound device the speaker must simply be silent. The library is the
// one SDL already loaded, so nothing new is loaded here.
void SilenceAlsa() {
  void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (lib == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (void* symbol = dlsym(lib, "snd_lib_error_set_handler"); symbol != nullptr) {
    reinterpret_cast<SetHandler>(symbol)(&IgnoreAlsaMessage);
  }
  dlclose(lib);
}

}  // namespace

void Speaker::Close() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    failed_ = true;
  }
  wake_.notify_all();
  started_ = true;  // no worker after this
  if (worker_ != nullptr) SDL_WaitThread(static_cast<SDL_Thread*>(worker_), nullptr);
  worker_ = nullptr;
}

void Speaker::Prepare() {
  if (started_) return;
  started_ = true;
  worker_ = SDL_CreateThread(&Speaker::Work, "speaker", this);
  if (worker_ == nullptr) {
    const std::lock_guard lock(mutex_);
    failed_ = true;
  }
}

int Speaker::Work(void* self) {
  static_cast<Speaker*>(self)->Run();
  return 0;
}

void Speaker::Run() {
  std::unique_lock lock(mutex_);
  while (!quit_ && !failed_) {
    if (device_ == 0) {
      wake_.wait(lock, [&] { return quit_ || wanted_; });
      if (quit_) break;
      lock.unlock();
      const std::uint32_t device = OpenDevice();
      lock.lock();
      wanted_ = false;
      if (device == 0) {
        failed_ = true;
        on_ = false;
        owed_ = 0;
        break;
      }
      device_ = device;
      quiet_since_ = Clock::now();
      lock.unlock();
      SDL_PauseAudioDevice(device, 0);
      lock.lock();
      continue;
    }
    // Open: closed again once no tone has sounded for the linger.
    const auto quiet_for = Clock::now() - quiet_since_;
    if (!on_ && owed_ == 0 && quiet_for >= linger_) {
      const std::uint32_t device = device_;
      device_ = 0;
      lock.unlock();
      CloseDevice(device);
      lock.lock();
      continue;
    }
    wake_.wait_for(lock, on_ || owed_ > 0 ? linger_ : linger_ - quiet_for);
  }
  const std::uint32_t device = device_;
  device_ = 0;
  lock.unlock();
  if (device != 0) CloseDevice(device);
}

void Speaker::CloseDevice(std::uint32_t device) {
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::uint32_t Speaker::OpenDevice() {
  // SDL audio itself is up only while the device is open: some of its
  // drivers look for new devices every 100 ms while it is.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr && std::strcmp(driver, "alsa") == 0) SilenceAlsa();
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &Speaker::Fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else {
    const std::lock_guard lock(mutex_);
    // A tone owed in samples of the rate asked for keeps its length.
    if (have.freq != rate_) owed_ = owed_ * have.freq / rate_;
    rate_ = have.freq;
  }
  return device;
}

void Speaker::On(int hz) {
  if (hz <= 0) {
    Off();
    return;
  }
  Prepare();
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    if (failed_) return;
    played_ = 0;  // a new tone starts its count and its wave afresh
    phase_ = 0;
    hz_ = hz;
    on_ = true;
    owed_ = 0;
    on_since_ = Clock::now();
    if (device_ == 0 && !wanted_) wake = wanted_ = true;
  }
  if (wake) wake_.notify_all();
}

void Speaker::Off() {
  const std::lock_guard lock(mutex_);
  if (!on_) return;
  const auto now = Clock::now();
  const std::int64_t on_ms = std::max<std::int64_t>(
      kMinToneMs, std::chrono::duration_cast<std::chrono::milliseconds>(now - on_since_).count());
  on_ = false;
  owed_ = std::max<std::int64_t>(0, on_ms * rate_ / 1000 - played_);
  quiet_since_ = now;
}

bool Speaker::DeviceOpen() {
  const std::lock_guard lock(mutex_);
  return device_ != 0;
}

void Speaker::Fill(void* self, std::uint8_t* stream, int len) {
  auto& s = *static_cast<Speaker*>(self);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  const int count = len / static_cast<int>(sizeof(std::int16_t));
  const std::lock_guard lock(s.mutex_);
  for (int i = 0; i < count; ++i) {
    if (!s.on_ && s.owed_ == 0) {
      out[i] = 0;
      continue;
    }
    // A phase accumulator in units of 1/rate of a period keeps the pitch
    // exact for any rate.
    out[i] = s.phase_ * 2 < s.rate_ ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
    s.phase_ = (s.phase_ + s.hz_) % s.rate_;
    ++s.played_;
    if (!s.on_) --s.owed_;
  }
}

}  // namespace pc::sdl
