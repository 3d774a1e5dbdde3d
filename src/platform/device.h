// The one device behind the platform layer: the screen the graphics library's
// buffer is shown on, the pointer, the keyboard used while graphics are on, the
// speaker and the clock. The SDL device is what users run; the scripted
// headless device in tests/support is what screen tests run. Nothing above the
// platform layer sees a device directly.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// The 640x480 picture as palette indices 0-15. The palette is applied only
// when a device shows it. `generation` grows with every drawing call that may
// have changed pixels, so a device can tell cheaply whether to present again.
struct Framebuffer {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::uint64_t generation = 0;

  std::uint8_t At(int x, int y) const { return pixels[y * kScreenWidth + x]; }
};

// The standard 16-colour palette as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Button bits as the mouse driver reports them.
inline constexpr std::uint8_t kLeftButton = 1;
inline constexpr std::uint8_t kRightButton = 2;
inline constexpr std::uint8_t kMiddleButton = 4;

struct PointerState {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint8_t buttons = 0;
};

struct ClockTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// Display settings read from the driver file.
struct DisplaySettings {
  bool fullscreen = false;
  int scale = 0;            // whole-number scale; 0 = the largest that fits the display
  bool fill = false;        // full screen: fill the display's height (or width) by a fraction
  bool screensaver = true;  // the desktop may blank the screen while the program waits
};

// Key codes the device queues. Ordinary keys are their character code 0-255;
// a key without a character is queued as 0 followed by its PC scan code.
// kBreakKey stands for Ctrl-C / Ctrl-Break.
inline constexpr int kBreakKey = 0x100;

class Device {
 public:
  virtual ~Device() = default;

  // True when a pointing device and a display can be had. Asked by the mouse
  // driver's reset, before graphics are on.
  virtual bool PointerPresent() = 0;

  // Shows `screen` from now on; false when no display can be opened.
  virtual bool OpenScreen(const DisplaySettings& settings, const Framebuffer* screen) = 0;
  // Back to text mode: the window goes away.
  virtual void CloseScreen() = 0;

  // One reading of the pointer (driver function 3). Position in 640x480
  // screen pixels. Every button change is seen by at least one reading before
  // the next change applies, so no click is lost.
  virtual PointerState ReadPointer() = 0;
  // The pointer is drawn exactly while this is true.
  virtual void SetPointerVisible(bool visible) = 0;

  // The keyboard while graphics are on.
  virtual bool KeyAvailable() = 0;
  // The next queued code (0-255 or kBreakKey); only called after KeyAvailable.
  virtual int ReadKey() = 0;

  // The speaker: a square wave from ToneOn until ToneOff.
  virtual void ToneOn(int hz) = 0;
  virtual void ToneOff() = 0;

  // Local time of day, and a pause.
  virtual ClockTime TimeOfDay() = 0;
  virtual void SleepMs(int ms) = 0;
};

}  // namespace pc
