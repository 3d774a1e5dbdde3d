// One start of the program: the stale launch script, the refusal without a
// mouse driver, the argument test, the start of a menu run and its endings.
#include "run/run_flow.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/widgets.h"
#include "menu/main_loop.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "run/installer.h"
#include "store/store.h"
#include "store_files.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

namespace fs = std::filesystem;

// Console output with CR LF as LF.
std::string Lines(const std::string& output) {
  std::string out;
  for (const char c : output) {
    // Every CR goes, not just one in front of LF, so a lone CR vanishes too.
    if (c != '\r') out += c;
  }
  return out;
}

// Each test starts with a launch script on disk that holds OLD, so a missing script proves a
// deletion and other contents prove a rewrite.
class RunFlowTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The tests look for kvy20run.bat, kvy20.dat, kvy20.cfg and KVY.BAT beside this path, in the
    // test's own directory.
    pc::SetProgramHostPath(dir.path() / "kvy20");
    InstallDriverFiles();
    WriteHostFile(Script(), "OLD\r\n");
  }
  void TearDown() override {
    // The environment belongs to the process and outlives a test. Left set, KVY_MOUSE=off would
    // make later tests in the same process start without a mouse.
    unsetenv("KVY_MOUSE");
    MachineTest::TearDown();
  }
  fs::path Script() const { return dir.path() / "kvy20run.bat"; }

  // Builds a C argument vector with the program name in front: {"x", "KlonvyStart"} becomes kvy20,
  // x, KlonvyStart and a closing null, with a count of 3.
  void SetArguments(std::vector<std::string> args) {
    args_ = std::move(args);
    args_.insert(args_.begin(), "kvy20");
    argv_.clear();
    // The pointers lead into the strings' own buffers, so they are taken only after the insert
    // above. Changing args_ afterwards would leave them dangling.
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    pc::SetCommandLine(static_cast<int>(args_.size()), argv_.data());
  }

 private:
  // These two own the text and the pointer array, so what SetCommandLine was given is still there
  // when the program runs after SetArguments has returned.
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

struct StartCase {
  const char* name;
  bool pointer;
  bool mouse_off;  // KVY_MOUSE=off
  std::vector<std::string> args;
  std::string keys;
  int exit_code;
};
std::ostream& operator<<(std::ostream& os, const StartCase& c) {
  return os << c.name;
}

class StartTest : public RunFlowTest, public testing::WithParamInterface<StartCase> {};

TEST_P(StartTest, RemovesTheStaleLaunchScriptAndEndsWithItsCode) {
  const StartCase& c = GetParam();
  device.SetPointerPresent(c.pointer);
  if (c.mouse_off) setenv("KVY_MOUSE", "off", 1);
  SetArguments(c.args);
  console->input = c.keys;

  EXPECT_EQ(ExitCodeOf([] { kvy::RunProgram(); }), c.exit_code);
  EXPECT_FALSE(fs::exists(Script()));
  EXPECT_FALSE(fs::exists(dir.path() / "kvy20.dat"));  // no menu run began
  const std::string out = Lines(console->output);
  if (!c.pointer || c.mouse_off) {
    // A missing text makes find return npos, for which substr would throw. Clamped to the size, it
    // yields an empty string and a plain failed comparison.
    EXPECT_EQ(out.substr(std::min(out.find("Mouse"), out.size())),
              "Mouse driver not installed, please load\n"
              "your mouse driver before running KVY...\n");
  } else {
    EXPECT_NE(out.find("Klonvy v2.21 Installation"), std::string::npos);
  }
  // The key y alone does not install: mouse_off_without_argument feeds it too, but the refusal
  // comes before the installer can read it.
  const bool installed = c.pointer && !c.mouse_off && c.keys == "y";
  EXPECT_EQ(fs::exists(dir.path() / "KVY.BAT"), installed);
}

