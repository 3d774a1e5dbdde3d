// The machine's seams: exit handling and the scripted device.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include "kit/services.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

class MachineSeamTest : public MachineTest {};

// The lambda's exit code has to come back as a value, with the test process still running.
TEST_F(MachineSeamTest, ExitProgramReachesTheTestHandler) {
  EXPECT_EQ(ExitCodeOf([] { pc::ExitProgram(7); }), 7);
}

// The order of calls matters: the press must last through the first check, and the fourth call
// must already see the release.
TEST_F(MachineSeamTest, ScriptHoldsEachPointerStateForItsReadings) {
  device.Click(10, 20);
  EXPECT_TRUE(kvy::MouseButtonDown(1));
  EXPECT_EQ(kvy::MouseQuery(1), 10);
  EXPECT_EQ(kvy::MouseQuery(2), 20);
  EXPECT_FALSE(kvy::MouseButtonDown(1));
}

// No press is scripted, so only the exception can end this loop.
TEST_F(MachineSeamTest, WaitingPastTheScriptFailsInsteadOfHanging) {
  device.SetIdleBudget(100);
  EXPECT_THROW(
      {
        while (!kvy::MouseButtonDown(1)) {
        }
      },
      ScriptExhausted);
}

}  // namespace
}  // namespace kvytest
