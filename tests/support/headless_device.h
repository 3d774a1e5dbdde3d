// A scripted device for screen tests: no window, a pointer, keys and a clock
// that follow a script, a log of speaker tones, and the picture readable pixel
// by pixel or written as PNG.
//
// The script is a list of steps. A pointer step holds its state for `hold`
// pointer readings (one driver function-3 call each; a click is read as
// button, x, y = 3 readings), then the next step applies at the next reading.
// A key step queues its codes once the program has found the key queue empty
// `after_empty_polls` times while the step was current; it holds no pointer
// readings. A clock step sets the time of day when it is reached.
// When the last step is used up and the program keeps waiting for input
// (pointer readings or empty key polls) beyond an idle budget, the device
// throws ScriptExhausted, so a test that gives too little input fails with a
// message instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"

namespace kvytest {

struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SpeakerEvent {
  std::int64_t ms;  // the device clock when it happened
  int hz;           // 0 for off
};

class HeadlessDevice : public pc::Device {
 public:
  HeadlessDevice();

  // ---- Script ----
  // The pointer at (x, y) with `buttons` held, for `hold` readings.
  HeadlessDevice& Pointer(int x, int y, std::uint8_t buttons, int hold = 3);
  // Left button down at (x, y) then up at the same point: a click.
  HeadlessDevice& Click(int x, int y);
  // Left button down at (from), moved to (to) while held, released there.
  HeadlessDevice& Drag(int from_x, int from_y, int to_x, int to_y);
  // Key codes (0-255, or pc::kBreakKey) queued when this step is reached.
  HeadlessDevice& Keys(std::vector<int> codes, int after_empty_polls = 0);
  // Printable text as key codes.
  HeadlessDevice& Type(std::string_view text, int after_empty_polls = 0);
  HeadlessDevice& Clock(int hour, int minute, int second = 0);

  // Steps not reached yet (0 when the script is used up).
  std::size_t StepsLeft() const { return steps_.size(); }
  void SetIdleBudget(int readings) { idle_budget_ = readings; }
  // Present or absent pointing device / display.
  void SetPointerPresent(bool present) { pointer_present_ = present; }
  void SetScreenOpens(bool opens) { screen_opens_ = opens; }

  // ---- What the program did ----
  std::uint8_t Pixel(int x, int y) const;
  bool WritePng(const std::filesystem::path& path, int scale = 1) const;
  const std::vector<SpeakerEvent>& SpeakerLog() const { return speaker_log_; }
  // The clicks heard: tone-on events.
  int ClicksHeard() const;
  std::int64_t NowMs() const { return now_ms_; }
  bool ScreenOpen() const { return screen_ != nullptr; }
  bool PointerVisible() const { return pointer_visible_; }
  int PointerReadings() const { return readings_; }
  std::size_t KeysPending() const { return keys_.size(); }

  // ---- pc::Device ----
  bool PointerPresent() override { return pointer_present_; }
  bool OpenScreen(const pc::DisplaySettings& settings, const pc::Framebuffer* screen) override;
  void CloseScreen() override;
  pc::PointerState ReadPointer() override;
  void SetPointerVisible(bool visible) override { pointer_visible_ = visible; }
  bool KeyAvailable() override;
  int ReadKey() override;
  void ToneOn(int hz) override;
  void ToneOff() override;
  pc::ClockTime TimeOfDay() override;
  void SleepMs(int ms) override { now_ms_ += ms; }

 private:
  struct Step {
    enum class Kind { kPointer, kKeys, kClock } kind = Kind::kPointer;
    pc::PointerState pointer;
    int hold = 0;
    std::vector<int> keys;
    int after_empty_polls = 0;
    pc::ClockTime clock;
  };

  pc::PointerState LastScriptedPointer() const;
  // Moves on while the current step is used up and another waits.
  void Advance();
  void Enter(Step step);
  void CountIdle(const char* what);

  std::deque<Step> steps_;
  pc::PointerState pointer_;
  int hold_left_ = 0;             // the first step applies from the first reading
  std::optional<Step> key_step_;  // a key step waiting for empty polls
  std::deque<int> keys_;
  pc::ClockTime clock_{10, 30, 0, 0};
  std::int64_t clock_base_ms_ = 0;
  std::int64_t now_ms_ = 0;
  std::vector<SpeakerEvent> speaker_log_;
  const pc::Framebuffer* screen_ = nullptr;
  bool pointer_present_ = true;
  bool screen_opens_ = true;
  bool pointer_visible_ = false;
  int readings_ = 0;
  int idle_ = 0;
  int idle_budget_ = 50000;
};

}  // namespace kvytest
