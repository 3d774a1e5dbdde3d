// The pointer queue of the SDL device on a made-up clock: clicks that came in
// one batch are read like short human clicks, none is lost, and motion gives
// its newest position at once, then at most once a frame.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/sdl/pointer_queue.h"

namespace kvytest {
namespace {

using pc::sdl::PointerQueue;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// One step of a script: at `ms`, a motion ('m'), a button change ('c'), a
// reading ('r') that must give (x, y, buttons), or three such readings ('3').
struct Step {
  double ms;
  char kind;
  std::int16_t x, y;
  std::uint8_t buttons = 0;
};

struct QueueCase {
  const char* name;
  std::vector<Step> steps;
};
std::ostream& operator<<(std::ostream& os, const QueueCase& c) {
  return os << c.name;
}

PointerQueue::Time At(double ms) {
  return PointerQueue::Time{} + std::chrono::hours(1) +
         microseconds(static_cast<std::int64_t>(ms * 1000));
}

class PointerQueueTest : public testing::TestWithParam<QueueCase> {};

TEST_P(PointerQueueTest, GivesTheReadingsOfTheScript) {
  PointerQueue queue;
  int n = 0;
  for (const Step& s : GetParam().steps) {
    ++n;
    switch (s.kind) {
      case 'm':
        queue.Move(s.x, s.y);
        break;
      case 'c':
        queue.Change(s.buttons, s.x, s.y);
        break;
      default:
        for (int i = 0; i < (s.kind == '3' ? 3 : 1); ++i) {
          const pc::PointerState got = queue.Read(At(s.ms));
          EXPECT_EQ(got.x, s.x) << "step " << n << " at " << s.ms << " ms";
          EXPECT_EQ(got.y, s.y) << "step " << n << " at " << s.ms << " ms";
          EXPECT_EQ(got.buttons, s.buttons) << "step " << n << " at " << s.ms << " ms";
        }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PointerQueueTest,
    testing::Values(QueueCase{"StillPointerReadsTheMiddle",
                              {{0, 'r', 320, 240}, {100, 'r', 320, 240}}},
                    // Press and release in one batch: the press lasts three readings and
                    // 10 ms, whatever the program reads in between.
                    QueueCase{"ClickInOneBatch",
                              {{0, 'c', 10, 20, 1},
                               {0, 'c', 10, 20, 0},
                               {0, 'r', 10, 20, 1},
                               {0, 'r', 10, 20, 1},
                               {0, 'r', 10, 20, 1},
                               {5, 'r', 10, 20, 1},
                               {10, 'r', 10, 20, 0}}},
                    // Four changes queued at once are all seen, in order.
                    QueueCase{"DoubleClickInOneBatch",
                              {{0, 'c', 5, 5, 1},
                               {0, 'c', 5, 5, 0},
                               {0, 'c', 6, 5, 1},
                               {0, 'c', 6, 5, 0},
                               {0, '3', 5, 5, 1},
                               {10, '3', 5, 5, 0},
                               {20, '3', 6, 5, 1},
                               {30, '3', 6, 5, 0},
                               {40, 'r', 6, 5, 0}}},
                    // The right button joins a held left one: the state with both down is
                    // read before the left is let go.
                    QueueCase{"SecondButtonWhileHeld",
                              {{0, 'c', 1, 1, 1},
                               {0, 'r', 1, 1, 1},
                               {1, 'c', 1, 1, 3},
                               {1, 'c', 1, 1, 2},
                               {1, 'r', 1, 1, 1},
                               {1, 'r', 1, 1, 1},
                               {11, 'r', 1, 1, 3},
                               {11, 'r', 1, 1, 3},
                               {11, 'r', 1, 1, 3},
                               {21, 'r', 1, 1, 2}}},
                    // A held state keeps the position it came with; motion shows after it.
                    QueueCase{"HeldStateKeepsItsPosition",
                              {{0, 'c', 50, 60, 1},
                               {0, 'm', 90, 99},
                               {0, 'r', 50, 60, 1},
                               {0, 'r', 50, 60, 1},
                               {0, 'r', 50, 60, 1},
                               {20, 'r', 90, 99, 1}}},
                    // Motion: the first new position at once, the next not within a
                    // frame of it, and then the newest one, skipping those between.
                    QueueCase{"MotionAtMostOnceAFrame",
                              {{0, 'm', 100, 100},
                               {0, 'r', 100, 100},
                               {1, 'm', 101, 100},
                               {2, 'm', 102, 100},
                               {2, 'r', 100, 100},
                               {16, 'r', 100, 100},
                               {16.7, 'r', 102, 100},
                               {100, 'm', 200, 10},
                               {100, 'r', 200, 10}}},
                    // A press is never held back by the motion limit.
                    QueueCase{"PressDuringFastMotion",
                              {{0, 'm', 1, 1},
                               {0, 'r', 1, 1},
                               {1, 'm', 2, 2},
                               {2, 'c', 3, 3, 1},
                               {3, 'm', 4, 4},
                               {3, 'r', 3, 3, 1},
                               {3, 'r', 3, 3, 1},
                               {3, 'r', 3, 3, 1},
                               {4, 'r', 3, 3, 1},
                               {20, 'r', 4, 4, 1}}}),
    [](const testing::TestParamInfo<QueueCase>& p) { return p.param.name; });

TEST(PointerQueueNewsTest, SaysWhenTheNextReadingHasSomethingNew) {
  PointerQueue queue;
  EXPECT_FALSE(queue.NewsAt()) << "a still pointer";
  queue.Change(1, 3, 4);
  queue.Change(0, 3, 4);
  ASSERT_TRUE(queue.NewsAt());
  EXPECT_LE(*queue.NewsAt(), At(0)) << "a queued press is due at once";
  queue.Read(At(0));
  EXPECT_LE(*queue.NewsAt(), At(0)) << "the press is still held";
  queue.Read(At(0));
  queue.Read(At(0));
  EXPECT_EQ(queue.NewsAt(), At(10)) << "the release waits for the press's 10 ms";
  queue.Read(At(10));
  queue.Read(At(10));
  queue.Read(At(10));
  EXPECT_FALSE(queue.NewsAt()) << "everything was read";
  queue.Move(7, 8);
  ASSERT_TRUE(queue.NewsAt());
  EXPECT_EQ(*queue.NewsAt(), At(0) + microseconds(16'667))
      << "a frame after the press gave its position";
  queue.Clear();
  EXPECT_FALSE(queue.NewsAt());
  EXPECT_EQ(queue.Read(At(0)).x, 320);
}

}  // namespace
}  // namespace kvytest
