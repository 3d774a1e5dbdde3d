// The SDL2 device. The program polls without pause, so every query here is a
// chance to do the device's work: pump events (at most about every
// millisecond), present the buffer when it changed (at most about 60 times a
// second), and, when nothing has changed for a while, wait inside SDL for
// input for a time that grows with the idleness, so an idle screen costs
// almost nothing while input still wakes the program at once.
#include "platform/sdl/sdl_device.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <thread>

#include "platform/machine.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/speaker.h"

namespace pc {
namespace {

namespace hid = keymap::hid;
static_assert(SDL_SCANCODE_A == hid::kA && SDL_SCANCODE_C == hid::kC && SDL_SCANCODE_Z == hid::kZ);
static_assert(SDL_SCANCODE_RETURN == hid::kEnter && SDL_SCANCODE_ESCAPE == hid::kEscape);
static_assert(SDL_SCANCODE_BACKSPACE == hid::kBackspace && SDL_SCANCODE_TAB == hid::kTab);
static_assert(SDL_SCANCODE_F1 == hid::kF1 && SDL_SCANCODE_F12 == hid::kF12);
static_assert(SDL_SCANCODE_PAUSE == hid::kPause && SDL_SCANCODE_CANCEL == hid::kCancel);
static_assert(SDL_SCANCODE_INSERT == hid::kInsert && SDL_SCANCODE_HOME == hid::kHome);
static_assert(SDL_SCANCODE_PAGEUP == hid::kPageUp && SDL_SCANCODE_DELETE == hid::kDelete);
static_assert(SDL_SCANCODE_END == hid::kEnd && SDL_SCANCODE_PAGEDOWN == hid::kPageDown);
static_assert(SDL_SCANCODE_RIGHT == hid::kRight && SDL_SCANCODE_LEFT == hid::kLeft);
static_assert(SDL_SCANCODE_DOWN == hid::kDown && SDL_SCANCODE_UP == hid::kUp);
static_assert(SDL_SCANCODE_KP_ENTER == hid::kKeypadEnter && SDL_SCANCODE_KP_1 == hid::kKeypad1);
static_assert(SDL_SCANCODE_KP_9 == hid::kKeypad9 && SDL_SCANCODE_KP_0 == hid::kKeypad0);
static_assert(SDL_SCANCODE_KP_PERIOD == hid::kKeypadPoint);

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kTitle[] = "Klonvy v2.21";
constexpr auto kFrame = std::chrono::microseconds(16'667);
constexpr auto kPumpInterval = milliseconds(1);
// Idle waits: after the last change the wait grows by 1 ms for every 4 ms of
// quiet, up to the cap. Input ends a wait at once, so the cap only bounds how
// late a clock-driven redraw may start.
constexpr int kIdleGrowthMs = 4;
constexpr int kMaxIdleWaitMs = 20;
// Each queued pointer state is held for this many readings, enough for a
// caller to read the buttons, then x, then y of the same state.
constexpr int kReadingsPerState = 3;
// A state with another change queued behind it also lasts this long, so a
// click whose press and release came in one batch (xdotool, a touchpad tap)
// looks to the program like a short human click: a loop that reads the
// buttons again after the press point still finds the button down.
constexpr auto kMinQueuedStateTime = milliseconds(10);

bool IsRealVideoDriver(const char* name) {
  if (name == nullptr) return false;
  for (const char* fake : {"offscreen", "dummy", "evdev"}) {
    if (std::strcmp(name, fake) == 0) return false;
  }
  return true;
}

std::uint8_t ButtonBit(Uint8 sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return kLeftButton;
    case SDL_BUTTON_RIGHT:
      return kRightButton;
    case SDL_BUTTON_MIDDLE:
      return kMiddleButton;
    default:
      return 0;
  }
}

class SdlDevice : public Device {
 public:
  ~SdlDevice() override {
    CloseScreen();
    speaker_.Close();
    if (video_ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The device is SDL's only user: let it release what it holds for the
    // whole process.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  bool PointerPresent() override { return InitVideo(); }

  bool OpenScreen(const DisplaySettings& settings, const Framebuffer* screen) override {
    if (!InitVideo()) return false;
    CloseScreen();
    window_ = CreateWindow(settings);
    if (window_ == nullptr) return false;
    screen_ = screen;
    indexed_ = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(screen->pixels.data()),
                                                  kScreenWidth, kScreenHeight, 8, kScreenWidth,
                                                  SDL_PIXELFORMAT_INDEX8);
    if (indexed_ == nullptr) {
      CloseScreen();
      return false;
    }
    std::array<SDL_Color, 16> colors{};
    for (std::size_t i = 0; i < colors.size(); ++i) {
      colors[i] = {static_cast<Uint8>(kPalette[i] >> 16), static_cast<Uint8>(kPalette[i] >> 8),
                   static_cast<Uint8>(kPalette[i]), 255};
    }
    SDL_SetPaletteColors(indexed_->format->palette, colors.data(), 0, 16);
    SDL_ShowCursor(pointer_visible_ ? SDL_ENABLE : SDL_DISABLE);
    SDL_StartTextInput();
    // The first query presents at once: nothing was shown yet.
    full_redraw_ = true;
    last_present_ = Clock::time_point{};
    opened_at_ = Clock::now();
    input_polled_ = false;
    last_change_ = Clock::now();
    return true;
  }

  void CloseScreen() override {
    if (converted_ != nullptr) SDL_FreeSurface(converted_);
    if (indexed_ != nullptr) SDL_FreeSurface(indexed_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    converted_ = indexed_ = nullptr;
    window_ = nullptr;
    surface_ = nullptr;
    screen_ = nullptr;
    changes_.clear();
    keys_.clear();
    holds_left_ = 0;
    buttons_ = 0;
    reading_ = {kScreenWidth / 2, kScreenHeight / 2, 0};
    live_x_ = reading_.x;
    live_y_ = reading_.y;
  }

  PointerState ReadPointer() override {
    input_polled_ = true;
    Service(true);
    if (holds_left_ == 0 && !changes_.empty() &&
        Clock::now() - state_since_ >= kMinQueuedStateTime) {
      reading_ = changes_.front();
      changes_.pop_front();
      holds_left_ = kReadingsPerState;
      state_since_ = Clock::now();
    }
    if (holds_left_ > 0) {
      --holds_left_;
    } else {
      reading_.x = live_x_;
      reading_.y = live_y_;
    }
    return reading_;
  }

  void SetPointerVisible(bool visible) override {
    pointer_visible_ = visible;
    if (video_ok_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

  bool KeyAvailable() override {
    input_polled_ = true;
    Service(keys_.empty());
    return !keys_.empty();
  }

  int ReadKey() override {
    if (keys_.empty()) return 0;
    const int code = keys_.front();
    keys_.pop_front();
    return code;
  }

  void ToneOn(int hz) override { speaker_.On(hz); }
  void ToneOff() override { speaker_.Off(); }

  ClockTime TimeOfDay() override {
    Service(true);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
  }

  void SleepMs(int ms) override {
    const auto deadline = Clock::now() + milliseconds(std::max(ms, 0));
    for (;;) {
      Service(false);
      const auto now = Clock::now();
      if (now >= deadline) return;
      auto left = deadline - now;
      if (window_ != nullptr && left >= milliseconds(1)) {
        if (FramePending()) left = std::min(left, std::max(Clock::duration{}, FrameDue() - now));
        WaitForEvents(static_cast<int>(std::chrono::duration_cast<milliseconds>(left).count()));
      } else {
        std::this_thread::sleep_for(left);
      }
    }
  }

  SdlFrameStats Stats() const { return stats_; }

 private:
  bool InitVideo() {
    if (video_checked_) return video_ok_;
    video_checked_ = true;
    // A click that comes right as the window gets focus is a click too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Ctrl-C in the terminal stays the console's business.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Present through the window surface itself, never through a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // With no display SDL settles for a driver that shows nothing.
    if (!IsRealVideoDriver(SDL_GetCurrentVideoDriver())) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    video_ok_ = true;
    return true;
  }

  static SDL_Window* CreateWindow(const DisplaySettings& settings) {
    SDL_Rect bounds{0, 0, kScreenWidth, kScreenHeight};
    if (settings.fullscreen) {
      // A borderless window of the desktop's size: SDL's own full-screen
      // modes cut the picture off when no window manager runs.
      SDL_GetDisplayBounds(0, &bounds);
      SDL_Window* window =
          SDL_CreateWindow(kTitle, bounds.x, bounds.y, bounds.w, bounds.h, SDL_WINDOW_BORDERLESS);
      if (window != nullptr) SDL_RaiseWindow(window);
      return window;
    }
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) SDL_GetDisplayBounds(0, &bounds);
    const int fit = std::max(1, std::min(bounds.w / kScreenWidth, bounds.h / kScreenHeight));
    const int scale = settings.scale > 0 ? std::min(settings.scale, fit) : fit;
    return SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kScreenWidth * scale, kScreenHeight * scale, 0);
  }

  // One round of the device's work; `may_wait` when the caller found nothing
  // new and an idle wait is allowed.
  void Service(bool may_wait) {
    if (window_ == nullptr) return;
    auto now = Clock::now();
    if (screen_->generation != noticed_generation_) {
      noticed_generation_ = screen_->generation;
      last_change_ = now;
    }
    PresentIfDue(now);
    if (now - last_pump_ >= kPumpInterval) {
      SDL_PumpEvents();
      last_pump_ = now;
      Drain();
      if (window_ == nullptr) return;
    }
    if (may_wait) IdleWait(Clock::now());
  }

  void IdleWait(Clock::time_point now) {
    if (!changes_.empty() || !keys_.empty()) return;
    const auto quiet = std::chrono::duration_cast<milliseconds>(now - last_change_).count();
    auto wait = milliseconds(std::min<std::int64_t>(kMaxIdleWaitMs, quiet / kIdleGrowthMs));
    if (FramePending()) {
      wait = std::min(wait, std::chrono::duration_cast<milliseconds>(FrameDue() - now));
    }
    if (wait.count() <= 0) return;
    WaitForEvents(static_cast<int>(wait.count()));
  }

  // Waits up to `ms` for input (returning as soon as some comes) and handles
  // whatever came.
  void WaitForEvents(int ms) {
    SDL_Event event;
    const int got = SDL_WaitEventTimeout(&event, ms);
    last_pump_ = Clock::now();
    if (got != 0) {
      Handle(event);
      Drain();
    }
    if (window_ != nullptr) PresentIfDue(Clock::now());
  }

  // Handles the events already pumped, without pumping again.
  void Drain() {
    SDL_Event event;
    while (window_ != nullptr &&
           SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      Handle(event);
    }
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        BreakExit();
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) BreakExit();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          full_redraw_ = true;
        }
        break;
      case SDL_MOUSEMOTION:
        live_x_ = MapX(event.motion.x);
        live_y_ = MapY(event.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const std::uint8_t bit = ButtonBit(event.button.button);
        if (bit == 0) return;
        buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
        live_x_ = MapX(event.button.x);
        live_y_ = MapY(event.button.y);
        changes_.push_back({live_x_, live_y_, buttons_});
        break;
      }
      case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        keymap::KeyPress press;
        press.usage = key.scancode;
        // Ctrl with a letter follows the letter the layout puts on the key.
        if (key.sym >= SDLK_a && key.sym <= SDLK_z) press.usage = hid::kA + (key.sym - SDLK_a);
        press.ctrl = (key.mod & KMOD_CTRL) != 0;
        press.alt = (key.mod & KMOD_ALT) != 0;
        press.num_lock = (key.mod & KMOD_NUM) != 0;
        for (const int code : keymap::KeyCodes(press)) keys_.push_back(code);
        break;
      }
      case SDL_TEXTINPUT:
        for (const int code : keymap::TextCodes(event.text.text)) keys_.push_back(code);
        break;
      default:
        return;
    }
    last_change_ = Clock::now();
  }

