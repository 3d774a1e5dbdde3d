/*
 * Script calls only append steps to a queue. The program's own pointer readings and key polls pull
 * them in one after another, so input keeps pace with the program and not with real time. Time is
 * a counter that SleepMs alone moves forward; tone events are stamped with it and the time of day
 * is worked out from it. Pixel checks and PNG output read the shared pc::Screen() buffer, not a
 * copy.
 */
#include "support/headless_device.h"

#include <png.h>

#include <cstdio>
#include <utility>

#include "platform/machine.h"

namespace kvytest {

HeadlessDevice::HeadlessDevice() = default;

pc::PointerState HeadlessDevice::LastScriptedPointer() const {
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    if (it->kind == Step::Kind::kPointer) return it->pointer;
  }
  return pointer_;
}

HeadlessDevice& HeadlessDevice::Pointer(int x, int y, std::uint8_t buttons, int hold) {
  Step s;
  s.kind = Step::Kind::kPointer;
  s.pointer = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), buttons};
  s.hold = hold;
  steps_.push_back(s);
  return *this;
}

// Both steps use the default hold of 3, so a click takes 6 pointer readings: three with the button
// down, three with it up.
HeadlessDevice& HeadlessDevice::Click(int x, int y) {
  Pointer(x, y, pc::kLeftButton);
  return Pointer(x, y, 0);
}

// The held move lasts a single reading: 3 readings down at the start, 1 at the target, then 3
// released there, 7 in all.
HeadlessDevice& HeadlessDevice::Drag(int from_x, int from_y, int to_x, int to_y) {
  Pointer(from_x, from_y, pc::kLeftButton);
  Pointer(to_x, to_y, pc::kLeftButton, 1);
  return Pointer(to_x, to_y, 0);
}

HeadlessDevice& HeadlessDevice::Keys(std::vector<int> codes, int after_empty_polls) {
  Step s;
  s.kind = Step::Kind::kKeys;
  s.keys = std::move(codes);
  s.after_empty_polls = after_empty_polls;
  steps_.push_back(std::move(s));
  return *this;
}

HeadlessDevice& HeadlessDevice::Type(std::string_view text, int after_empty_polls) {
  std::vector<int> codes;
  // Going through unsigned char keeps bytes above 127 as codes 128-255 where char is signed;
  // otherwise they would turn negative.
  for (char c : text) codes.push_back(static_cast<unsigned char>(c));
  return Keys(std::move(codes), after_empty_polls);
}

HeadlessDevice& HeadlessDevice::Clock(int hour, int minute, int second) {
  Step s;
  s.kind = Step::Kind::kClock;
  s.clock = {hour, minute, second, 0};
  steps_.push_back(s);
  return *this;
}

void HeadlessDevice::Enter(Step step) {
  switch (step.kind) {
    case Step::Kind::kPointer:
      pointer_ = step.pointer;
      hold_left_ = step.hold;
      break;
    case Step::Kind::kKeys:
      if (step.after_empty_polls <= 0) {
        keys_.insert(keys_.end(), step.keys.begin(), step.keys.end());
      } else {
        // Parked here, the step stops Advance from going further until KeyAvailable has counted
        // its empty polls down and queued its codes.
        key_step_ = std::move(step);
      }
      hold_left_ = 0;
      break;
    case Step::Kind::kClock:
      clock_ = step.clock;
      // Time slept before this step must not count towards the newly set clock, so elapsed time
      // restarts from here.
      clock_base_ms_ = now_ms_;
      hold_left_ = 0;
      break;
  }
}

void HeadlessDevice::Advance() {
  // One call can enter several steps: clock steps and key steps without a wait are passed at once,
  // and the loop stops at a pointer step with readings to hold or a key step that must wait.
  while (hold_left_ <= 0 && !key_step_ && !steps_.empty()) {
    Step next = std::move(steps_.front());
    steps_.pop_front();
    Enter(std::move(next));
  }
}

