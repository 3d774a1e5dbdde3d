// The SDL2 device. The program polls without pause, so every query here is a
// chance to do the device's work: pump events (at most about every
// millisecond) and present the buffer when it changed (at most about 60
// times a second). When the program has seen everything there is (no key,
// no button change, no new position, no new minute on the clock), a short
// run of further queries is let through and then one waits inside SDL for
// the next event (or the next frame, when a changed picture or a new
// position is due), so a polling program costs almost nothing, whether the
// pointer rests or moves, and still sees a click at once.
#include "platform/sdl/sdl_device.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/layout.h"
#include "platform/sdl/pointer_queue.h"
#include "platform/sdl/speaker.h"

namespace pc {
namespace {

using sdl::DisplayAt;
using sdl::PictureRect;
using sdl::Rect;
using sdl::ToPicture;
using sdl::WindowScale;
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
constexpr auto kFrame = sdl::PointerQueue::kMotionInterval;  // one frame of a 60 Hz display
constexpr auto kPumpInterval = milliseconds(1);
// Queries that found nothing new, let through before the device waits: more
// than one pass of any of the program's loops asks (the main screen's pass
// reads the clock, 15 keys and the pointer), so the wait falls once a pass
// and not between the button and the position reads of one click.
constexpr int kQuietQueriesPerWait = 32;
// The longest wait with nothing to show: the clock's next minute ends a wait
// sooner, input at once.
constexpr auto kMaxWait = milliseconds(1000);

// The steady-clock moment just after the wall clock's next minute begins,
// when the program's clock has something new to show.
Clock::time_point NextMinute(Clock::time_point now) {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  const auto into_minute =
      std::chrono::seconds(wall.tv_sec % 60) + std::chrono::nanoseconds(wall.tv_nsec);
  return now + (std::chrono::minutes(1) - into_minute) + milliseconds(1);
}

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
    settings_ = settings;
    // The desktop may blank the screen while the launcher waits, unless the
    // driver file keeps it on.
    if (settings.screensaver) {
      SDL_EnableScreenSaver();
    } else {
      SDL_DisableScreenSaver();
    }
    window_ = CreateWindow();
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
    // The pointer's state reaches the window at the first turn, once the
    // program has drawn its screen.
    if (SDL_IsTextInputActive() == SDL_FALSE) SDL_StartTextInput();
    // The first query presents at once: nothing was shown yet.
    full_redraw_ = true;
    last_present_ = Clock::time_point{};
    opened_at_ = Clock::now();
    input_polled_ = false;
    quiet_left_ = kQuietQueriesPerWait;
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
    fitted_ = false;
    pointer_.Clear();
    keys_.Clear();
    buttons_ = 0;
  }

  PointerState ReadPointer() override {
    input_polled_ = true;
    Turn();
    return pointer_.Read(Clock::now());
  }

  // The pointer's visibility reaches the window when the device next turns,
  // as the picture does: a pointer hidden while the screen is drawn and shown
  // again costs the window nothing.
  void SetPointerVisible(bool visible) override { pointer_visible_ = visible; }

  bool KeyAvailable() override {
    input_polled_ = true;
    Turn();
    return !keys_.Empty();
  }

  int ReadKey() override { return keys_.Empty() ? 0 : keys_.Take(); }

  void ToneOn(int hz) override { speaker_.On(hz); }
  void ToneOff() override { speaker_.Off(); }

  ClockTime TimeOfDay() override {
    Turn();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
  }

  // Input that comes meanwhile is handled and kept; a pause shorter than two
  // milliseconds (the click sound's) is slept exactly, as a wait for events
  // would round it up.
  void SleepMs(int ms) override {
    const auto deadline = Clock::now() + milliseconds(std::max(ms, 0));
    for (;;) {
      Service();
      const auto now = Clock::now();
      if (now >= deadline) return;
      const auto span = std::min(deadline, FrameTime()) - now;
      if (window_ != nullptr && span >= milliseconds(2)) {
        WaitForEvents(std::chrono::floor<milliseconds>(span));
      } else {
        std::this_thread::sleep_for(std::max(span, Clock::duration{}));
      }
    }
  }