  std::int16_t MapX(int window_x) const {
    return MapAxis(window_x - dest_.x, dest_.w, kScreenWidth);
  }
  std::int16_t MapY(int window_y) const {
    return MapAxis(window_y - dest_.y, dest_.h, kScreenHeight);
  }
  static std::int16_t MapAxis(int offset, int size, int logical) {
    if (size <= 0) return 0;
    const int v = offset < 0 ? 0 : offset * logical / size;
    return static_cast<std::int16_t>(std::clamp(v, 0, logical - 1));
  }

  bool FramePending() const { return full_redraw_ || screen_->generation != shown_generation_; }
  Clock::time_point FrameDue() const { return last_present_ + kFrame; }

  void PresentIfDue(Clock::time_point now) {
    if (!FramePending() || now < FrameDue()) return;
    // The first frame waits until the program first asks for input, when its
    // picture is complete, or one frame at most: a half-drawn first frame
    // would hold back the complete one by a whole frame.
    if (!input_polled_ && now - opened_at_ < kFrame) return;
    Present(now);
  }

  // Where the 640x480 picture lies in a window surface of w x h: the largest
  // whole multiple that fits, or in a full-screen window that is no multiple,
  // the largest rectangle of the same aspect; centred either way.
  static SDL_Rect Layout(int w, int h) {
    int dw = 0;
    int dh = 0;
    const int scale = std::min(w / kScreenWidth, h / kScreenHeight);
    if (scale >= 1 && (w == kScreenWidth * scale || h == kScreenHeight * scale)) {
      dw = kScreenWidth * scale;
      dh = kScreenHeight * scale;
    } else if (w * kScreenHeight >= h * kScreenWidth) {
      dh = h;
      dw = h * kScreenWidth / kScreenHeight;
    } else {
      dw = w;
      dh = w * kScreenHeight / kScreenWidth;
    }
    return {(w - dw) / 2, (h - dh) / 2, dw, dh};
  }

