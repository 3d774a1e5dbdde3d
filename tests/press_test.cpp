// The press cycle driven by scripted pointer moves: what it reports, what it
// sounds, the two looks of the button and when the release point is read.
#include "kit/press.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kit/services.h"
#include "kit_fixture.h"
#include "platform/device.h"
#include "platform/mouse.h"

namespace kvytest {
namespace {

constexpr std::uint8_t kLeft = pc::kLeftButton;
constexpr std::uint8_t kBoth = pc::kLeftButton | pc::kRightButton;

// The button at L 100, T 100, W 150, H 40: right edge x 250, bottom edge y 140.
kvy::ButtonRec Button() {
  kvy::ButtonRec b;
  b.Left = 100, b.Top = 100, b.Width = 150, b.Height = 40;
  // Colours other than the resting ones: the cycle writes constants, it does
  // not put back what it found.
  b.LightColour = 3, b.DarkColour = 5, b.FaceColour = 8, b.ShadowColour = 6, b.TextColour = 9;
  b.Caption.Assign("Ok");
  return b;
}

struct Reading {
  std::int64_t ms;
  std::size_t speaker_events;
  Pixels screen;
};

class PressCycleTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    probe.on_reading = [this] {
      readings.push_back({probe.NowMs(), probe.SpeakerLog().size(), Snapshot()});
    };
  }

  // The screen of `button` drawn alone in the given colours and look.
  static Pixels Drawn(kvy::ButtonRec button, int light, int dark, bool raised) {
    const Pixels keep = Snapshot();
    Paint(kGround);
    button.LightColour = static_cast<std::int16_t>(light);
    button.DarkColour = static_cast<std::int16_t>(dark);
    button.ShadowColour = 0, button.TextColour = 15;
    kvy::RaisedText = raised ? 1 : 0;
    kvy::DrawButton(button);
    kvy::RaisedText = 1;
    const Pixels drawn = Snapshot();
    pc::Screen().pixels = keep;
    return drawn;
  }

  // What every caller does before a cycle: waits for the left button alone,
  // reads the press point and tests it against the button. The readings it
  // takes (the device's idle first state, then button, x and y of the press)
  // are not the cycle's and are forgotten.
  void CallerSeesPress(const kvy::ButtonRec& button) {
    while (!kvy::MouseButtonDown(1)) {
    }
    const std::int16_t x = kvy::MouseQuery(1);
    const std::int16_t y = kvy::MouseQuery(2);
    ASSERT_TRUE(kvy::InsideButton(button, x, y));
    readings.clear();
  }

  std::vector<Reading> readings;
};

struct PressCase {
  const char* name;
  int held_x, held_y;            // where the pointer goes while the left button is held
  int release_x, release_y;      // where the held buttons change
  std::uint8_t release_buttons;  // 0 let go; both buttons: the right one added
  bool inside;
};
std::ostream& operator<<(std::ostream& os, const PressCase& c) {
  return os << c.name;
}

class PressOutcomeTest : public PressCycleTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressOutcomeTest, ResultFollowsTheReleasePointAndTheButtonEndsAtRest) {
  const PressCase& c = GetParam();
  kvy::ButtonRec b = Button();
  // Pressed at (120, 110): the caller's three readings and two polls of the
  // cycle see it held there, two more at the held point, then the buttons
  // change: one poll, then x and y are read.
  probe.Pointer(120, 110, kLeft, 5)
      .Pointer(c.held_x, c.held_y, kLeft, 2)
      .Pointer(c.release_x, c.release_y, c.release_buttons);
  CallerSeesPress(b);
  EXPECT_EQ(kvy::PressCycle(b, 0), c.inside);

