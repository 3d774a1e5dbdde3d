// Scripted runs through the main loop, checked on the data file's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/dialogs.h"
#include "menu/main_loop.h"
#include "menu/main_screen.h"
#include "menu_support.h"
#include "platform/machine.h"

namespace kvytest {
namespace {

class MainLoopTest : public MenuTest {
 protected:
  // A data file with a few buttons and headings, then the store opened on
  // page `page` as a menu run opens it.
  void OpenWith(int page = 0) {
    data = EmptyData();
    PutEntry(data, 0, 3, "Editor", "C:\\ED", "ED.EXE", "-x");
    PutEntry(data, 0, 5, "No dir", "", "RUN.EXE");
    PutEntry(data, 0, 6, "No file", "C:\\DOCS");
    PutEntry(data, 0, 20, "First page");
    PutEntry(data, 1, 20, "Second page");
    PutEntry(data, 29, 20, "Last page");
    WriteData(data);
    kvy::CurrentPage = page;
    kvy::OpenStore();
    kvy::CurrentPage = page;
    kvy::LoadPage();
    kvy::CopyCaptions();
  }
  // Runs the loop; the script must end it.
  void RunLoop() {
    kvy::MainLoop();
    EXPECT_EQ(device.StepsLeft(), 0u);
  }
  std::string Heading() const { return kvy::PageBuffer.Entries[20].Name.Str(); }

  Bytes data;
};

struct TurnCase {
  const char* name;
  int start;
  std::vector<Point> clicks;
  int page;
  const char* heading;
};

// Page turns load the page from the file, also at the first and last page
// where the number stays, and save nothing.
TEST_F(MainLoopTest, PageTurnsLoadThePageAndSaveNothing) {
  const TurnCase cases[] = {
      {"up from the first", 0, {kPageUp}, 1, "Second page"},
      {"down back", 1, {kPageDown}, 0, "First page"},
      {"up and down", 0, {kPageUp, kPageUp, kPageDown}, 1, "Second page"},
      {"down on the first", 0, {kPageDown}, 0, "First page"},
      {"up on the last", 29, {kPageUp}, 29, "Last page"},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWith(c.start);
    // A stale buffer shows whether the page was read again.
    kvy::PageBuffer.Entries[20].Name.Assign("stale");
    for (Point p : c.clicks) Click(p);
    ThenExit();
    RunLoop();
    EXPECT_EQ(kvy::CurrentPage, c.page);
    EXPECT_EQ(Heading(), c.heading);
    EXPECT_EQ(kvy::MainControls[26].Caption.View(), c.heading);
    EXPECT_EQ(Data(), data);
  }
}

TEST_F(MainLoopTest, PageTurnRedrawsLabelAndPageControlsAsAFreshScreen) {
  OpenWith(0);
  kvy::DrawMainScreen();
  kvy::PageBuffer.Entries[20].Name.Assign("stale");
  kvy::CurrentPage = 1;
  kvy::ShowPage();
  const auto turned = Picture();
  kvy::DrawMainScreen();
  EXPECT_EQ(turned, Picture());
}

TEST_F(MainLoopTest, DeleteConfirmedClearsTheFourLengthBytesOnDisk) {
  OpenWith();
  Click(kDelete);
  Click(kOk);
  Click(PageButton(3));
  Click(kYes);
  ThenExit();
  RunLoop();
  const Bytes after = Data();
  ASSERT_EQ(after.size(), data.size());
  const std::size_t e = EntryOffset(0, 3);
  for (std::size_t field : {0u, 41u, 109u, 122u})
    EXPECT_EQ(after[e + field], 0) << "field at " << field;
  Bytes expected = data;
  for (std::size_t field : {0u, 41u, 109u, 122u}) expected[e + field] = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != expected[i]) {
      // Only the characters behind a cleared length may differ.
      ASSERT_TRUE(i >= e && i < e + 250) << "byte " << i << " changed";
    }
  }
  EXPECT_TRUE(kvy::MainControls[9].Caption.Empty());
}

