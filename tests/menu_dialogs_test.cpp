// The message dialogs, the button picker and the page heading dialog, each
// driven through its own loop by a scripted pointer and keyboard.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "menu/dialogs.h"
#include "menu/heading_dialog.h"
#include "menu/main_screen.h"
#include "menu/picker.h"
#include "menu_support.h"
#include "platform/crt.h"

namespace kvytest {
namespace {

class DialogTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    kvy::DrawMainScreen();
  }
  // Every step of the script was used, so the dialog ended where expected.
  void ExpectScriptUsed() { EXPECT_EQ(device.StepsLeft(), 0u); }
};

// True when no pixel of `colour` lies in the bar a flat label paints.
bool LabelHasNo(const HeadlessDevice& d, const kvy::LabelRec& l, int colour) {
  const int right = l.Left + pc::TextWidth(l.Caption.View());
  const int bottom = l.Top + pc::TextHeight("M");
  for (int y = l.Top; y <= bottom; ++y) {
    for (int x = l.Left; x <= right; ++x) {
      if (d.Pixel(x, y) == colour) return false;
    }
  }
  return true;
}

TEST(AboutText, FiveRunningLinesOf61To63Characters) {
  for (std::string_view line : kvy::kAboutLines) {
    EXPECT_GE(line.size(), 61u) << line;
    EXPECT_LE(line.size(), 63u) << line;
  }
  // Broken in mid-sentence: only the last line closes a sentence at its end.
  for (int i = 0; i < 4; ++i) EXPECT_NE(kvy::kAboutLines[i].back(), '.') << kvy::kAboutLines[i];
  EXPECT_EQ(kvy::kAboutLines[4].back(), '.');
}

struct DialogCase {
  const char* name;
  std::function<void()> run;
  Point button;
  const kvy::WindowRec* window;
  const kvy::LabelRec* labels;
  int label_count;
};

// Each dialog draws its window with a red title bar and its labels flat (no
// shadow pixels in their bars), leaves RaisedText on, and keeps pending keys.
TEST_F(DialogTest, EachDialogDrawsFlatLabelsAndLeavesKeysPending) {
  kvy::PageBuffer.Entries[4].Name.Assign("Calc");
  std::uint8_t result = 9;
  const DialogCase cases[] = {
      {"about", [] { kvy::RunAboutBox(); }, kAboutOk, &kvy::AboutWindow, kvy::AboutLabels, 5},
      {"exit", [&] { kvy::ConfirmExit(result); }, kNo, &kvy::ExitWindow, kvy::ExitLabels, 2},
      {"delete prompt", [] { kvy::PromptDelete(); }, kOk, &kvy::DeletePromptWindow,
       kvy::DeletePromptLabels, 2},
      {"delete confirmation", [&] { kvy::ConfirmDelete(result, 4); }, kNo,
       &kvy::DeleteConfirmWindow, kvy::DeleteConfirmLabels, 2},
      {"edit prompt", [] { kvy::PromptEdit(); }, kOk, &kvy::EditPromptWindow, kvy::EditPromptLabels,
       2},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvy::DrawMainScreen();
    device.Type("abc");
    Click(c.button);
    c.run();
    ExpectScriptUsed();
    EXPECT_EQ(device.Pixel(c.window->Left + 8, c.window->Top + 8), 4) << "title bar";
    for (int i = 0; i < c.label_count; ++i) {
      const kvy::LabelRec& l = c.labels[i];
      EXPECT_TRUE(LabelHasNo(device, l, 0)) << "shadow under " << l.Caption.Str();
      EXPECT_FALSE(LabelHasNo(device, l, 15)) << "no text for " << l.Caption.Str();
    }
    EXPECT_EQ(kvy::RaisedText, 1);
    EXPECT_EQ(device.KeysPending(), 3u);
    while (pc::KeyAvailable()) pc::ReadKeyChar();
  }
  EXPECT_EQ(kvy::AboutLabels[0].Caption.View(), kvy::kAboutLines[0]);
  EXPECT_EQ(kvy::DeleteConfirmLabels[1].Caption.View(), "named <Calc>");
}

struct YesNoCase {
  Point click;
  std::uint8_t result;
};
std::ostream& operator<<(std::ostream& os, const YesNoCase& c) {
  return os << "click at " << c.click.x << "," << c.click.y << " gives " << int{c.result};
}

TEST_F(DialogTest, ConfirmationsGiveOneForYesAndZeroForNo) {
  for (const YesNoCase c : {YesNoCase{kYes, 1}, YesNoCase{kNo, 0}}) {
    SCOPED_TRACE(testing::PrintToString(c));
    std::uint8_t result = 7;
    Click(c.click);
    kvy::ConfirmExit(result);
    EXPECT_EQ(result, c.result);
    result = 7;
    Click(c.click);
    kvy::ConfirmDelete(result, 0);
    EXPECT_EQ(result, c.result);
    ExpectScriptUsed();
  }
}

// A release outside the button, both buttons held, and clicks on main-screen
// controls around the window all leave the dialog open.
TEST_F(DialogTest, OnlyACompletedClickOnItsButtonEndsADialog) {
  device.Drag(kOk.x, kOk.y, kOk.x, kOk.y + 60);                      // released outside
  device.Pointer(kOk.x, kOk.y, pc::kLeftButton | pc::kRightButton);  // both held
  device.Pointer(kOk.x, kOk.y, 0);
  Click(kAbout);
  Click(kPageUp);
  Click(kOk);
  kvy::PromptEdit();
  ExpectScriptUsed();
  EXPECT_EQ(device.ClicksHeard(), 4);  // the drag's cycle and the last click's
}

