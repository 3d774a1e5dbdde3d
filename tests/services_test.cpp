// Mouse and keyboard services over the mouse driver and the console.
#include "kit/services.h"

#include <gtest/gtest.h>

#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/mouse.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

// The scripted device plays its pointer steps and keys in order. The last argument of a pointer
// step is the number of readings it lasts, so a test must give as many as its queries use up.
class ServicesTest : public MachineTest {};

struct ButtonCase {
  std::uint8_t buttons;
  bool left, right, both;
};

TEST_F(ServicesTest, ButtonDownNeedsTheWholeStateToMatch) {
  const ButtonCase cases[] = {
      {pc::kLeftButton, true, false, false},
      {pc::kRightButton, false, true, false},
      {pc::kLeftButton | pc::kRightButton, false, false, true},
      {pc::kMiddleButton, false, false, false},
      {pc::kLeftButton | pc::kMiddleButton, false, false, false},
      {0, false, false, false},
  };
  for (const auto& c : cases) {
    // Each query takes a reading of its own, so the step lasts three readings, one for each call
    // below.
    device.Pointer(5, 5, c.buttons, 3);
    EXPECT_EQ(kvy::MouseButtonDown(1), c.left) << "buttons " << int(c.buttons);
    EXPECT_EQ(kvy::MouseButtonDown(2), c.right) << "buttons " << int(c.buttons);
    EXPECT_EQ(kvy::MouseButtonDown(3), c.both) << "buttons " << int(c.buttons);
  }
}

TEST_F(ServicesTest, QueryGivesPositionAndButtonsFromFreshReadings) {
  // If one reading served all three queries, they would give -3, 479 and the left button. The
  // zeros for y and buttons come from the second step, which lasts for the two remaining queries.
  device.Pointer(-3, 479, pc::kLeftButton, 1).Pointer(639, 0, 0, 2);
  EXPECT_EQ(kvy::MouseQuery(1), -3);  // one reading of the first step
  EXPECT_EQ(kvy::MouseQuery(2), 0);   // the next step already
  EXPECT_EQ(kvy::MouseQuery(3), 0);
}

TEST_F(ServicesTest, PresentResetsAndHidesThePointer) {
  EXPECT_TRUE(kvy::MousePresent());
  EXPECT_EQ(pc::MousePointerLevel(), -1);
  device.SetPointerPresent(false);
  EXPECT_FALSE(kvy::MousePresent());
}

TEST_F(ServicesTest, MouseOffSettingUnloadsTheDriver) {
  // The variable belongs to the whole process, so it is removed again below. The check between is
  // an EXPECT, which goes on after a failure and so still reaches the removal.
  setenv("KVY_MOUSE", "off", 1);
  EXPECT_FALSE(kvy::MousePresent());
  unsetenv("KVY_MOUSE");
}

TEST_F(ServicesTest, HideShowCounterNeverRisesAboveVisible) {
  ASSERT_TRUE(kvy::MousePresent());
  kvy::MouseShow();
  EXPECT_TRUE(device.PointerVisible());
  kvy::MouseShow();  // already visible: stays at the visible level
  EXPECT_EQ(pc::MousePointerLevel(), 0);
  // From level 0 the two hides lead to -2. The first show only reaches -1, still hidden, and the
  // second reaches 0.
  kvy::MouseHide();
  kvy::MouseHide();  // hidden twice
  kvy::MouseShow();
  EXPECT_FALSE(device.PointerVisible());
  kvy::MouseShow();
  EXPECT_TRUE(device.PointerVisible());
}

TEST_F(ServicesTest, FlushDropsFifteenCodesAndAnExtendedKeyCostsTwo) {
  StartGraphics();
  device.Type("abcdefghijklmnopqrst");  // twenty keys
  kvy::FlushKeys();
  EXPECT_EQ(device.KeysPending(), 5u);
  EXPECT_EQ(pc::ReadKeyChar(), 'p');

  // Empties the queue, so that the second flush meets only the keys typed below.
  for (int i = 0; i < 4; ++i) (void)pc::ReadKeyChar();  // q r s t

  // Thirteen letters and an arrow fill the fifteen rounds.
  device.Type("abcdefghijklm").Keys({0, 72}).Type("zy");
  while (device.StepsLeft() > 0) (void)device.KeyAvailable();
  // Thirteen letters and the two codes of the arrow make fifteen. If the arrow counted as one, z
  // would go as well and only one key would be left.
  kvy::FlushKeys();
  EXPECT_EQ(device.KeysPending(), 2u);
  EXPECT_EQ(pc::ReadKeyChar(), 'z');
}

TEST_F(ServicesTest, ClickIsOneMillisecondAt2000Hz) {
  kvy::ClickSound();
  ASSERT_EQ(device.SpeakerLog().size(), 2u);
  EXPECT_EQ(device.SpeakerLog()[0].hz, 2000);
  EXPECT_EQ(device.SpeakerLog()[1].hz, 0);
  // The entry with 0 Hz ends the tone, so the difference of the two times is its length.
  EXPECT_EQ(device.SpeakerLog()[1].ms - device.SpeakerLog()[0].ms, 1);
}

TEST_F(ServicesTest, WaitKeyDropsTypedAheadKeysThenTakesOneCode) {
  StartGraphics();
  // The eleven characters are waiting before the call, while the codes of F1 come later, so the
  // flush cannot take them.
  device.Type("typed ahead").Keys({0, 59}, 20);  // F1, after the wait began
  kvy::WaitKey();
  EXPECT_EQ(device.KeysPending(), 1u);  // only the 0 of the extended key went
  EXPECT_EQ(pc::ReadKeyChar(), 59);
}

}  // namespace
}  // namespace kvytest
