// The mouse driver, reached like software interrupt 33h: a function number in
// AX, the answers in AX, BX, CX and DX. Functions 0 (reset and status),
// 1 (show pointer), 2 (hide pointer) and 3 (position and buttons).
#pragma once

#include <cstdint>

namespace pc {

struct MouseRegs {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
};

MouseRegs MouseInterrupt(std::uint16_t function);

// The show/hide counter: 0 is visible, below 0 hidden.
int MousePointerLevel();

}  // namespace pc