// Pointer readings and empty key polls share one count, which is never reset, so the budget covers
// the device's whole life.
void HeadlessDevice::CountIdle(const char* what) {
  if (!steps_.empty() || hold_left_ > 0 || key_step_) return;
  if (++idle_ > idle_budget_) {
    throw ScriptExhausted(std::string("the program still waits for input (") + what +
                          ") after the script ended; pointer at " + std::to_string(pointer_.x) +
                          "," + std::to_string(pointer_.y) + " buttons " +
                          std::to_string(pointer_.buttons));
  }
}

pc::PointerState HeadlessDevice::ReadPointer() {
  Advance();
  ++readings_;
  CountIdle("pointer readings");
  const pc::PointerState now = pointer_;
  // Counted down after the idle check, so the last held reading of the final step is not yet idle.
  if (hold_left_ > 0) --hold_left_;
  return now;
}

bool HeadlessDevice::KeyAvailable() {
  if (!keys_.empty()) return true;
  if (key_step_) {
    // The poll that uses up the wait queues the codes but still reports no key; the next poll sees
    // them.
    if (--key_step_->after_empty_polls <= 0) {
      keys_.insert(keys_.end(), key_step_->keys.begin(), key_step_->keys.end());
      key_step_.reset();
    }
    return false;
  }
  Advance();
  if (!keys_.empty()) return true;
  CountIdle("keys");
  return false;
}

int HeadlessDevice::ReadKey() {
  if (keys_.empty()) throw ScriptExhausted("ReadKey called with no key queued");
  const int code = keys_.front();
  keys_.pop_front();
  return code;
}

void HeadlessDevice::ToneOn(int hz) {
  speaker_log_.push_back({now_ms_, hz});
}
void HeadlessDevice::ToneOff() {
  speaker_log_.push_back({now_ms_, 0});
}

int HeadlessDevice::ClicksHeard() const {
  int n = 0;
  for (const auto& e : speaker_log_) n += e.hz != 0 ? 1 : 0;
  return n;
}

pc::ClockTime HeadlessDevice::TimeOfDay() {
  // The scripted time plus what the program has slept since it was set.
  const std::int64_t elapsed = now_ms_ - clock_base_ms_;
  // Summed in hundredths of a second, with the modulo wrapping past midnight. From 10:30:00,
  // 61,230 ms of sleep add 6,123 hundredths, giving 10:31:01.23.
  std::int64_t total_cs = ((clock_.hour * 60 + clock_.minute) * 60 + clock_.second) * 100 +
                          clock_.hundredths + elapsed / 10;
  total_cs %= 24LL * 60 * 60 * 100;
  pc::ClockTime t;
  t.hundredths = static_cast<int>(total_cs % 100);
  t.second = static_cast<int>(total_cs / 100 % 60);
  t.minute = static_cast<int>(total_cs / 6000 % 60);
  t.hour = static_cast<int>(total_cs / 360000);
  return t;
}

bool HeadlessDevice::OpenScreen(const pc::DisplaySettings&, const pc::Framebuffer* screen) {
  if (!screen_opens_) return false;
  screen_ = screen;
  return true;
}

void HeadlessDevice::CloseScreen() {
  screen_ = nullptr;
}

std::uint8_t HeadlessDevice::Pixel(int x, int y) const {
  // The buffer itself, also after the screen was closed.
  return pc::Screen().At(x, y);
}

bool HeadlessDevice::WritePng(const std::filesystem::path& path, int scale) const {
  const pc::Framebuffer& fb = pc::Screen();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, which then releases its structures,
  // closes the file and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  const int w = pc::kScreenWidth * scale, h = pc::kScreenHeight * scale;
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Integer division repeats each pixel `scale` times both ways: at scale 2, columns 0 and 1
      // both show pixel 0. The mask keeps the palette index within 0-15.
      const std::uint32_t rgb = pc::kPalette[fb.At(x / scale, y / scale) & 15];
      row[x * 3] = static_cast<png_byte>(rgb >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(rgb >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(rgb);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
  return true;
}

}  // namespace kvytest