TEST_F(MainLoopTest, DeleteAnsweredNoChangesNothing) {
  OpenWith();
  Click(kDelete);
  Click(kOk);
  Click(PageButton(3));
  Click(kNo);
  ThenExit();
  RunLoop();
  EXPECT_EQ(Data(), data);
  EXPECT_EQ(kvy::MainControls[9].Caption.View(), "Editor");
}

TEST_F(MainLoopTest, DeleteOfAnEmptyEntryAsksWithNothingBetweenTheBrackets) {
  OpenWith();
  Click(kDelete);
  Click(kOk);
  Click(PageButton(0));
  Click(kYes);
  ThenExit();
  RunLoop();
  EXPECT_EQ(kvy::DeleteConfirmLabels[1].Caption.View(), "named <>");
  EXPECT_EQ(Data(), data);
}

TEST_F(MainLoopTest, HeadingTypedIsSavedByOkAndDroppedByNo) {
  OpenWith();
  Click(kHeading);
  device.Type(" 1");
  Idle(8);
  Click(kYes);  // Ok sits where Yes does
  Click(kHeading);
  device.Type("??");
  Idle(8);
  Click(kNo);
  ThenExit();
  RunLoop();
  Bytes expected = data;
  PutEntry(expected, 0, 20, "First page 1");
  EXPECT_EQ(Data(), expected);
  EXPECT_EQ(kvy::MainControls[26].Caption.View(), "First page 1");
}

TEST_F(MainLoopTest, ExitAnsweredNoGoesOnAndYesEndsWithoutLaunch) {
  OpenWith();
  kvy::LaunchIndex = 7;
  Click(kExit);
  Click(kNo);
  Click(kAbout);  // the loop still answers
  Click(kAboutOk);
  ThenExit();
  RunLoop();
  EXPECT_EQ(kvy::LaunchRequested, 0);
  EXPECT_EQ(device.ClicksHeard(), 12);
}

TEST_F(MainLoopTest, ClickOnAButtonWithAFileNameEndsTheLoopWithItsIndex) {
  OpenWith();
  Click(PageButton(6));  // names no program: only the press cycle
  Click(PageButton(0));  // empty
  Click(PageButton(5));  // a file name without a directory still launches
  RunLoop();
  EXPECT_EQ(kvy::LaunchRequested, 1);
  EXPECT_EQ(kvy::LaunchIndex, 5);
  EXPECT_EQ(Data(), data);
}

TEST_F(MainLoopTest, PressOutsideAllControlsSlidOntoOneStartsItsCycle) {
  OpenWith();
  device.Pointer(5, 100, pc::kLeftButton, 40);  // held on the background
  device.Pointer(kExit.x, kExit.y, pc::kLeftButton);
  device.Pointer(kExit.x, kExit.y, 0);
  Click(kYes);
  RunLoop();
  EXPECT_EQ(device.ClicksHeard(), 4);
}

TEST_F(MainLoopTest, BothButtonsDownMakeNothingReact) {
  OpenWith();
  device.Pointer(kExit.x, kExit.y, pc::kLeftButton | pc::kRightButton, 40);
  device.Pointer(kExit.x, kExit.y, 0);
  ThenExit();
  RunLoop();
  EXPECT_EQ(device.ClicksHeard(), 4);  // the exit and the Yes only
}

TEST_F(MainLoopTest, KeysAtTheMainScreenAreDroppedAndABreakEndsTheProgram) {
  OpenWith();
  device.Type("typed at the menu");
  Idle(30);
  device.Keys({pc::kBreakKey});
  EXPECT_EQ(ExitCodeOf([] { kvy::MainLoop(); }), 255);
  EXPECT_EQ(device.KeysPending(), 0u);
}

}  // namespace
}  // namespace kvytest
