// Whole menu runs on the headless device: from the start of the program to
// its exit code, through the main screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "menu/main_screen.h"
#include "menu_support.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "run/program_state.h"
#include "run/run_flow.h"

namespace kvytest {
namespace {

namespace fs = std::filesystem;

std::string WithoutCr(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

class MenuRunTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    pc::CloseGraph();  // the run switches graphics on itself
    static char name[] = "kvy20";
    static char marker[] = "KlonvyStart";
    static char* argv[] = {name, marker, nullptr};
    pc::SetCommandLine(2, argv);
  }
  // A new start of the program: its static state as at process start.
  int Start() {
    kvy::ResetProgramState();
    late = nullptr;
    auto io = std::make_unique<LateKeyConsole>();
    late = io.get();
    pc::UseConsoleIo(std::move(io));
    return ExitCodeOf([] { kvy::RunProgram(); });
  }
  fs::path Script() const { return dir.path() / "kvy20run.bat"; }

  LateKeyConsole* late = nullptr;
};

TEST_F(MenuRunTest, LaunchingRunWritesTheScriptAndBracesTheUser) {
  Bytes data = EmptyData();
  PutEntry(data, 0, 4, "Calc", "C:\\TOOLS", "CALC.EXE", "/q");
  WriteData(data);
  Click(PageButton(4));
  EXPECT_EQ(Start(), 0);
  const Bytes script = ReadFileBytes(Script());
  EXPECT_EQ(std::string(script.begin(), script.end()), "C:\r\ncd C:\\TOOLS\r\nCALC.EXE /q\r\n");
  const std::string out = WithoutCr(late->output);
  EXPECT_NE(out.find("Launching Program >>>\nBrace yourself...\n"), std::string::npos) << out;
  EXPECT_FALSE(device.ScreenOpen());
}

TEST_F(MenuRunTest, ExitRunSaysGoodbyeWaitsForAKeyAndTheNextStartShowsTheSamePage) {
  Bytes data = EmptyData();
  PutEntry(data, 2, 7, "Notes", "C:\\NOTES", "EDIT.COM");
  WriteData(data);
  Click(kPageUp);
  Click(kPageUp);
  ThenExit();
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(late->given);
  EXPECT_FALSE(fs::exists(Script()));
  const std::string out = WithoutCr(late->output);
  EXPECT_NE(out.find("[ Exiting KVY v2.21, type KVY to return ]\npress any key...\n"),
            std::string::npos)
      << out;

  // The next start opens on page 3 and launches its button.
  Click(PageButton(7));
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(kvy::PageLabel.Caption.View(), "Page: 3 ");
  EXPECT_EQ(kvy::LaunchIndex, 7);
  EXPECT_TRUE(fs::exists(Script()));
}

}  // namespace
}  // namespace kvytest
