// A DOS program on a button, as a user sets it up: put there with the editor,
// clicked, run in DOSBox in a real window, and the menu back on the same
// page. DOSBox runs behind a time bound.
#include "dos_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/e2e_fixture.h"

namespace kvytest {
namespace {

using namespace e2e;

class DosProgramOnAButton : public LauncherSession {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LauncherSession::SetUp());
    if (IsSkipped()) return;
    if (!OnPath("dosbox")) {
      if (std::getenv("CI") != nullptr) FAIL() << "CI needs DOSBox (scripts/deps.sh)";
      GTEST_SKIP() << "DOSBox is not installed";
    }
    const fs::path wrapper = root_ / "dosbox.sh";
    WriteFile(wrapper, "#!/bin/sh\nexec timeout -s KILL 60 dosbox \"$@\"\n");
    ::chmod(wrapper.c_str(), 0755);
    env_.push_back("KVY_DOSBOX=" + wrapper.string());
  }
};

TEST_F(DosProgramOnAButton, RunsInDosboxAndTheMenuComesBackOnItsPage) {
  fs::create_directories(c_ / "GAMES");
  fs::create_directories(d_ / "DATA");  // an empty drive is not listed
  WriteBytes(c_ / "GAMES" / "REPORT.EXE", WithMzHeader(ReportProgram(3)));
  ASSERT_EQ(Install(), 1);
  StartMenu();
  ASSERT_TRUE(ClickAndWait(568, 425, kPageLabelArea));  // Page Up: page 2

  // Edit A Button, the prompt's Ok, then the first button of the page.
  Click(320, 53);
  ASSERT_TRUE(WaitDialog());
  Click(320, 280);
  ASSERT_TRUE(WaitDialogGone());
  Click(83, 137);
  ASSERT_TRUE(WaitPixel(55, 30, kRed)) << "the editor did not open";
  // [Drive (A)] [Drive (B)] [Drive (C)] [Drive (D)] <Previous> GAMES KVY: GAMES is row 5;
  // its file list shows REPORT.EXE.
  ASSERT_TRUE(ClickAndWait(100, 141 + 5 * kRowPitch + kRowPitch / 2, kFileListArea));
  Click(140, 82);  // the caption field
  ASSERT_TRUE(TypeInto(kCaptionArea, "Report"));
  ASSERT_TRUE(ClickAndWait(250, 141 + kRowPitch / 2, kFileNameArea));  // REPORT.EXE
  Click(400, 100);                                                     // the parameters field
  ASSERT_TRUE(TypeInto(kParamsArea, "one /two"));
  Click(115, 430);  // Ok
  ASSERT_TRUE(WaitPixel(55, 30, kGrey)) << "the editor did not close";

  const fs::path report = c_ / "GAMES" / std::string(kReportFile);
  Click(83, 137);
  ASSERT_TRUE(menu_->WaitForOutput("Brace yourself...", 10s)) << menu_->Output();
  ASSERT_TRUE(WaitForFile(report, 30s)) << menu_->Output();
  ASSERT_TRUE(WaitWindow(30s)) << "the menu did not come back: " << menu_->Output();
  ASSERT_TRUE(WaitMainScreen());
  EXPECT_EQ(ReadFile(report), "C:\\GAMES| one /two");
  EXPECT_GT(WhiteIn(kFirstCaptionArea), 0) << "not back on the button's page";
  EXPECT_EQ(ReadFile(kvy_ / "kvy20.cfg"), std::string("\x01\0\0\0", 4));
  ASSERT_NO_FATAL_FAILURE(ExitMenu());
  // (The launcher's own sound output may leave the sound server's files there.)
  EXPECT_FALSE(fs::exists(home_ / ".dosbox")) << "DOSBox wrote into the home folder";
}

}  // namespace
}  // namespace kvytest
