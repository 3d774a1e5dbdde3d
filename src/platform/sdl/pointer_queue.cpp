/*
 * Merges two inputs into one reading: queued button changes, taken in order, and the latest
 * position, which overwrites itself. Read advances this state, and NewsAt predicts from the same
 * fields when it will next do so.
 */
#include "platform/sdl/pointer_queue.h"

namespace pc::sdl {

void PointerQueue::Move(std::int16_t x, std::int16_t y) {
  live_x_ = x;
  live_y_ = y;
}

void PointerQueue::Change(std::uint8_t buttons, std::int16_t x, std::int16_t y) {
  live_x_ = x;
  live_y_ = y;
  changes_.push_back({x, y, buttons});
}

PointerState PointerQueue::Read(Time now) {
  if (holds_left_ == 0 && !changes_.empty() && now - state_since_ >= kMinQueuedStateTime) {
    const PointerState next = changes_.front();
    changes_.pop_front();
    if (next.x != reading_.x || next.y != reading_.y) moved_at_ = now;
    reading_ = next;
    // This same call uses one hold below, so two further readings repeat the state.
    holds_left_ = kReadingsPerState;
    state_since_ = now;
  }
  if (holds_left_ > 0) {
    --holds_left_;
  } else if ((live_x_ != reading_.x || live_y_ != reading_.y) &&
             now - moved_at_ >= kMotionInterval) {
    reading_.x = live_x_;
    reading_.y = live_y_;
    moved_at_ = now;
  }
  return reading_;
}

std::optional<PointerQueue::Time> PointerQueue::NewsAt() const {
  // The earliest possible time, so held readings count as due whatever the caller's clock says.
  if (holds_left_ > 0) return Time::min();
  if (!changes_.empty()) return state_since_ + kMinQueuedStateTime;
  if (live_x_ != reading_.x || live_y_ != reading_.y) {
    return moved_at_ + std::chrono::duration_cast<Time::duration>(kMotionInterval);
  }
  return std::nullopt;
}

void PointerQueue::Clear() {
  *this = PointerQueue{};
}

}  // namespace pc::sdl