  void Present(Clock::time_point now) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    last_present_ = now;
    if (surface == nullptr) return;
    bool full = full_redraw_ || surface != surface_;
    if (surface != surface_ || converted_ == nullptr ||
        converted_->format->format != surface->format->format) {
      surface_ = surface;
      dest_ = Layout(surface->w, surface->h);
      if (converted_ != nullptr) SDL_FreeSurface(converted_);
      converted_ = SDL_CreateRGBSurfaceWithFormat(
          0, kScreenWidth, kScreenHeight, surface->format->BitsPerPixel, surface->format->format);
      if (converted_ == nullptr) return;
      full = true;
    }
    // Only the band of rows that changed since the last frame goes to the
    // display, when the picture is a whole multiple (no rounding at the band's
    // edges).
    int top = 0;
    int bottom = kScreenHeight;
    const bool whole = dest_.w % kScreenWidth == 0;
    if (!full && whole) {
      const auto* now_rows = screen_->pixels.data();
      const auto* old_rows = shown_.data();
      const auto row_same = [&](int y) {
        return std::memcmp(now_rows + y * kScreenWidth, old_rows + y * kScreenWidth,
                           kScreenWidth) == 0;
      };
      while (top < kScreenHeight && row_same(top)) ++top;
      while (bottom > top && row_same(bottom - 1)) --bottom;
    }
    shown_generation_ = screen_->generation;
    full_redraw_ = false;
    if (top == bottom) return;
    std::memcpy(shown_.data() + top * kScreenWidth, screen_->pixels.data() + top * kScreenWidth,
                static_cast<std::size_t>((bottom - top) * kScreenWidth));

