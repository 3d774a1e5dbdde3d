// The button editor run on the headless device: typing, browsing, focus
// clicks and the commit, checked on the entry and on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor_fixture.h"
#include "platform/crt.h"

namespace kvytest {
namespace {

constexpr int kOkX = 100, kOkY = 430;
constexpr int kCancelX = 520, kCancelY = 430;
constexpr int kCaptionX = 200, kCaptionY = 90;  // caption zone, inside its field
constexpr int kParamsX = 400, kParamsY = 100;
constexpr int kDirLabelX = 150, kDirLabelY = 130;  // folder zone, on no field or button

kvy::ButtonEntry Entry(std::string_view name, std::string_view dir, std::string_view file,
                       std::string_view params = "") {
  kvy::ButtonEntry e;
  e.Name.Assign(name);
  e.Directory.Assign(dir);
  e.FileName.Assign(file);
  e.Parameters.Assign(params);
  return e;
}

class EditorRunTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    StartEditorGraphics();
    // C: holds GAMES (row 4 of the folder list, after a, b, c and
    // <Previous>) and TOOL.EXE.
    Dirs(dir.path(), {"GAMES"});
    Files(dir.path(), {"TOOL.EXE"});
    Files(dir.path() / "GAMES", {"CHESS.EXE"});
  }

  static int RowY(int j) { return 141 + j * kvy::RowPitch() + kvy::RowPitch() / 2; }

  // The pointer resting outside every zone for about `passes` loop passes.
  void Idle(int passes) { device.Pointer(10, 10, 0, 2 * passes); }
  void Keys(std::vector<int> codes) {
    const int n = static_cast<int>(codes.size());
    device.Keys(std::move(codes));
    Idle(n + 2);
  }
  void Type(std::string_view text) {
    device.Type(text);
    Idle(static_cast<int>(text.size()) + 2);
  }
  // A press, then the release. It is held for six readings, so that the pass
  // that takes it sees it whether or not a list's focus step read first.
  void Press(int x, int y) {
    device.Pointer(x, y, pc::kLeftButton, 6);
    device.Pointer(x, y, 0, 3);
  }
  void Ok() { Press(kOkX, kOkY); }
  void Cancel() { Press(kCancelX, kCancelY); }

  std::uint8_t Run(kvy::ButtonEntry& entry) {
    std::uint8_t result = 7;
    kvy::RunButtonEditor(entry, result);
    EXPECT_EQ(device.StepsLeft(), 0u) << "the dialog ended before the script did";
    return result;
  }

  static int TextWidth(std::string_view s) { return pc::TextWidth(s); }
  // White pixels in a text line at (x0.., y) between x0 and x1, the field's
  // white right edge at `edge_x` left out.
  static int InkOnLine(int x0, int x1, int y, int edge_x) {
    const int bottom = y + pc::TextHeight("M") - 1;
    int n = CountColour(15, x0, y, x1, bottom);
    if (x0 <= edge_x && edge_x <= x1) n -= CountColour(15, edge_x, y, edge_x, bottom);
    return n;
  }
};

TEST_F(EditorRunTest, EmptyEntryOpensOnDriveCAndOkStoresIt) {
  kvy::ButtonEntry entry;
  Ok();
  EXPECT_EQ(Run(entry), 1);
  EXPECT_EQ(entry.Directory.View(), "c:");
  EXPECT_EQ(entry.Name.View(), "");
  EXPECT_EQ(entry.FileName.View(), "");
  // The root of C: was listed: GAMES in row 4, TOOL.EXE in the file list.
  EXPECT_GT(CountColour(15, 66, RowY(4) - 3, 164, RowY(4) + 3), 0);
  EXPECT_GT(CountColour(15, 206, RowY(0) - 3, 304, RowY(0) + 3), 0);
  EXPECT_GT(CountColour(15, 70, 380, 70 + TextWidth("c:"), 390), 0);
}

