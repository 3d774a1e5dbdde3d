// The launch script kvy20run.bat, byte for byte.
#include "run/launch_script.h"

#include <gtest/gtest.h>

#include <ostream>

#include "menu/main_loop.h"
#include "store/store.h"
#include "store_files.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

// One row of the table: the three texts put into a button entry and the exact bytes the script
// must then hold, line ends included.
struct ScriptCase {
  const char* directory;
  const char* file_name;
  const char* parameters;
  const char* script;  // the whole file
};
// Lets a failed case print its inputs; the expected script is left out, since the failed
// comparison prints it anyway.
std::ostream& operator<<(std::ostream& os, const ScriptCase& c) {
  return os << "dir '" << c.directory << "' file '" << c.file_name << "' params '" << c.parameters
            << "'";
}

class LaunchScriptTest : public MachineTest, public testing::WithParamInterface<ScriptCase> {};

TEST_P(LaunchScriptTest, WritesTheThreeLinesOfTheChosenEntry) {
  const ScriptCase& c = GetParam();
  kvy::PageBuffer = MakePage(0);  // neighbours full, so a wrong index shows
  kvy::ButtonEntry& e = kvy::PageBuffer.Entries[13];
  e.Directory.Assign(c.directory);
  e.FileName.Assign(c.file_name);
  e.Parameters.Assign(c.parameters);
  // Must match the index of the entry filled above, because the writer is given no argument and
  // finds the entry through this global.
  kvy::LaunchIndex = 13;
  // A longer script from an earlier run is replaced, not appended to.
  WriteHostFile(dir.path() / "kvy20run.bat", std::string(500, 'x'));

  kvy::WriteLaunchScript();
  EXPECT_EQ(ReadHostFile(dir.path() / "kvy20run.bat"), c.script);
}

// Line one is the first two characters of the directory, or fewer if it is shorter. Line two gains
// a backslash when the directory has under three characters, so "D:" gives "cd D:\" while "C:\"
// stays as it is. The blank after the file name is written even without parameters, so "\r\n" as
// parameters ends the line in three blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchScriptTest,
    testing::Values(ScriptCase{"C:\\WORK\\CALC", "CALC.EXE", "/Q",
                               "C:\r\ncd C:\\WORK\\CALC\r\nCALC.EXE /Q\r\n"},
                    ScriptCase{"D:", "START.BAT", "", "D:\r\ncd D:\\\r\nSTART.BAT \r\n"},
                    ScriptCase{"C:\\", "RUN.COM", "X Y", "C:\r\ncd C:\\\r\nRUN.COM X Y\r\n"},
                    ScriptCase{"", "A.EXE", "", "\r\ncd \\\r\nA.EXE \r\n"},
                    ScriptCase{"D", "B.EXE", "", "D\r\ncd D\\\r\nB.EXE \r\n"},
                    ScriptCase{"e:\\games\\doom", "doom.exe", "-warp 1 1",
                               "e:\r\ncd e:\\games\\doom\r\ndoom.exe -warp 1 1\r\n"},
                    // Control characters inside a field become blanks.
                    ScriptCase{"C:\\A\rB", "X\nY.EXE", "a\tb\x1f",
                               "C:\r\ncd C:\\A B\r\nX Y.EXE a b \r\n"},
                    ScriptCase{"\x1a:", "Z.EXE", "\r\n", " :\r\ncd  :\\\r\nZ.EXE   \r\n"}));

// The length bytes claim 255, 200 and 128 characters, but the arrays hold 67, 12 and 127, so each
// line must stop at the array's end.
TEST(LaunchScriptLineTest, LengthBytesAboveCapacityUseOnlyTheFields) {
  kvy::ButtonEntry e;
  e.Directory.chars.fill('D');
  e.FileName.chars.fill('F');
  e.Parameters.chars.fill('P');
  e.Directory.length = 255;
  e.FileName.length = 200;
  e.Parameters.length = 128;
  EXPECT_EQ(kvy::LaunchScriptLine(e, 1).View(), "DD");
  EXPECT_EQ(kvy::LaunchScriptLine(e, 2).View(), "cd " + std::string(67, 'D'));
  EXPECT_EQ(kvy::LaunchScriptLine(e, 3).View(), std::string(12, 'F') + " " + std::string(127, 'P'));
}

}  // namespace
}  // namespace kvytest