    SDL_Rect band{0, top, kScreenWidth, bottom - top};
    SDL_Rect band_copy = band;
    SDL_BlitSurface(indexed_, &band, converted_, &band_copy);
    SDL_Rect target = dest_;
    if (!full && whole) {
      const int scale = dest_.w / kScreenWidth;
      target = {dest_.x, dest_.y + top * scale, dest_.w, (bottom - top) * scale};
    } else {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      band = {0, 0, kScreenWidth, kScreenHeight};
    }
    SDL_Rect target_copy = target;
    SDL_BlitScaled(converted_, &band, surface, &target_copy);
    if (full) {
      SDL_UpdateWindowSurface(window_);
    } else {
      SDL_UpdateWindowSurfaceRects(window_, &target, 1);
    }
    // Audio is opened once the first frame is out, so its cost (ALSA with no
    // sound card takes long to fail) never delays the picture.
    if (stats_.frames++ == 0) speaker_.StartOpening();
    stats_.generation = shown_generation_;
    stats_.presented_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
  }

  bool video_checked_ = false;
  bool video_ok_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;    // the window surface the layout was made for
  SDL_Surface* indexed_ = nullptr;    // the buffer itself, as an 8-bit surface
  SDL_Surface* converted_ = nullptr;  // the buffer in the window's pixel format
  SDL_Rect dest_{0, 0, kScreenWidth, kScreenHeight};
  const Framebuffer* screen_ = nullptr;
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> shown_{};
  std::uint64_t shown_generation_ = 0;
  std::uint64_t noticed_generation_ = 0;
  bool full_redraw_ = true;
  Clock::time_point last_present_{};
  Clock::time_point last_pump_{};
  Clock::time_point last_change_{};
  bool pointer_visible_ = false;

  // Button changes not yet read, each with the pointer position it came at.
  std::deque<PointerState> changes_;
  PointerState reading_{kScreenWidth / 2, kScreenHeight / 2, 0};
  int holds_left_ = 0;
  Clock::time_point state_since_{};  // when the reading's state was taken
  Clock::time_point opened_at_{};
  bool input_polled_ = false;  // the program asked for input since the screen opened
  std::int16_t live_x_ = kScreenWidth / 2;
  std::int16_t live_y_ = kScreenHeight / 2;
  std::uint8_t buttons_ = 0;

  std::deque<int> keys_;
  sdl::Speaker speaker_;
  SdlFrameStats stats_;
};

}  // namespace

std::unique_ptr<Device> MakeSdlDevice() {
  return std::make_unique<SdlDevice>();
}

SdlFrameStats FrameStats(const Device& device) {
  const auto* sdl = dynamic_cast<const SdlDevice*>(&device);
  return sdl != nullptr ? sdl->Stats() : SdlFrameStats{};
}

}  // namespace pc

// The leak checker of the sanitizer build reads this: the message-bus library
// SDL's video loads keeps an allocation for the life of the process, which no
// call can release. Unused in other builds.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
