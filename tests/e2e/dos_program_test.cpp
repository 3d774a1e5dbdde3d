// A DOS program on a button, as a user sets it up: put there with the editor,
// clicked, run in DOSBox in a real window, and the menu back on the same
// page; and the menu back when DOSBox's window is closed. DOSBox runs behind
// a time bound.
#include "dos_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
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
    SetScale(1);
    if (!OnPath("dosbox")) {
      if (std::getenv("CI") != nullptr) FAIL() << "CI needs DOSBox (scripts/deps.sh)";
      GTEST_SKIP() << "DOSBox is not installed";
    }
    const fs::path wrapper = root_ / "dosbox.sh";
    WriteFile(wrapper, "#!/bin/sh\nexec timeout -s KILL 60 dosbox \"$@\"\n");
    ::chmod(wrapper.c_str(), 0755);
    env_.push_back("KVY_DOSBOX=" + wrapper.string());
  }

  // The id of DOSBox's window once its title names `program` as running.
  std::optional<std::string> WaitDosboxRunning(std::string_view program) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const RunResult r =
          xvfb_->Xdotool({"search", "--name", "DOSBox.*Program: *" + std::string(program)});
      if (r.Ok() && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }
};

TEST_F(DosProgramOnAButton, RunsInDosboxAndTheMenuComesBackOnItsPage) {
  fs::create_directories(c_ / "GAMES");
  fs::create_directories(d_ / "DATA");  // an empty drive is not listed
  WriteBytes(c_ / "GAMES" / "REPORT.EXE", WithMzHeader(ReportProgram(3)));
  ASSERT_EQ(Install(), 1);
  StartMenu();
  ASSERT_TRUE(ClickAndWait(568, 425, kPageLabelArea));  // Page Up: page 2

  // [Drive (A)] [Drive (B)] [Drive (C)] [Drive (D)] <Previous> GAMES KVY: GAMES is row 5;
  // its file list shows REPORT.EXE.
  ASSERT_NO_FATAL_FAILURE(FillFirstButton(5, "Report", "one /two"));
  ASSERT_NO_FATAL_FAILURE(CloseEditor());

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

namespace kvytest {
namespace {

using namespace e2e;

// Closing DOSBox's window while the program still waits for a key: the menu
// comes back all the same.
TEST_F(DosProgramOnAButton, ClosingDosboxsWindowBringsTheMenuBack) {
  fs::create_directories(c_ / "GAMES");
  WriteBytes(c_ / "GAMES" / "WAIT.COM", {0xB4, 0x08, 0xCD, 0x21, 0xEB, 0xFA});  // keys, forever
  ASSERT_EQ(Install(), 1);
  StoreWithFirstButton(Entry("Wait", "C:\\GAMES", "WAIT.COM", ""));
  StartMenu();
  Click(83, 137);
  const std::optional<std::string> dosbox = WaitDosboxRunning("WAIT");
  ASSERT_TRUE(dosbox) << menu_->Output();
  ASSERT_TRUE(CloseWindow(*dosbox));
  ASSERT_TRUE(WaitWindow(30s)) << "the menu did not come back: " << menu_->Output();
  ASSERT_TRUE(WaitMainScreen());
  EXPECT_EQ(menu_->Output().find("DOSBox failed"), std::string::npos) << menu_->Output();
  ASSERT_NO_FATAL_FAILURE(ExitMenu());
}

}  // namespace
}  // namespace kvytest
