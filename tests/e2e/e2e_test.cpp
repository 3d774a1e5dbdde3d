// The launcher as a user meets it: installed into a folder with cmake
// --install, started through the command interpreter and KVY.BAT, driven in a
// real window under Xvfb with xdotool, and checked by the colours on screen,
// the files on disk and what the terminal shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace kvytest {
namespace {

using namespace e2e;

constexpr std::string_view kMarker = "KlonvyStart";
// The heading dialog's field, and the page heading on the main screen.
constexpr Area kHeadingArea{196, 226, 444, 249};
constexpr Area kPageHeadingArea{202, 92, 448, 108};

class EndToEndTest : public LauncherSession {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LauncherSession::SetUp());
    if (IsSkipped()) return;
    fs::create_directories(d_ / "GAMES");  // an empty drive is not listed
  }
};

TEST_F(EndToEndTest, InstallerWritesTheWrapperBatchFile) {
  EXPECT_EQ(Install("y"), 1);
  EXPECT_NE(installer_output_.find("Current directory is C:\\KVY"), std::string::npos)
      << installer_output_;
  const std::string expected = std::string("echo off\r\n") +
                               "REM     This is the file to start kvy20.exe do not modify this\r\n"
                               "REM     file or the program may not run properly!\r\n"
                               ":Start\r\nC:\r\ncd C:\\KVY\r\nkvy20 " +
                               std::string(kMarker) +
                               "\r\nif not exist kvy20run.bat goto End\r\n"
                               "if exist kvy20run.bat call kvy20run\r\nC:\r\ncd C:\\KVY\r\n"
                               "if exist kvy20run.bat goto Start\r\n:End\r\necho on\r\n";
  EXPECT_EQ(ReadFile(kvy_ / "KVY.BAT"), expected);
}