// The first case shows that the mouse check comes before the argument test. The last four each
// break one rule of the marker, which must be the whole first argument in exact case, and so they
// land in the installer.
INSTANTIATE_TEST_SUITE_P(
    Paths, StartTest,
    testing::Values(StartCase{"no_pointer_with_marker", false, false, {"KlonvyStart"}, "", 1},
                    StartCase{"mouse_off_without_argument", true, true, {}, "y", 1},
                    StartCase{"installer_declined", true, false, {}, "n", 1},
                    StartCase{"installer_done", true, false, {}, "y", 1},
                    StartCase{"marker_in_other_case", true, false, {"klonvystart"}, "n", 1},
                    StartCase{"marker_with_more_joined", true, false, {"KlonvyStartX"}, "n", 1},
                    StartCase{"marker_cut_short", true, false, {"KlonvySta"}, "n", 1},
                    StartCase{
                        "marker_as_second_argument", true, false, {"x", "KlonvyStart"}, "n", 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RunFlowTest, MarkerWithFurtherArgumentsStartsAMenuRun) {
  SetArguments({"KlonvyStart", "extra", "words"});
  // Bounds the time the main loop can idle, so that a menu waiting for input ends in
  // ScriptExhausted and the test does not hang.
  device.SetIdleBudget(1000);
  // Either way out of the menu is accepted, since the test judges only the files and the output
  // left behind.
  try {
    kvy::RunProgram();
  } catch (const pc::ProgramExit&) {
  } catch (const ScriptExhausted&) {  // the main loop waited for the user
  }
  EXPECT_FALSE(fs::exists(Script()));
  EXPECT_EQ(ReadHostFile(dir.path() / "kvy20.dat").size(), 157500u);
  EXPECT_EQ(console->output.find("Installation"), std::string::npos);
}

TEST_F(RunFlowTest, MenuRunStartShowsThePointerAndOpensTheStore) {
  // These start away from the values expected below, so the checks prove that StartMenuRun itself
  // resets the launch request and raises the text.
  kvy::LaunchRequested = 1;
  kvy::LaunchIndex = 9;
  kvy::RaisedText = 0;
  WriteHostFile(dir.path() / "kvy20.dat", MakeDataFile());
  // The explicit length keeps the zero bytes, which a plain C string would lose. The four bytes
  // are the page number with its low byte first, here 2, and CurrentPage must take it.
  WriteHostFile(dir.path() / "kvy20.cfg", std::string("\x02\0\0\0", 4));
  kvy::StartMenuRun();
  EXPECT_TRUE(device.ScreenOpen());
  EXPECT_TRUE(device.PointerVisible());
  EXPECT_EQ(kvy::RaisedText, 1);
  EXPECT_EQ(kvy::RaisedTextOffset, 4);
  EXPECT_EQ(kvy::LaunchRequested, 0);
  EXPECT_EQ(kvy::LaunchIndex, 0);
  EXPECT_EQ(kvy::CurrentPage, 2);
  EXPECT_EQ(kvy::PageBuffer.Entries[0].Name.View(), "P2E0");
}

TEST_F(RunFlowTest, LaunchEndingWritesTheScriptForTheChosenButton) {
  kvy::PageBuffer = MakePage(3);
  // This is the entry that LaunchIndex picks below, so a script built from another button would
  // show.
  kvy::ButtonEntry& e = kvy::PageBuffer.Entries[4];
  e.Directory.Assign("C:\\WORK\\CALC");
  e.FileName.Assign("CALC.EXE");
  e.Parameters.Assign("/Q");
  kvy::CurrentPage = 3;
  kvy::LaunchRequested = 1;
  kvy::LaunchIndex = 4;

  EXPECT_EQ(ExitCodeOf([] { kvy::EndMenuRun(); }), 0);
  // The drive is taken from the directory and gets its own line, because cd alone does not change
  // the drive in DOS. File name and parameters are joined by one space.
  EXPECT_EQ(ReadHostFile(Script()), "C:\r\ncd C:\\WORK\\CALC\r\nCALC.EXE /Q\r\n");
  EXPECT_EQ(ReadHostFile(dir.path() / "kvy20.cfg"), std::string("\x03\0\0\0", 4));
  const std::string out = Lines(console->output);
  EXPECT_EQ(out.substr(std::min(out.find("Launching"), out.size())),
            "Launching Program >>>\nBrace yourself...\n");
}

TEST_F(RunFlowTest, LaunchBannerIsWhiteOnBlueWithBlinkingArrows) {
  // On a terminal the colour changes appear in the output as escape sequences, so the banner text
  // and its arrows no longer stand side by side.
  console->terminal = true;
  kvy::PageBuffer.Entries[0].FileName.Assign("A.EXE");
  kvy::LaunchRequested = 1;
  EXPECT_EQ(ExitCodeOf([] { kvy::LaunchEnding(); }), 0);
  const std::string& out = console->output;
  const std::size_t clear = out.find(pc::AnsiColours(15, 0) + "\x1b[2J");
  // 143 is 15 + 128, the same bright white with the blink bit set.
  const std::size_t banner =
      out.find(pc::AnsiColours(15, 1) + "Launching Program " + pc::AnsiColours(143, 1) + ">>>");
  const std::size_t brace = out.find(pc::AnsiColours(7, 0) + "Brace yourself...");
  EXPECT_NE(clear, std::string::npos);
  EXPECT_NE(banner, std::string::npos);
  EXPECT_NE(brace, std::string::npos);
  EXPECT_LT(clear, banner);
  EXPECT_LT(banner, brace);
}

TEST_F(RunFlowTest, ExitEndingWaitsForAKeyAndWritesNoScript) {
  // EndMenuRun is called directly here, without the start that deletes the stale script, so the
  // fixture's copy has to go first or the check below would find it.
  fs::remove(Script());
  auto io = std::make_unique<LateKeyConsole>();
  // Ownership moves away in the next line. The raw pointer serves to inspect the console
  // afterwards and is good only while that console stays in use.
  LateKeyConsole* late = io.get();
  pc::UseConsoleIo(std::move(io));
  kvy::CurrentPage = 12;
  kvy::LaunchRequested = 0;
  kvy::LaunchIndex = 7;  // not looked at without a launch

  EXPECT_EQ(ExitCodeOf([] { kvy::EndMenuRun(); }), 0);
  EXPECT_TRUE(late->given);
  EXPECT_FALSE(fs::exists(Script()));
  EXPECT_EQ(ReadHostFile(dir.path() / "kvy20.cfg"), std::string("\x0c\0\0\0", 4));
  const std::string out = Lines(late->output);
  EXPECT_EQ(out.substr(std::min(out.find("[ Exiting"), out.size())),
            "[ Exiting KVY v2.21, type KVY to return ]\npress any key...\n");
}

}  // namespace
}  // namespace kvytest
