#include "platform/sdl/speaker.h"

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
  started_ = true;  // no opening after this
  if (opener_ != nullptr) SDL_WaitThread(opener_, nullptr);
  opener_ = nullptr;
  ready_ = false;
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (audio_initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
  audio_initialised_ = false;
}

void Speaker::StartOpening() {
  if (started_) return;
  started_ = true;
  opener_ = SDL_CreateThread(&Speaker::OpenThread, "speaker", this);
}

int Speaker::OpenThread(void* self) {
  static_cast<Speaker*>(self)->Open();
  return 0;
}

void Speaker::Open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr && std::strcmp(driver, "alsa") == 0) SilenceAlsa();
  SDL_AudioSpec want{};
  want.freq = rate_;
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
    return;
  }
  audio_initialised_ = true;
  rate_ = have.freq;
  device_ = device;
  SDL_PauseAudioDevice(device_, 0);
  ready_ = true;
}

void Speaker::On(int hz) {
  if (hz <= 0) {
    Off();
    return;
  }
  StartOpening();
  if (!ready_) return;
  SDL_LockAudioDevice(device_);
  if (!on_ || owed_ == 0) {
    played_ = 0;
    phase_ = 0;
  }
  hz_ = hz;
  on_ = true;
  owed_ = 0;
  SDL_UnlockAudioDevice(device_);
  on_since_ = std::chrono::steady_clock::now();
}

void Speaker::Off() {
  if (!ready_) return;
  const auto on_for = std::chrono::steady_clock::now() - on_since_;
  const std::int64_t on_ms = std::max<std::int64_t>(
      kMinToneMs, std::chrono::duration_cast<std::chrono::milliseconds>(on_for).count());
  SDL_LockAudioDevice(device_);
  if (on_) {
    on_ = false;
    owed_ = std::max<std::int64_t>(0, on_ms * rate_ / 1000 - played_);
  }
  SDL_UnlockAudioDevice(device_);
}

void Speaker::Fill(void* self, Uint8* stream, int len) {
  auto& s = *static_cast<Speaker*>(self);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  const int count = len / static_cast<int>(sizeof(std::int16_t));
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
