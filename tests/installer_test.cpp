// The installer's dialogue and the wrapper batch file KVY.BAT.
#include "run/installer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "platform/dos.h"
#include "store_files.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

namespace fs = std::filesystem;

// The console transcript from the installer's title on, with CR LF as LF.
std::string Transcript(const std::string& output) {
  // Without the title, find gives npos, and substr would throw for a start past the end; the
  // smaller of the two makes the result empty instead.
  std::string text = output.substr(std::min(output.find("Klonvy"), output.size()));
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Just a CR directly before LF is dropped. A lone CR stays in the text and would fail the
    // comparison.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Takes the drive as a bare letter and the folder with its drive, as in "C" and "C:\KVY". Both are
// written twice: before kvy20 starts, and again after kvy20run.bat, which may have changed the
// current drive or folder before the loop goes back to Start.
std::string WrapperFor(const std::string& drive, const std::string& dir) {
  return "echo off\r\n"
         "REM     This is the file to start kvy20.exe do not modify this\r\n"
         "REM     file or the program may not run properly!\r\n"
         ":Start\r\n" +
         drive + ":\r\ncd " + dir +
         "\r\n"
         "kvy20 KlonvyStart\r\n"
         "if not exist kvy20run.bat goto End\r\n"
         "if exist kvy20run.bat call kvy20run\r\n" +
         drive + ":\r\ncd " + dir +
         "\r\n"
         "if exist kvy20run.bat goto Start\r\n"
         ":End\r\n"
         "echo on\r\n";
}

class InstallerTest : public MachineTest {
 protected:
  // The folder has to exist, as the installer writes KVY.BAT into it. The test's folder stands for
  // drive C:, so this host path is seen as C:\KVY.
  void SetUp() override {
    MachineTest::SetUp();
    fs::create_directory(dir.path() / "KVY");
    pc::SetProgramHostPath(dir.path() / "KVY" / "kvy20");
  }
  // The path override outlives a single test, so it is taken back here; otherwise a later test in
  // the same process would install for the wrong folder.
  void TearDown() override {
    kvy::SetProgramPathForTests(std::nullopt);
    MachineTest::TearDown();
  }
  fs::path Wrapper() const { return dir.path() / "KVY" / "KVY.BAT"; }
};

TEST_F(InstallerTest, YesWritesTheWrapperAndTellsWhereItIs) {
  // An earlier, longer KVY.BAT is rewritten completely.
  WriteHostFile(Wrapper(), std::string(2000, 'x'));
  console->input = "y";
  EXPECT_EQ(ExitCodeOf([] { kvy::RunInstaller(); }), -1);  // returns; the caller exits
  EXPECT_EQ(ReadHostFile(Wrapper()), WrapperFor("C", "C:\\KVY"));
  EXPECT_EQ(Transcript(console->output),
            "Klonvy v2.21 Installation\n"
            "\n"
            "This sets up the batch file called KVY.BAT and you need to run\n"
            "KVY from this file from now on.\n"
            "\n"
            "Current directory is C:\\KVY\n"
            "Continue[y/n]\n"
            "\n"
            "Creating KVY.BAT...\n"
            "\n"
            "Don't forget to put C:\\KVY in you PATH statement...\n");
}

TEST_F(InstallerTest, ProgramInARootWritesTheWrapperThere) {
  // Replaces the path from SetUp, so the program now sits directly in the folder that is the root
  // of C:.
  pc::SetProgramHostPath(dir.path() / "kvy20");
  console->input = "Y";
  EXPECT_EQ(ExitCodeOf([] { kvy::RunInstaller(); }), -1);
  // The folder lines name the root ("cd C:" alone would change nothing).
  EXPECT_EQ(ReadHostFile(dir.path() / "KVY.BAT"), WrapperFor("C", "C:\\"));
  // The messages name the root as "C:" without a backslash, unlike the batch file.
  const std::string t = Transcript(console->output);
  EXPECT_NE(t.find("Current directory is C:\n"), std::string::npos);
  EXPECT_NE(t.find("Don't forget to put C: in you PATH"), std::string::npos);
}

struct AnswerCase {
  const char* name;
  // A std::string and not a char pointer, because extended keys begin with a NUL byte.
  std::string keys;
  int exit_code;  // -1: installed and returned
};
// Prints the name and not the keys, which may be control characters.
std::ostream& operator<<(std::ostream& os, const AnswerCase& c) {
  return os << c.name;
}

class AnswerTest : public InstallerTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, OnlyYOrNAnswerAndOnlyYWrites) {
  const AnswerCase& c = GetParam();
  console->input = c.keys;
  EXPECT_EQ(ExitCodeOf([] { kvy::RunInstaller(); }), c.exit_code);
  // The folder starts without a KVY.BAT, so finding one means that this run wrote it.
  EXPECT_EQ(fs::exists(Wrapper()), c.exit_code == -1);
  // The keys themselves are never shown.
  const std::string t = Transcript(console->output);
  const std::size_t ask = t.find("Continue[y/n]");
  ASSERT_NE(ask, std::string::npos);
  // 13 is the length of "Continue[y/n]". The rest starts right behind the prompt, where an echoed
  // key would appear.
  const std::string after = t.substr(ask + 13);
  if (c.exit_code == 1) {
    // A refusal ends the line and prints nothing more.
    EXPECT_EQ(after, "\n");
  } else if (c.exit_code == -1) {
    // The line end, the blank line and the C of "Creating KVY.BAT...".
    EXPECT_EQ(after.substr(0, 3), "\n\nC");
  }
}

