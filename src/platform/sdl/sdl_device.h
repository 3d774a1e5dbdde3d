// The device users run: an SDL2 window (or full screen), the pointer, the
// keyboard, the speaker through SDL audio, and the system clock.
#pragma once

#include <memory>

#include "platform/device.h"

namespace pc {

std::unique_ptr<Device> MakeSdlDevice();

}  // namespace pc
