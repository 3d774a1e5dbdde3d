#include "platform/mouse.h"

#include <cstdlib>
#include <cstring>

#include "platform/internal.h"
#include "platform/machine.h"

namespace pc {
namespace {

// The pointer is drawn only at level 0; a reset hides it (level -1).
int g_level = -1;

bool DriverLoaded() {
  const char* setting = std::getenv("KVY_MOUSE");
  if (setting != nullptr && std::strcmp(setting, "off") == 0) return false;
  return HasDevice() && TheDevice().PointerPresent();
}

void ShowLevel() {
  TheDevice().SetPointerVisible(g_level >= 0);
}

}  // namespace

MouseRegs MouseInterrupt(std::uint16_t function) {
  MouseRegs regs;
  regs.ax = function;
  if (!DriverLoaded()) {
    // No driver: nothing answers the interrupt and AX keeps the function
    // number, so a reset reads back 0.
    return regs;
  }
  switch (function) {
    case 0:
      g_level = -1;
      ShowLevel();
      regs.ax = 0xFFFF;
      regs.bx = 3;
      break;
    case 1:
      if (g_level < 0) ++g_level;
      ShowLevel();
      break;
    case 2:
      --g_level;
      ShowLevel();
      break;
    case 3: {
      const PointerState p = TheDevice().ReadPointer();
      regs.bx = p.buttons;
      regs.cx = static_cast<std::uint16_t>(p.x);
      regs.dx = static_cast<std::uint16_t>(p.y);
      break;
    }
    default:
      break;
  }
  return regs;
}

int MousePointerLevel() {
  return g_level;
}

namespace internal {
void ResetMouseDriver() {
  g_level = -1;
}
}  // namespace internal

}  // namespace pc