// Strings with a NUL carry their length, or they would end at once. In F1_then_n the second byte
// is a semicolon, which is no answer, so the n after it decides. In "ny" the n already ends the
// program and the y is not reached.
INSTANTIATE_TEST_SUITE_P(Keys, AnswerTest,
                         testing::Values(AnswerCase{"y", "y", -1}, AnswerCase{"Y", "Y", -1},
                                         AnswerCase{"n", "n", 1}, AnswerCase{"N", "N", 1},
                                         AnswerCase{"others_then_y", "q1 \r\x1bZy", -1},
                                         AnswerCase{"others_then_n", "xX?n", 1},
                                         // An extended key counts by its second byte.
                                         AnswerCase{"extended_y", std::string("\0y", 2), -1},
                                         AnswerCase{"extended_N", std::string("\0N", 2), 1},
                                         AnswerCase{"F1_then_n", std::string("\0;n", 3), 1},
                                         AnswerCase{"only_y_after_n_counts", "ny", 1},
                                         // No answer before the input ends: ended as a break.
                                         AnswerCase{"end_of_input", "abc", 255}),
                         [](const auto& p) { return std::string(p.param.name); });

// The cut is made on the text alone, so D:\A\B need not exist. A program in the root gives "C:"
// with no backslash, and an empty path gives an empty folder and drive.
TEST_F(InstallerTest, ProgramDirIsThePathCutAtItsLastBackslash) {
  struct Case {
    const char* path;
    const char* dir;
    const char* drive;
  };
  // Sets the current folder of C:, which the two rows without a backslash must report.
  ASSERT_EQ(pc::ChangeDir("C:\\KVY"), pc::DosError::kOk);
  for (const Case c :
       {Case{"C:\\KVY\\KVY20", "C:\\KVY", "C"}, Case{"D:\\A\\B\\C.EXE", "D:\\A\\B", "D"},
        Case{"C:\\KVY20.EXE", "C:", "C"}, Case{"", "", ""},
        // No backslash: the current folder of the drive named.
        Case{"KVY20.EXE", "C:\\KVY", "C"}, Case{"c:KVY20", "C:\\KVY", "C"}}) {
    SCOPED_TRACE(c.path);
    // The path has to be set before FindProgramDir, which fills ProgramDir and ProgramDrive from
    // it.
    kvy::SetProgramPathForTests(c.path);
    kvy::FindProgramDir();
    EXPECT_EQ(kvy::ProgramDir.View(), c.dir);
    EXPECT_EQ(kvy::ProgramDrive.View(), c.drive);
  }
}

// The answer must be y, since a refusal would end the program before the missing folder matters.
// The exit code equals the number in the runtime error message.
TEST_F(InstallerTest, MissingFolderStopsWithTheRuntimeError) {
  kvy::SetProgramPathForTests("C:\\NOWHERE\\KVY20");  // a folder that is not there
  console->input = "y";
  const int code = ExitCodeOf([] { kvy::RunInstaller(); });
  EXPECT_EQ(code, 3);
  // Stops at "at " so that the test does not depend on the address printed after it.
  EXPECT_NE(console->output.find("Runtime error 003 at "), std::string::npos);
}

}  // namespace
}  // namespace kvytest
