// The device users run: an SDL2 window (or full screen), the pointer, the
// keyboard, the speaker through SDL audio, and the system clock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/device.h"

namespace pc {

std::unique_ptr<Device> MakeSdlDevice();

// What the SDL device last showed, for benchmarks: frames presented so far,
// the buffer generation of the last one and when it was on the screen
// (std::chrono::steady_clock, nanoseconds). All zero for any other device.
struct SdlFrameStats {
  std::uint64_t frames = 0;
  std::uint64_t generation = 0;
  std::int64_t presented_ns = 0;
};
SdlFrameStats FrameStats(const Device& device);

// Whether the desktop may blank the screen while the SDL device's window is
// open; false for any other device.
bool ScreenSaverAllowed(const Device& device);

// Whether the SDL device's window shows the pointer; false for any other
// device.
bool PointerShownInWindow(const Device& device);

}  // namespace pc
