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

// Last: its macros (None, Status, Bool ...) would clash with the headers above.
#include <X11/Xlib.h>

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

  // Asks a window to close, as a window manager's close button does.
  bool CloseWindow(const std::string& id) {
    Display* display = XOpenDisplay(xvfb_->Display().c_str());
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(id);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return sent != 0;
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
