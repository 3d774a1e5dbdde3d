// Batch files run by the interpreter over fake drives and a recording
// runner: output, current drives and folders, and what was started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/internal.h"
#include "shell/host.h"
#include "shell/interpreter.h"
#include "shell_fakes.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

using namespace std::string_literals;

struct BatchCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>>
      files;               // "c/A.BAT" -> bytes; "#!" marks a program
  const char* command;     // typed at the prompt, C:\ current
  std::string output;      // everything the interpreter wrote
  const char* where = "";  // "C:\X D:\Y" afterwards, current drive first; empty: not checked
  const char* runs = "";   // "NAME args @folder;" for each program run
};

std::ostream& operator<<(std::ostream& os, const BatchCase& c) {
  return os << c.name;
}

// The host's PATH is the folder "path" of the fixture while a case runs.
class BatchTable : public ::testing::TestWithParam<BatchCase> {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    if (path != nullptr) old_path_ = path;
    setenv("PATH", (root / "nowhere:").string().append((root / "path").string()).c_str(), 1);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::create_directories(root / "c");
    std::filesystem::create_directories(root / "d");
  }
  void TearDown() override {
    if (old_path_) setenv("PATH", old_path_->c_str(), 1);
    std::filesystem::current_path(old_cwd_);
    pc::internal::ResetDos();
  }
  TempDir dir;
  std::filesystem::path root = std::filesystem::canonical(dir.path());

 private:
  std::optional<std::string> old_path_;
  std::filesystem::path old_cwd_;
};

std::string Folders(kvydos::Drives& drives) {
  char current = drives.CurrentDrive();
  auto rooted = [&](char d) {
    std::string dir = drives.CurrentDir(d);
    return dir.size() == 2 ? dir + "\\" : dir;
  };
  std::string out = rooted(current);
  for (char d : {'C', 'D'}) {
    if (d != current) out += " " + rooted(d);
  }
  return out;
}

void RunCase(const BatchCase& c, const std::filesystem::path& root, kvydos::Drives& drives) {
  for (const auto& [file, bytes] : c.files) {
    if (bytes.starts_with("#!")) {
      WriteScript(root / file, "");
    } else if (bytes == "/") {
      std::filesystem::create_directories(root / file);
    } else {
      WriteFile(root / file, bytes);
    }
  }
  FakeRunner runner;
  std::ostringstream out;
  kvydos::Interpreter shell(drives, runner, out);
  shell.RunLine(c.command);

  EXPECT_EQ(out.str(), c.output);
  if (*c.where != '\0') {
    EXPECT_EQ(Folders(drives), c.where);
  }
  std::string runs;
  for (const RecordedRun& r : runner.runs) {
    runs += r.program;
    for (const std::string& a : r.args) runs += " " + a;
    runs += " @" + std::filesystem::relative(r.folder, root).string() + ";";
  }
  EXPECT_EQ(runs, c.runs);
}

TEST_P(BatchTable, OverFakeDrives) {
  FakeDrives drives;
  drives.Map('C', root / "c");
  drives.Map('D', root / "d");
  RunCase(GetParam(), root, drives);
}

// The same cases over the DOS layer's drives, mapped with KVY_DRIVES.
TEST_P(BatchTable, OverTheDosLayer) {
  setenv("KVY_DRIVES", ("C=" + (root / "c").string() + ";D=" + (root / "d").string()).c_str(), 1);
  unsetenv("KVY_CWD");
  std::filesystem::current_path(root / "c");
  pc::internal::ResetDos();
  kvydos::DosDrives drives;
  RunCase(GetParam(), root, drives);
}

constexpr char kBinaryBytes[] = "@echo off\r\n\x01\xff\x7f garbage\r\necho a\0b\r\necho end";
const std::string kBinary(kBinaryBytes, sizeof kBinaryBytes - 1);

