/*
 * Wraps single mouse driver calls and console key reads as the steps the dialogs poll with.
 * Nothing is stored between calls, so each query reflects the mouse at that moment.
 */
#include "kit/services.h"

#include "platform/crt.h"
#include "platform/mouse.h"

namespace kvy {

bool MousePresent() {
  if (pc::MouseInterrupt(0).ax == 0) return false;
  MouseReset();
  return true;
}

void MouseReset() {
  pc::MouseInterrupt(0);
}

// The driver keeps a show/hide count, so these three calls undo the three in MouseHide.
void MouseShow() {
  for (int i = 0; i < 3; ++i) pc::MouseInterrupt(1);
}

void MouseHide() {
  for (int i = 0; i < 3; ++i) pc::MouseInterrupt(2);
}

std::int16_t MouseQuery(int selector) {
  const pc::MouseRegs regs = pc::MouseInterrupt(3);
  switch (selector) {
    case 1:
      return static_cast<std::int16_t>(regs.cx);
    case 2:
      return static_cast<std::int16_t>(regs.dx);
    default:
      return static_cast<std::int16_t>(regs.bx);
  }
}

bool MouseButtonDown(int selector) {
  return MouseQuery(3) == selector;
}

void ClickSound() {
  pc::SpeakerTone(2000);
  pc::DelayMs(1);
  pc::SpeakerOff();
}

// An extended key uses up two rounds: its 0, then its scan code.
void FlushKeys() {
  for (int round = 0; round < 15; ++round) {
    if (pc::KeyAvailable()) pc::ReadKeyChar();
  }
}

void WaitKey() {
  FlushKeys();
  while (!pc::KeyAvailable()) {
  }
  pc::ReadKeyChar();
}

}  // namespace kvy
