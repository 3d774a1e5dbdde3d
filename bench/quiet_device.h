// A device for benchmarks of drawing and dialogs: a screen that is never
// shown, a still pointer, no keys, no sound and a fixed time of day.
#pragma once

#include "platform/device.h"

namespace kvybench {

class QuietDevice : public pc::Device {
 public:
  bool PointerPresent() override { return true; }
  bool OpenScreen(const pc::DisplaySettings&, const pc::Framebuffer*) override { return true; }
  void CloseScreen() override {}
  pc::PointerState ReadPointer() override { return {}; }
  void SetPointerVisible(bool) override {}
  bool KeyAvailable() override { return false; }
  int ReadKey() override { return 0; }
  void ToneOn(int) override {}
  void ToneOff() override {}
  pc::ClockTime TimeOfDay() override { return {10, 30, 0, 0}; }
  void SleepMs(int) override {}
};

}  // namespace kvybench