  SdlFrameStats Stats() const { return stats_; }
  bool ScreenSaverAllowed() const { return video_ok_ && SDL_IsScreenSaverEnabled() == SDL_TRUE; }
  bool PointerShown() const {
    return window_ != nullptr && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
  }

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
    // SDL would hold the screensaver off from the start; the screen's
    // setting decides once a window opens.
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

  // The display the pointer is on, or where the last window was.
  int ChosenDisplay() const {
    std::vector<Rect> displays;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
      SDL_Rect b{};
      if (SDL_GetDisplayBounds(i, &b) != 0) b = {};
      displays.push_back({b.x, b.y, b.w, b.h});
    }
    if (displays.size() <= 1) return 0;
    int x = 0;
    int y = 0;
    if (had_window_) {
      x = last_window_x_;
      y = last_window_y_;
    } else {
      SDL_GetGlobalMouseState(&x, &y);
    }
    return DisplayAt(displays, x, y);
  }

  SDL_Window* CreateWindow() {
    const int display = ChosenDisplay();
    SDL_Rect bounds{0, 0, kScreenWidth, kScreenHeight};
    SDL_GetDisplayBounds(display, &bounds);
    if (settings_.fullscreen) {
      // A borderless window of the display's size: SDL's own full-screen
      // modes cut the picture off when no window manager runs.
      SDL_Window* window =
          SDL_CreateWindow(kTitle, bounds.x, bounds.y, bounds.w, bounds.h, SDL_WINDOW_BORDERLESS);
      if (window != nullptr) SDL_RaiseWindow(window);
      return window;
    }
    usable_ = bounds;
    if (SDL_GetDisplayUsableBounds(display, &usable_) != 0) usable_ = bounds;
    const int scale = WindowScale(settings_.scale, {usable_.w, usable_.h}, {});
    const auto centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    return SDL_CreateWindow(kTitle, centred, centred, kScreenWidth * scale, kScreenHeight * scale,
                            0);
  }

  // Once the window manager has framed the window: a smaller scale when the
  // frame would not fit the usable area, and the framed window moved inside
  // it.
  void FitFrame() {
    if (fitted_ || settings_.fullscreen || window_ == nullptr) return;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return;
    if (top + left + bottom + right == 0) return;
    fitted_ = true;
    const int scale =
        WindowScale(settings_.scale, {usable_.w, usable_.h}, {top, left, bottom, right});
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (scale * kScreenWidth < w) {
      w = scale * kScreenWidth;
      h = scale * kScreenHeight;
      SDL_SetWindowSize(window_, w, h);
    }
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    const bool inside = x - left >= usable_.x && y - top >= usable_.y &&
                        x + w + right <= usable_.x + usable_.w &&
                        y + h + bottom <= usable_.y + usable_.h;
    if (!inside) {
      SDL_SetWindowPosition(window_,
                            usable_.x + left + std::max(0, (usable_.w - left - right - w) / 2),
                            usable_.y + top + std::max(0, (usable_.h - top - bottom - h) / 2));
    }
  }

  void ShowPointerState() {
    if (window_ == nullptr || shown_pointer_ == pointer_visible_) return;
    SDL_ShowCursor(pointer_visible_ ? SDL_ENABLE : SDL_DISABLE);
    shown_pointer_ = pointer_visible_;
  }

  // Pumps events when due and presents when due.
  void Service() {
    if (window_ == nullptr) return;
    ShowPointerState();
    const auto now = Clock::now();
    PresentIfDue(now);
    if (now - last_pump_ >= kPumpInterval) {
      SDL_PumpEvents();
      last_pump_ = now;
      Drain();
    }
  }

  bool NewsNow(Clock::time_point now) const {
    if (!keys_.Empty()) return true;
    const auto at = pointer_.NewsAt();
    return at && *at <= now;
  }

  // One query's share of the device's work; after a run of queries that
  // found nothing new, a wait for news (input the program can see, a new
  // position once it is due, the clock's next minute), presenting a changed
  // picture when its frame is due.
  void Turn() {
    Service();
    if (window_ == nullptr) return;
    if (NewsNow(Clock::now())) {
      quiet_left_ = kQuietQueriesPerWait;
      return;
    }
    if (--quiet_left_ > 0) return;
    quiet_left_ = kQuietQueriesPerWait;
    const auto start = Clock::now();
    const auto until = std::min(start + kMaxWait, NextMinute(start));
    for (;;) {
      const auto now = Clock::now();
      PresentIfDue(now);
      if (window_ == nullptr || NewsNow(now) || now >= until) return;
      auto next = std::min(until, FrameTime());
      if (const auto at = pointer_.NewsAt()) next = std::min(next, *at);
      WaitForEvents(next - now);
    }
  }

  // When the next frame may be presented; far off when none is pending.
  Clock::time_point FrameTime() const {
    if (!FramePending()) return Clock::time_point::max();
    auto at = last_present_ + kFrame;
    if (!input_polled_) at = std::max(at, opened_at_ + kFrame);
    return at;
  }

  // Waits up to `span` (at least a millisecond, rounded up) for an event and
  // handles whatever came.
  void WaitForEvents(Clock::duration span) {
    const auto ms = std::chrono::ceil<milliseconds>(span).count();
    SDL_Event event;
    const int got =
        SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<std::int64_t>(ms, 1, 1000)));
    last_pump_ = Clock::now();
    if (got != 0) {
      Handle(event);
      Drain();
    }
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
        if (event.window.event == SDL_WINDOWEVENT_MOVED) {
          had_window_ = true;
          last_window_x_ = event.window.data1;
          last_window_y_ = event.window.data2;
        }
        FitFrame();
        break;
      case SDL_MOUSEMOTION:
        pointer_.Move(MapX(event.motion.x), MapY(event.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const std::uint8_t bit = ButtonBit(event.button.button);
        if (bit == 0) return;
        buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
        pointer_.Change(buttons_, MapX(event.button.x), MapY(event.button.y));
        break;
      }
      case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        keymap::KeyPress press;
        press.usage = key.scancode;
        // A letter follows the letter the layout puts on the key.
        if (key.sym >= SDLK_a && key.sym <= SDLK_z) press.usage = hid::kA + (key.sym - SDLK_a);
        press.ctrl = (key.mod & KMOD_CTRL) != 0;
        // A layout that calls its third level Mode_switch has AltGr there.
        const bool altgr = (key.mod & KMOD_MODE) != 0;
        press.alt = (key.mod & KMOD_LALT) != 0 && !altgr;
        press.right_alt = (key.mod & KMOD_RALT) != 0 && !altgr;
        press.num_lock = (key.mod & KMOD_NUM) != 0;
        keys_.KeyDown(press);
        break;
      }
      case SDL_TEXTINPUT:
        keys_.Text(event.text.text);
        break;
      default:
        return;
    }
  }

  std::int16_t MapX(int window_x) const {
    return ToPicture(window_x - dest_.x, dest_.width, kScreenWidth);
  }
  std::int16_t MapY(int window_y) const {
    return ToPicture(window_y - dest_.y, dest_.height, kScreenHeight);
  }

  // A picture to present: only while a window is open.
  bool FramePending() const {
    return window_ != nullptr && (full_redraw_ || screen_->generation != shown_generation_);
  }

  void PresentIfDue(Clock::time_point now) {
    // The first frame waits until the program first asks for input, when its
    // picture is complete, or one frame at most: a half-drawn first frame
    // would hold back the complete one by a whole frame.
    if (now >= FrameTime()) Present(now);
  }

  void Present(Clock::time_point now) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    last_present_ = now;
    if (surface == nullptr) return;
    bool full = full_redraw_;
    if (surface != surface_) {
      surface_ = surface;
      dest_ = PictureRect({surface->w, surface->h}, settings_.scale,
                          settings_.fullscreen && settings_.fill);
      if (converted_ != nullptr) SDL_FreeSurface(converted_);
      converted_ = nullptr;
      full = true;
    }
    // A whole scale on a 32-bit surface is drawn in one pass (palette and
    // scale together); anything else through SDL's blits.
    const bool whole = dest_.width % kScreenWidth == 0;
    const bool direct = whole && surface->format->BytesPerPixel == 4;
    // `converted_` goes with the surface it was made for (freed above when
    // the surface changes).
    if (!direct && converted_ == nullptr) {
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
                static_cast<std::size_t>(bottom - top) * kScreenWidth);

    SDL_Rect target{dest_.x, dest_.y, dest_.width, dest_.height};
    const int scale = dest_.width / kScreenWidth;
    if (!full && whole) {
      target = {dest_.x, dest_.y + top * scale, dest_.width, (bottom - top) * scale};
    } else if (dest_.x > 0 || dest_.y > 0 || dest_.width < surface->w ||
               dest_.height < surface->h) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));  // the borders
    }
    if (direct) {
      DrawRows(surface, top, bottom, scale);
    } else {
      SDL_Rect band{0, top, kScreenWidth, bottom - top};
      SDL_Rect band_copy = band;
      SDL_BlitSurface(indexed_, &band, converted_, &band_copy);
      if (full || !whole) band = {0, 0, kScreenWidth, kScreenHeight};
      SDL_Rect target_copy = target;
      SDL_BlitScaled(converted_, &band, surface, &target_copy);
    }
    if (full) {
      SDL_UpdateWindowSurface(window_);
    } else {
      SDL_UpdateWindowSurfaceRects(window_, &target, 1);
    }
    // The speaker's worker starts once the first frame is out, so nothing
    // of the audio's cost comes before the picture.
    if (stats_.frames++ == 0) speaker_.Prepare();
    stats_.generation = shown_generation_;
    stats_.presented_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
  }

  // Rows top..bottom of the buffer into a 32-bit `surface`, each pixel a
  // scale x scale square of its palette colour.
  void DrawRows(SDL_Surface* surface, int top, int bottom, int scale) {
    std::array<Uint32, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      colours[i] =
          SDL_MapRGB(surface->format, static_cast<Uint8>(kPalette[i] >> 16),
                     static_cast<Uint8>(kPalette[i] >> 8), static_cast<Uint8>(kPalette[i]));
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const auto row_bytes = static_cast<std::size_t>(dest_.width) * sizeof(Uint32);
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* in = screen_->pixels.data() + y * kScreenWidth;
      std::uint8_t* first = base +
                            static_cast<std::ptrdiff_t>(dest_.y + y * scale) * surface->pitch +
                            static_cast<std::ptrdiff_t>(dest_.x) * 4;
      auto* out = reinterpret_cast<Uint32*>(first);
      for (int x = 0; x < kScreenWidth; ++x) {
        const Uint32 colour = colours[in[x] & 15];
        for (int k = 0; k < scale; ++k) *out++ = colour;
      }
      for (int k = 1; k < scale; ++k) std::memcpy(first + k * surface->pitch, first, row_bytes);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }

  bool video_checked_ = false;
  bool video_ok_ = false;
  DisplaySettings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Rect usable_{0, 0, kScreenWidth, kScreenHeight};  // of the window's display
  bool fitted_ = false;                                 // the window was fitted to its frame
  bool had_window_ = false;
  int last_window_x_ = 0;
  int last_window_y_ = 0;
  SDL_Surface* surface_ = nullptr;    // the window surface the layout was made for
  SDL_Surface* indexed_ = nullptr;    // the buffer itself, as an 8-bit surface
  SDL_Surface* converted_ = nullptr;  // the buffer in the window's pixel format, for SDL's blits
  Rect dest_{0, 0, kScreenWidth, kScreenHeight};
  const Framebuffer* screen_ = nullptr;
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> shown_{};
  std::uint64_t shown_generation_ = 0;
  bool full_redraw_ = true;
  Clock::time_point last_present_{};
  Clock::time_point last_pump_{};
  Clock::time_point opened_at_{};
  bool input_polled_ = false;  // the program asked for input since the screen opened
  bool pointer_visible_ = false;
  std::optional<bool> shown_pointer_;  // what SDL was last told
  int quiet_left_ = kQuietQueriesPerWait;

  sdl::PointerQueue pointer_;
  std::uint8_t buttons_ = 0;
  keymap::KeyInput keys_;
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

bool ScreenSaverAllowed(const Device& device) {
  const auto* sdl = dynamic_cast<const SdlDevice*>(&device);
  return sdl != nullptr && sdl->ScreenSaverAllowed();
}

bool PointerShownInWindow(const Device& device) {
  const auto* sdl = dynamic_cast<const SdlDevice*>(&device);
  return sdl != nullptr && sdl->PointerShown();
}

}  // namespace pc

// The leak checker of the sanitizer build reads this: the message-bus library
// SDL's video loads keeps an allocation for the life of the process, which no
// call can release. Unused in other builds.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
