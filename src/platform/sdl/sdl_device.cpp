// Placeholder SDL device: no display yet.
#include "platform/sdl/sdl_device.h"

#include <SDL.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace pc {
namespace {

class SdlDevice : public Device {
 public:
  bool PointerPresent() override { return false; }
  bool OpenScreen(const DisplaySettings&, const Framebuffer*) override { return false; }
  void CloseScreen() override {}
  PointerState ReadPointer() override { return {}; }
  void SetPointerVisible(bool) override {}
  bool KeyAvailable() override { return false; }
  int ReadKey() override { return 0; }
  void ToneOn(int) override {}
  void ToneOff() override {}
  ClockTime TimeOfDay() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, 0};
  }
  void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

std::unique_ptr<Device> MakeSdlDevice() { return std::make_unique<SdlDevice>(); }

}  // namespace pc