TEST_F(EditorRunTest, CaptionTypingFollowsTheEntryLineRules) {
  const std::string long30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  struct Case {
    const char* what;
    std::string start;
    std::vector<int> keys;
    std::string stored;
  };
  std::vector<int> mixed = {'a', 'b', 13, 27, 9, 0, 75, 127};  // Enter, Esc, Tab, an arrow, DEL
  for (char c : std::string("cdefghijklmnopqrstuvwxyz0123")) mixed.push_back(c);
  const std::vector<Case> cases = {
      {"stops at 24, ignores other keys", "", mixed, "abcdefghijklmnopqrstuvwx"},
      {"a longer caption refuses keys", long30, {'x'}, long30},
      {"typing resumes below 24",
       long30,
       {8, 8, 8, 8, 8, 8, 8, 'y', 'z'},
       long30.substr(0, 23) + "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvy::ButtonEntry entry = Entry(c.start, "C:", "");
    Keys(c.keys);
    Ok();
    EXPECT_EQ(Run(entry), 1);
    EXPECT_EQ(entry.Name.View(), c.stored);
  }
}

TEST_F(EditorRunTest, LongCaptionIsShownWholeAndKeptWhenNotEdited) {
  const std::string long30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  kvy::ButtonEntry entry = Entry(long30, "C:", "");
  Ok();
  EXPECT_EQ(Run(entry), 1);
  EXPECT_EQ(entry.Name.View(), long30);
  // Characters 25 to 30 are drawn too, wherever they reach.
  const int from = 70 + TextWidth(long30.substr(0, 24)) + 2;
  EXPECT_GT(InkOnLine(from, 70 + TextWidth(long30) - 1, 75, 218), 0);
}

TEST_F(EditorRunTest, ParametersWrapInRowsOf26) {
  const std::string abc = "abcdefghijklmnopqrstuvwxyz";
  const int x0 = 325;
  // Row r of the parameters holds ink between a and b.
  const auto row_ink = [&](int r, int a, int b) { return InkOnLine(a, b, 75 + 15 * (r - 1), 485); };

  {
    SCOPED_TRACE("27 characters, then Backspace");
    kvy::ButtonEntry entry = Entry("", "C:", "");
    Press(kParamsX, kParamsY);
    Type(abc + "Q");
    device.Keys({8});
    Ok();
    // The 27th character was drawn at the start of row 2 and erased there;
    // row 1 is whole.
    EXPECT_EQ(Run(entry), 1);
    EXPECT_EQ(entry.Parameters.View(), abc);
    EXPECT_EQ(row_ink(2, x0, x0 + TextWidth("Q") + 1), 0);
    EXPECT_GT(row_ink(1, x0 + TextWidth("abcdefghijklmnopqrstuvwxy"), x0 + TextWidth(abc)), 0);
  }
  {
    SCOPED_TRACE("27 characters");
    kvy::ButtonEntry entry = Entry("", "C:", "");
    Press(kParamsX, kParamsY);
    Type(abc + "Q");
    Ok();
    EXPECT_EQ(Run(entry), 1);
    EXPECT_EQ(entry.Parameters.View(), abc + "Q");
    EXPECT_GT(row_ink(2, x0, x0 + TextWidth("Q")), 0);
  }
  {
    SCOPED_TRACE("130 keys: 127 characters in rows of 26, 26, 26, 26, 23");
    kvy::ButtonEntry entry = Entry("", "C:", "");
    Press(kParamsX, kParamsY);
    Type(abc + abc + abc + abc + abc);
    Ok();
    EXPECT_EQ(Run(entry), 1);
    EXPECT_EQ(entry.Parameters.View(), abc + abc + abc + abc + abc.substr(0, 23));
    const int tail_from = x0 + TextWidth(abc.substr(0, 23)) + 2;  // where x, y, z would stand
    const int tail_to = x0 + TextWidth(abc) - 1;
    for (int r = 1; r <= 4; ++r) EXPECT_GT(row_ink(r, tail_from, tail_to), 0) << "row " << r;
    EXPECT_GT(row_ink(5, x0, tail_from - 2), 0);
    EXPECT_EQ(row_ink(5, tail_from, tail_to), 0);
  }
}

TEST_F(EditorRunTest, KeysWaitWhileAListHasTheFocus) {
  kvy::ButtonEntry entry = Entry("", "C:", "");
  Type("ab");
  Press(kDirLabelX, kDirLabelY);
  Type("cd");
  Press(kCaptionX, kCaptionY);
  Idle(4);
  Type("e");
  Ok();
  EXPECT_EQ(Run(entry), 1);
  EXPECT_EQ(entry.Name.View(), "abcde");
}

TEST_F(EditorRunTest, KeysPendingAtOpeningAreTypedIntoTheCaption) {
  device.Type("hi");
  ASSERT_TRUE(pc::KeyAvailable());  // the script reached the key step
  ASSERT_EQ(device.KeysPending(), 2u);
  kvy::ButtonEntry entry = Entry("", "C:", "");
  Idle(4);
  Ok();
  EXPECT_EQ(Run(entry), 1);
  EXPECT_EQ(entry.Name.View(), "hi");
}

TEST_F(EditorRunTest, ChangingFolderWithoutChoosingAFileKeepsTheFileName) {
  kvy::ButtonEntry entry = Entry("Chess", "C:", "OLD.EXE");
  Press(100, RowY(4));  // GAMES
  Ok();
  EXPECT_EQ(Run(entry), 1);
  EXPECT_EQ(entry.Directory.View(), "C:\\GAMES");
  EXPECT_EQ(entry.FileName.View(), "OLD.EXE");
  EXPECT_GT(CountColour(15, 70 + TextWidth("C:\\GA"), 380, 70 + TextWidth("C:\\GAMES"), 390), 0);
}

TEST_F(EditorRunTest, FileChosenInTheListReplacesTheShownNameAndIsStored) {
  kvy::ButtonEntry entry = Entry("Chess", "C:\\GAMES", "ZZZZZZZZ.ZZZ");
  Press(250, RowY(0));  // CHESS.EXE
  Ok();
  EXPECT_EQ(Run(entry), 1);
  EXPECT_EQ(entry.FileName.View(), "CHESS.EXE");
  EXPECT_EQ(entry.Directory.View(), "C:\\GAMES");
  const int end = 70 + TextWidth("CHESS.EXE");
  EXPECT_GT(CountColour(15, 70, 330, end, 339), 0);
  EXPECT_EQ(CountColour(15, end + 2, 326, 146, 349), 0);  // the old name was cleared
}

TEST_F(EditorRunTest, CancelAfterBrowsingAndTypingLeavesTheEntryByteForByte) {
  kvy::ButtonEntry entry;
  std::memset(static_cast<void*>(&entry), 0xA5,
              sizeof entry);  // bytes behind the lengths count too
  entry.Name.length = 3;
  entry.Directory.Assign("C:");
  entry.FileName.length = 5;
  entry.Parameters.length = 0;
  kvy::ButtonEntry before;
  std::memcpy(static_cast<void*>(&before), &entry, sizeof entry);

  Type("abc");
  Press(100, RowY(4));  // into GAMES
  Press(250, RowY(0));  // CHESS.EXE
  Press(kParamsX, kParamsY);
  Type("-x");
  Cancel();
  EXPECT_EQ(Run(entry), 0);
  EXPECT_EQ(std::memcmp(&entry, &before, sizeof entry), 0);
}

TEST_F(EditorRunTest, OkReleasedOutsideOkCommitsNothing) {
  kvy::ButtonEntry entry = Entry("Old", "C:", "TOOL.EXE");
  Type("new");
  device.Pointer(kOkX, kOkY, pc::kLeftButton, 6);
  device.Pointer(300, 300, pc::kLeftButton, 1);  // slid off Ok, then let go
  device.Pointer(300, 300, 0, 3);
  Idle(3);
  Cancel();
  EXPECT_EQ(Run(entry), 0);
  EXPECT_EQ(entry.Name.View(), "Old");
}

TEST_F(EditorRunTest, FocusClickOnlyWhenThePressChangesTheZone) {
  struct Case {
    const char* what;
    std::function<void()> script;
    int clicks;  // before Ok's two
    std::string path;
  };
  const std::vector<Case> cases = {
      {"press in the focused caption zone", [&] { Press(kCaptionX, kCaptionY); }, 0, "C:"},
      {"press in the parameters zone", [&] { Press(kParamsX, kParamsY); }, 1, "C:"},
      {"press in the folder zone off the list", [&] { Press(kDirLabelX, kDirLabelY); }, 1, "C:"},
      {"press on a folder row: focus click, then the row's two", [&] { Press(100, RowY(4)); }, 3,
       "C:\\GAMES"},
      {"second press in the focused list acts without a focus click",
       [&] {
         Press(100, RowY(4));
         Press(100, RowY(3));  // <Previous>
       },
       5, "C:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvy::ButtonEntry entry = Entry("", "C:", "");
    c.script();
    Idle(2);
    Ok();
    const int before = device.ClicksHeard();
    EXPECT_EQ(Run(entry), 1);
    EXPECT_EQ(device.ClicksHeard() - before, c.clicks + 2);
    EXPECT_EQ(entry.Directory.View(), c.path);
  }
}

TEST_F(EditorRunTest, DialogLabelsAreRaised) {
  kvy::ButtonEntry entry;
  Ok();
  Run(entry);
  struct Label {
    int left, top;
    const char* text;
  };
  for (const Label l : {Label{68, 55, "Button Name"}, Label{323, 55, "Command Line Parameters"},
                        Label{68, 125, "Directorys"}, Label{208, 125, "Files"},
                        Label{68, 310, "Name Of File"}, Label{68, 360, "Path Of File"}}) {
    SCOPED_TRACE(l.text);
    // Raised text stands 4 pixels up and left: ink above the label's top.
    EXPECT_GT(CountColour(15, l.left - 4, l.top - 4, l.left + TextWidth(l.text), l.top - 1), 0);
  }
  EXPECT_EQ(pc::Screen().At(60, 30), 4);  // the title bar
}

}  // namespace
}  // namespace kvytest

namespace kvytest {
namespace {

// The dialog in use, for looking at: set KVY_EDITOR_SCREENSHOT to a file
// name without extension; NAME-1.png and NAME-2.png are written at scale 1
// and 2.
TEST_F(EditorRunTest, Screenshot) {
  const char* stem = std::getenv("KVY_EDITOR_SCREENSHOT");
  if (stem == nullptr) GTEST_SKIP() << "KVY_EDITOR_SCREENSHOT not set";
  Files(dir.path() / "GAMES", {"AUTOEXEC.BAT", "EDIT.COM", "ZIP.EXE"});
  Dirs(dir.path() / "GAMES", {"CHESS", "ZORK", "ALPHA"});
  kvy::ButtonEntry entry = Entry("Chess", "C:\\GAMES", "OLD.EXE", "-level 3 -sound off");
  Type(" master");
  Press(250, RowY(2));  // EDIT.COM, after AUTOEXEC.BAT and CHESS.EXE
  Ok();
  Run(entry);
  ASSERT_TRUE(device.WritePng(std::string(stem) + "-1.png", 1));
  ASSERT_TRUE(device.WritePng(std::string(stem) + "-2.png", 2));
}

}  // namespace
}  // namespace kvytest
