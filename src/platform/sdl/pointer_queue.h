// What the program reads from the pointer, apart from where the events come
// from: button changes queued with the positions they came at, each held long
// enough for the program to read its buttons, x and y, and between them the
// newest position of the motion, given at most about once a frame. The time is
// passed in, so every rule here is tested without a window or a clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/device.h"

namespace pc::sdl {

class PointerQueue {
 public:
  using Time = std::chrono::steady_clock::time_point;

  // Each queued state is held for this many readings, enough for a caller to
  // read the buttons, then x, then y of the same state.
  static constexpr int kReadingsPerState = 3;
  // A state with another change queued behind it also lasts this long, so a
  // click whose press and release came in one batch (xdotool, a touchpad
  // tap) looks like a short human click: a loop that reads the buttons again
  // after the press point still finds the button down.
  static constexpr auto kMinQueuedStateTime = std::chrono::milliseconds(10);
  // A new position is given at once, then no sooner than this after the last
  // one: the display cannot show its effect faster.
  static constexpr auto kMotionInterval = std::chrono::microseconds(16'667);

  // The pointer moved to (x, y), in picture pixels.
  void Move(std::int16_t x, std::int16_t y);
  // The buttons changed to `buttons` with the pointer at (x, y).
  void Change(std::uint8_t buttons, std::int16_t x, std::int16_t y);

  // One reading at `now`. Every button change is seen by at least
  // kReadingsPerState readings before the next one applies.
  PointerState Read(Time now);

  // When the next reading gives something the last one did not (a button
  // change, a reading of a held state, a new position): a time at or before
  // now when it would now, a later time when it waits for its turn, nothing
  // when nothing is pending.
  std::optional<Time> NewsAt() const;

  // Back to a still pointer in the middle of the picture with no button down
  // and nothing queued.
  void Clear();

 private:
  std::deque<PointerState> changes_;
  PointerState reading_{kScreenWidth / 2, kScreenHeight / 2, 0};
  int holds_left_ = 0;
  Time state_since_{};  // when the reading's button state was taken
  Time moved_at_{};     // when a reading last gave a new position
  std::int16_t live_x_ = kScreenWidth / 2;
  std::int16_t live_y_ = kScreenHeight / 2;
};

}  // namespace pc::sdl