const BatchCase kCases[] = {
    {"DriveChangesKeepEachDrivesFolder",
     {{"d/GAMES/X", "/"},
      {"c/KVY", "/"},
      {"c/T.BAT", "@echo off\r\ncd KVY\r\ncd D:\\GAMES\r\ncd\r\nD:\r\ncd\r\nC:\r\ncd\r\n"}},
     "T",
     "C:\\KVY\nD:\\GAMES\nC:\\KVY\n",
     "C:\\KVY D:\\GAMES"},
    {"CdToARootAsDriveBackslashAndAsDriveAlone",
     {{"d/GAMES", "/"},
      {"c/T.BAT", "@echo off\r\ncd D:\\GAMES\r\ncd D:\r\ncd D:\\\r\ncd D:\r\ncd d:games\r\n"}},
     "T",
     "D:\\GAMES\nD:\\\n",
     "C:\\ D:\\GAMES"},
    {"CdForms",
     {{"c/A/B", "/"}, {"c/T.BAT", "@echo off\ncd a\\b\ncd ..\ncd\ncd\\\ncd\ncd.\\A\ncd\n"}},
     "T",
     "C:\\A\nC:\\\nC:\\A\n",
     "C:\\A D:\\"},
    {"CallReturnsToTheNextLine",
     {{"c/A.BAT", "@echo off\r\ncall b one two\r\necho back in %0\r\n"},
      {"c/B.BAT", "echo in %0 with %1 %2 %3.\r\n"}},
     "A",
     "in b with one two .\nback in A\n"},
    {"BatchWithoutCallReplacesTheRunningOne",
     {{"c/OUTER.BAT", "@echo off\r\ncall a\r\necho outer again\r\n"},
      {"c/A.BAT", "b.bat\r\necho never\r\n"},
      {"c/B.BAT", "echo in b\r\n"}},
     "OUTER",
     "in b\nouter again\n"},
    {"IfExistWithFilesPresentAndAbsent",
     {{"c/HERE.TXT", "x"},
      {"c/SUB", "/"},
      {"c/T.BAT",
       "@echo off\r\nif exist here.txt echo 1\r\nif exist gone.txt echo 2\r\n"
       "if not exist here.txt echo 3\r\nif not exist gone.txt echo 4\r\n"
       "if exist sub echo 5\r\nif exist c:\\here.txt if not exist x echo 6\r\n"
       "if a==a echo 7\r\nif not a==b echo 8\r\nif exist\r\n"}},
     "T",
     "1\n4\n6\n7\n8\nSyntax error\n"},
    {"GotoForwardAndBackward",
     {{"c/T.BAT",
       "@echo off\r\ngoto fwd\r\necho skipped\r\n:back\r\necho at back\r\ngoto :END\r\n"
       ":FWD   \r\necho at fwd\r\ngoto Back\r\n:end\r\necho done\r\n"}},
     "T",
     "at fwd\nat back\ndone\n"},
    {"EchoOnShowsEachLineAfterThePrompt",
     {{"c/KVY", "/"},
      {"c/T.BAT",
       "echo hi\r\n@echo hidden\r\n\r\n:label\r\ncd kvy\r\necho off\r\necho quiet\r\necho\r\n"
       "echo on\r\n  rem shown\r\necho.\r\necho\r\n"}},
     "T",
     "\nC:\\>echo hi\nhi\nhidden\n\nC:\\>cd kvy\n\nC:\\KVY>echo off\nquiet\nECHO is off\n"
     "\nC:\\KVY>rem shown\n\nC:\\KVY>echo.\n\n\nC:\\KVY>echo\nECHO is on\n"},
    {"ErrorsAreWordedAsDosAndTheBatchGoesOn",
     {{"c/T.BAT",
       "@echo off\r\nnosuch\r\nQ:\r\n1:\r\ncd \\nope\r\ncd q:\\x\r\ncd q:\r\necho still here\r\n"
       "goto nowhere\r\necho never\r\n"}},
     "T",
     "Bad command or file name\nInvalid drive specification\nBad command or file name\n"
     "Invalid directory\nInvalid drive specification\nInvalid drive specification\n"
     "still here\nLabel not found\n"},
    {"LabelNotFoundEndsOnlyTheCalledBatch",
     {{"c/A.BAT", "@echo off\r\ncall b\r\necho back\r\n"}, {"c/B.BAT", "goto x\r\necho never\r\n"}},
     "A",
     "Label not found\nback\n"},
    {"ProgramRunsWithItsTailInTheCurrentFolder",
     {{"d/GAMES/TPROG", "#!"},
      {"c/T.BAT", "@echo off\r\ncd D:\\GAMES\r\nD:\r\nTPROG a  b \r\ntprog\r\n"}},
     "T",
     "",
     "D:\\GAMES C:\\",
     "TPROG a b @d/GAMES;TPROG @d/GAMES;"},
    {"LookupTriesAsGivenThenComExeBat",
     {{"c/X", "#!"},
      {"c/X.EXE", "#!"},
      {"c/Y.EXE", "#!"},
      {"c/Y.BAT", "echo y bat\r\n"},
      {"c/Z", "not a program"},
      {"c/Z.BAT", "echo z bat\r\n"},
      {"c/W.COM", "no #! line"},
      {"c/T.BAT", "@echo off\r\nx\r\ny\r\ncall z\r\nw\r\nw.com\r\n"}},
     "T",
     "z bat\nBad command or file name\nBad command or file name\n",
     "",
     "X @c;Y.EXE @c;"},
    {"HostPathFoldersAreSearchedLast",
     {{"path/KVY.BAT", "@echo kvy from the path\r\n"},
      {"path/tool", "#!"},
      {"c/TOOL.BAT", "@echo tool here\r\n"},
      {"c/T.BAT", "@echo off\r\ncall kvy\r\ncall Kvy.bat\r\ntool x\r\ncd \\\r\n"}},
     "T",
     "kvy from the path\nkvy from the path\ntool here\n"},
    {"HostPathFindsProgramsInAnyCase",
     {{"path/tool", "#!"}, {"c/T.BAT", "@echo off\r\nTOOL x\r\ntool.com\r\n"}},
     "T",
     "Bad command or file name\n",
     "",
     "tool x @c;"},
    {"BinaryLinesNulBytesAndNoLineEnd",
     {{"c/T.BAT", kBinary}},
     "T",
     "Bad command or file name\na\0b\nend\n"s},
    {"CtrlZEndsTheFile",
     {{"c/T.BAT",
       "@echo off\r\necho one\r\n\x1a"
       "echo two\r\n"}},
     "T",
     "one\n"},
    {"CommandLineIsNotABatch", {}, "goto x", "", "C:\\ D:\\"},
};

INSTANTIATE_TEST_SUITE_P(Shell, BatchTable, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kvytest