  EXPECT_EQ(probe.ClicksHeard(), 2);
  EXPECT_EQ(probe.StepsLeft(), 0u);
  EXPECT_EQ(kvy::RaisedText, 1);
  EXPECT_EQ(b.LightColour, 15);
  EXPECT_EQ(b.DarkColour, 0);
  EXPECT_EQ(b.ShadowColour, 0);
  EXPECT_EQ(b.TextColour, 15);
  EXPECT_EQ(b.FaceColour, 8);
  EXPECT_EQ(b.Caption, "Ok");
  EXPECT_TRUE(ScreenIs(Drawn(Button(), 15, 0, true)));  // risen, caption raised
  EXPECT_EQ(pc::MousePointerLevel(), -1) << "hide and show come in pairs";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, PressOutcomeTest,
    ::testing::Values(PressCase{"ReleasedInside", 120, 110, 130, 120, 0, true},
                      PressCase{"MovedOffReleasedOff", 300, 110, 300, 110, 0, false},
                      PressCase{"MovedOffBackOnReleasedOn", 300, 200, 200, 130, 0, true},
                      PressCase{"ReleasedOnRightEdge", 120, 110, 250, 120, 0, true},
                      PressCase{"ReleasedOnBottomEdge", 120, 110, 130, 140, 0, true},
                      PressCase{"ReleasedOnFarCorner", 120, 110, 250, 140, 0, true},
                      PressCase{"ReleasedOnLeftTopCorner", 120, 110, 100, 100, 0, true},
                      PressCase{"ReleasedPastRightEdge", 120, 110, 251, 120, 0, false},
                      PressCase{"ReleasedPastBottomEdge", 120, 110, 130, 141, 0, false},
                      PressCase{"ReleasedLeftOfButton", 120, 110, 99, 120, 0, false},
                      PressCase{"RightAddedInside", 120, 110, 130, 120, kBoth, true},
                      PressCase{"RightAddedOff", 300, 110, 300, 110, kBoth, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(InsideButtonTest, EdgesIncluded) {
  const kvy::ButtonRec b = Button();
  struct Point {
    std::int16_t x, y;
    bool inside;
  };
  for (const Point& p : {Point{100, 100, true}, Point{250, 140, true}, Point{250, 100, true},
                         Point{100, 140, true}, Point{99, 120, false}, Point{251, 120, false},
                         Point{120, 99, false}, Point{120, 141, false}, Point{-5, -5, false}}) {
    EXPECT_EQ(kvy::InsideButton(b, p.x, p.y), p.inside) << p.x << "," << p.y;
  }
}

TEST_F(PressCycleTest, SinksWithFlatCaptionWhileHeld) {
  kvy::ButtonRec b = Button();
  probe.Pointer(120, 110, kLeft, 6).Pointer(120, 110, 0);
  CallerSeesPress(b);
  // The first poll of the held button: the record, the flag and the screen.
  kvy::ButtonRec* watched = &b;
  kvy::ButtonRec during;
  int raised_during = -1;
  probe.on_reading = [&] {
    if (raised_during != -1) return;
    during = *watched;
    raised_during = kvy::RaisedText;
    readings.push_back({probe.NowMs(), probe.SpeakerLog().size(), Snapshot()});
  };
  EXPECT_TRUE(kvy::PressCycle(b, 0));

  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(readings[0].speaker_events, 2u) << "the press click sounds before the sinking";
  EXPECT_EQ(during.LightColour, 0);
  EXPECT_EQ(during.DarkColour, 15);
  EXPECT_EQ(during.ShadowColour, 0);
  EXPECT_EQ(during.TextColour, 15);
  EXPECT_EQ(raised_during, 1) << "raised text is back on once the sunken button is drawn";
  pc::Screen().pixels = readings[0].screen;
  EXPECT_TRUE(ScreenIs(Drawn(Button(), 0, 15, false)));
}

class PressPauseTest : public PressCycleTest, public ::testing::WithParamInterface<int> {};

TEST_P(PressPauseTest, ReleasePointReadAfterClickAndPauseBeforeTheRise) {
  const int pause = GetParam();
  kvy::ButtonRec b = Button();
  probe.Pointer(120, 110, kLeft, 5).Pointer(130, 120, 0);
  CallerSeesPress(b);
  EXPECT_TRUE(kvy::PressCycle(b, pause));

  // Readings: two held polls, the poll that sees the release, then x and y.
  ASSERT_EQ(readings.size(), 5u);
  const auto& log = probe.SpeakerLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_NE(log[2].hz, 0);
  EXPECT_EQ(log[3].hz, 0);
  EXPECT_EQ(log[3].ms - log[2].ms, 1) << "a click of one millisecond";
  const Pixels sunk = Drawn(Button(), 0, 15, false);
  for (std::size_t i = 3; i < 5; ++i) {
    EXPECT_EQ(readings[i].speaker_events, 4u) << "reading " << i << " after the release click";
    EXPECT_EQ(readings[i].ms, log[3].ms + pause) << "reading " << i;
    EXPECT_TRUE(readings[i].screen == sunk) << "reading " << i << " before the rise";
  }
}

INSTANTIATE_TEST_SUITE_P(Pauses, PressPauseTest, ::testing::Values(0, 40));

}  // namespace
}  // namespace kvytest