TEST_F(DialogTest, DeleteConfirmationShowsTheCaptionBetweenBrackets) {
  std::uint8_t result = 0;
  kvy::PageBuffer.Entries[2].Name.Assign("A rather long caption of forty letters!!");
  Click(kNo);
  kvy::ConfirmDelete(result, 2);
  EXPECT_EQ(kvy::DeleteConfirmLabels[1].Caption.View(),
            "named <A rather long caption of forty letters!!>");
  // Refilled at the next opening: an empty caption shows nothing between.
  Click(kNo);
  kvy::ConfirmDelete(result, 3);
  EXPECT_EQ(kvy::DeleteConfirmLabels[1].Caption.View(), "named <>");
  EXPECT_EQ(kvy::PageBuffer.Entries[2].Name.View(), "A rather long caption of forty letters!!");
}

class PickerTest : public DialogTest {};

TEST_F(PickerTest, IgnoresEverythingButACompletedClickOnAPageButton) {
  Click(kAbout);
  Click(kPageUp);
  Click(kHeading);
  device.Click(300, 465);  // status bar
  const Point seven = PageButton(7);
  device.Drag(seven.x, seven.y, seven.x, seven.y + 40);  // released off the button
  Click(PageButton(19));
  EXPECT_EQ(kvy::PickButton(), 19);
  ExpectScriptUsed();
  EXPECT_EQ(device.ClicksHeard(), 4);  // the drag's cycle and the pick's
}

TEST_F(PickerTest, GivesTheIndexOfEveryPageButton) {
  for (int k = 0; k < 20; ++k) {
    Click(PageButton(k));
    EXPECT_EQ(kvy::PickButton(), k);
  }
}

TEST_F(PickerTest, AfterTheEditPromptKeysStayPendingAndTheClockStandsStill) {
  SetTime(10, 30);
  kvy::DrawMainScreen();
  Click(kOk);
  device.Type("New name");
  device.Clock(10, 45);
  Idle(20);
  Click(PageButton(3));
  kvy::PromptEdit();
  kvy::DrawMainScreen();
  EXPECT_EQ(kvy::PickButton(), 3);
  EXPECT_EQ(device.KeysPending(), 8u);
  EXPECT_EQ(kvy::ClockText.View(), "10:30am");
}

class HeadingTest : public DialogTest {};

struct HeadingCase {
  const char* name;
  const char* before;
  std::vector<int> keys;
  Point button;
  std::uint8_t result;
  std::string after;
};

TEST_F(HeadingTest, TypedTextIsKeptByOkAndDroppedByNo) {
  const std::string forty(40, 'h');
  const HeadingCase cases[] = {
      {"typed, Ok", "Old", {'X', 'y'}, kYes, 1, "OldXy"},
      {"typed, No", "Old", {'X', 'y'}, kNo, 0, "Old"},
      {"all erased, Ok", "Old", {8, 8, 8, 8}, kYes, 1, ""},
      {"Enter and Escape close nothing", "", {13, 27, 'A'}, kYes, 1, "A"},
      {"arrow key ignored", "B", {0, 72, 'C'}, kYes, 1, "BC"},
      {"full at forty", forty.c_str(), {'Z', 8, 'Q', 'R'}, kYes, 1, std::string(39, 'h') + "Q"},
      {"unchanged, Ok", "Same", {}, kYes, 1, "Same"},
  };
  for (const HeadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvy::PageBuffer.Entries[20].Name.Assign(c.before);
    device.Keys(c.keys);
    Idle(static_cast<int>(c.keys.size()) + 5);
    Click(c.button);
    std::uint8_t result = 9;
    kvy::RunHeadingDialog(result);
    ExpectScriptUsed();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(kvy::PageBuffer.Entries[20].Name.Str(), c.after);
    EXPECT_EQ(device.KeysPending(), 0u);
  }
}

TEST_F(HeadingTest, ShowsTheStoredHeadingInTheField) {
  kvy::PageBuffer.Entries[20].Name.Assign("Games");
  Click(kNo);
  std::uint8_t result = 9;
  kvy::RunHeadingDialog(result);
  bool white_in_field = false;
  for (int y = 226; y < 250; ++y) {
    for (int x = 196; x < 445; ++x) white_in_field |= device.Pixel(x, y) == 15;
  }
  EXPECT_TRUE(white_in_field);
  EXPECT_EQ(device.Pixel(196, 248), 0);                    // the field is black
  EXPECT_TRUE(LabelHasNo(device, kvy::HeadingPrompt, 0));  // prompt drawn flat
}

TEST_F(HeadingTest, PressOnOkReleasedOnNoClosesNothing) {
  kvy::PageBuffer.Entries[20].Name.Assign("Keep");
  device.Type("!");
  device.Drag(kYes.x, kYes.y, kNo.x, kNo.y);
  Click(kNo);
  std::uint8_t result = 9;
  kvy::RunHeadingDialog(result);
  ExpectScriptUsed();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(kvy::PageBuffer.Entries[20].Name.View(), "Keep");
  EXPECT_EQ(device.ClicksHeard(), 4);
}

}  // namespace
}  // namespace kvytest