TEST_F(EndToEndTest, FirstMenuRunTurnsPagesAndExits) {
  SetScale(2);
  ASSERT_EQ(Install("y"), 1);
  StartMenu();
  EXPECT_EQ(At(*Shot(), 3, 100), kBlue);
  ASSERT_TRUE(ClickAndWait(568, 425, kPageLabelArea));  // Page Up
  ASSERT_TRUE(ClickAndWait(568, 425, kPageLabelArea));
  ASSERT_NO_FATAL_FAILURE(ExitMenu());
  EXPECT_EQ(ReadFile(kvy_ / "kvy20.cfg"), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(DataFile(), std::string(157500, '\0'));
}

TEST_F(EndToEndTest, ProgramPutOnAButtonWithTheEditorLaunchesAndTheMenuReturns) {
  SetScale(1);
  fs::create_directories(c_ / "APPS");
  const fs::path marker = root_ / "marker.txt";
  WriteFile(c_ / "APPS" / "mark.sh", "#!/bin/sh\npwd > '" + marker.string() +
                                         "'\necho \"$@\" >> '" + marker.string() + "'\n");
  fs::permissions(c_ / "APPS" / "mark.sh", fs::perms::owner_all);
  WriteFile(c_ / "APPS" / "HELLO.BAT", "@echo off\r\nmark.sh %1 %2\r\n");
  ASSERT_EQ(Install("y"), 1);
  StartMenu();

  // [Drive (A)] [Drive (B)] [Drive (C)] [Drive (D)] <Previous> APPS KVY: APPS is row 5;
  // in it the file list shows HELLO.BAT, the only program there.
  ASSERT_NO_FATAL_FAILURE(FillFirstButton(5, "Hello", "one two"));
  KeepShot("editor");
  ASSERT_NO_FATAL_FAILURE(CloseEditor());
  KeepShot("main-screen");
  ASSERT_TRUE(WaitDataEntry(0, 0, Entry("Hello", "c:\\APPS", "HELLO.BAT", "one two")))
      << "entry 0: " << testing::PrintToString(DataFile().substr(0, 250));
  EXPECT_GT(WhiteIn(kFirstCaptionArea), 0) << "the caption is not shown";

  // Launch it: the window goes, the banner shows, the program runs, the menu comes back.
  // The banner is written in text mode, after the graphics were closed.
  Click(83, 137);
  ASSERT_TRUE(menu_->WaitForOutput("Brace yourself...", 10s)) << menu_->Output();
  EXPECT_NE(menu_->Output().find("Launching Program >>>"), std::string::npos) << menu_->Output();
  ASSERT_TRUE(WaitForFile(marker)) << menu_->Output();
  ASSERT_TRUE(WaitWindow()) << "the menu did not come back: " << menu_->Output();
  ASSERT_TRUE(WaitMainScreen());
  EXPECT_EQ(ReadFile(marker), (c_ / "APPS").string() + "\none two\n");
  EXPECT_GT(WhiteIn(kFirstCaptionArea), 0) << "the caption is not shown after the return";
  ASSERT_NO_FATAL_FAILURE(ExitMenu());
  EXPECT_EQ(ReadFile(kvy_ / "kvy20.cfg"), std::string(4, '\0'));
}

TEST_F(EndToEndTest, DeleteAndHeadingSurviveARestart) {
  SetScale(1);
  ASSERT_EQ(Install("y"), 1);
  StoreWithFirstButton(Entry("Old", "C:\\", "OLD.EXE", ""));
  StartMenu();
  EXPECT_GT(WhiteIn(kFirstCaptionArea), 0);

  Click(568, 53);  // Delete A Button
  ASSERT_TRUE(WaitDialog());
  Click(320, 280);  // Ok
  ASSERT_TRUE(WaitDialogGone());
  Click(83, 137);  // the button to delete
  ASSERT_TRUE(WaitDialog());
  Click(245, 280);  // Yes
  ASSERT_TRUE(WaitDialogGone());

  Click(325, 100);  // the page heading
  ASSERT_TRUE(WaitDialog());
  ASSERT_TRUE(TypeInto(kHeadingArea, "My Games"));
  Click(245, 280);  // Ok
  ASSERT_TRUE(WaitDialogGone());
  ASSERT_NO_FATAL_FAILURE(ExitMenu());

  const std::string saved = DataFile();
  ASSERT_EQ(saved.size(), 157500u);
  for (std::size_t at : {0u, 41u, 109u, 122u}) EXPECT_EQ(saved[at], 0) << "length byte " << at;
  EXPECT_EQ(saved.substr(20 * 250, 41), Field("My Games", 40));

  StartMenu();
  EXPECT_EQ(WhiteIn(kFirstCaptionArea), 0) << "the deleted button still shows a caption";
  EXPECT_GT(WhiteIn(kPageHeadingArea), 0) << "the heading is not shown";
  ASSERT_NO_FATAL_FAILURE(ExitMenu());
}

TEST_F(EndToEndTest, ClosingTheWindowEndsTheRunLikeABreakAndLosesNothing) {
  SetScale(1);
  ASSERT_EQ(Install("y"), 1);
  const std::string data = StoreWithFirstButton(Entry("Keep", "C:\\", "KEEP.EXE", ""));
  StartMenu();
  // Page Up: not stored, as the run does not end normally.
  ASSERT_TRUE(ClickAndWait(568, 425, kPageLabelArea));
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(menu_->Wait(15s), 255) << menu_->Output();
  EXPECT_NE(menu_->Output().find("^C"), std::string::npos) << menu_->Output();
  EXPECT_TRUE(DataFile() == data) << "the data file changed";
  EXPECT_FALSE(fs::exists(kvy_ / "kvy20.cfg"));
  EXPECT_FALSE(fs::exists(kvy_ / "kvy20run.bat"));
}

TEST_F(EndToEndTest, RefusalsAndFailuresLoseNothing) {
  ASSERT_EQ(Install("y"), 1);
  const std::string data = StoreWithFirstButton(Entry("Keep", "C:\\", "KEEP.EXE", ""));

  {  // No display: no pointing device, so the mouse refusal.
    std::vector<std::string> env = env_;
    env[1] = "DISPLAY=";
    Process p({(kvy_ / "kvy20").string(), std::string(kMarker)}, kvy_, env);
    EXPECT_EQ(p.Wait(20s), 1) << p.Output();
    EXPECT_NE(p.Output().find("Mouse driver not installed, please load\n"
                              "your mouse driver before running KVY..."),
              std::string::npos)
        << p.Output();
  }
  {  // No driver file: the graphics library's error line.
    fs::rename(kvy_ / "EGAVGA.BGI", root_ / "EGAVGA.BGI");
    Process p({(kvy_ / "kvydos").string(), "KVY.BAT"}, kvy_, env_);
    EXPECT_EQ(p.Wait(20s), 1) << p.Output();
    EXPECT_NE(p.Output().find("BGI Error: Graphics not initialized (use InitGraph)"),
              std::string::npos)
        << p.Output();
    fs::rename(root_ / "EGAVGA.BGI", kvy_ / "EGAVGA.BGI");
  }
  {  // A read-only data file: the run-time error report, error 5.
    fs::permissions(kvy_ / "kvy20.dat", fs::perms::owner_read | fs::perms::group_read);
    Process p({(kvy_ / "kvy20").string(), std::string(kMarker)}, kvy_, env_);
    EXPECT_EQ(p.Wait(20s), 5) << p.Output();
    EXPECT_NE(p.Output().find("Runtime error 005 at "), std::string::npos) << p.Output();
  }
  EXPECT_TRUE(DataFile() == data) << "the data file changed";
  EXPECT_FALSE(fs::exists(kvy_ / "kvy20.cfg"));
  EXPECT_FALSE(fs::exists(kvy_ / "kvy20run.bat"));
}

}  // namespace
}  // namespace kvytest
