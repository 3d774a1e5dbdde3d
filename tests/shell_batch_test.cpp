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

// One row of the table. Every row runs twice, over the fake drives and over the DOS layer, so its
// expectations must hold for both. File names are relative to the fixture's root: "c/" and "d/"
// are the two drives, "path/" the folder on the host's PATH. The files are made in the order
// listed.
struct BatchCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>>
      files;               // "c/A.BAT" -> bytes; "#!" marks a program
  const char* command;     // typed at the prompt, C:\ current
  // Compared byte for byte. The interpreter ends its own lines with \n alone, while text shown by
  // `type` keeps the \r\n of its file.
  std::string output;      // everything the interpreter wrote
  const char* where = "";  // "C:\X D:\Y" afterwards, current drive first; empty: not checked
  // Unlike `where`, this is compared in every case: left empty, it demands that no program was
  // started.
  const char* runs = "";   // "NAME args @folder;" for each program run, with
                           // "(dos C:\X.COM)" after a DOS program's name and
                           // " [KVYTEST=...]" / " {KVYTEST=...}" when that
                           // variable is in its environment / its `set` list
};

// GoogleTest finds this through the namespace of BatchCase and prints the case's name when a test
// fails, instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const BatchCase& c) {
  return os << c.name;
}

// The host's PATH is the folder "path" of the fixture while a case runs.
class BatchTable : public ::testing::TestWithParam<BatchCase> {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    if (path != nullptr) old_path_ = path;
    // Gives "<root>/nowhere:<root>/path". The fixture never makes the first folder, so a lookup
    // has to get past a missing entry to reach the second.
    setenv("PATH", (root / "nowhere:").string().append((root / "path").string()).c_str(), 1);
    // Saved before a test moves the process, as OverTheDosLayer does, so that TearDown can go
    // back.
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::create_directories(root / "c");
    std::filesystem::create_directories(root / "d");
  }
  void TearDown() override {
    if (old_path_) setenv("PATH", old_path_->c_str(), 1);
    // The current folder belongs to the process, so without this the tests that follow would start
    // in this case's drive C. TearDown runs before the members are destroyed, so the process has
    // left the temporary folder by the time `dir` goes.
    std::filesystem::current_path(old_cwd_);
    // Later tests in the same process must not meet the drives and folders that this case left in
    // the DOS layer.
    pc::internal::ResetDos();
  }
  TempDir dir;
  // Must stay declared after `dir`: members are initialised in the order of declaration, and
  // canonical() throws when the folder does not exist.
  std::filesystem::path root = std::filesystem::canonical(dir.path());

 private:
  // Empty when PATH was not set at all, which differs from a PATH set to an empty string.
  std::optional<std::string> old_path_;
  std::filesystem::path old_cwd_;
};

// Builds the text that `where` is compared with: the current drive's folder, then the other one's.
// With D: current in \GAMES and C: at its root it gives "D:\GAMES C:\".
std::string Folders(kvydos::Drives& drives) {
  char current = drives.CurrentDrive();
  auto rooted = [&](char d) {
    std::string dir = drives.CurrentDir(d);
    // A root comes as the bare "C:", two characters long, and gets its backslash here; a deeper
    // folder such as "C:\KVY" stays as it is.
    return dir.size() == 2 ? dir + "\\" : dir;
  };
  std::string out = rooted(current);
  for (char d : {'C', 'D'}) {
    if (d != current) out += " " + rooted(d);
  }
  return out;
}

// Lays out the case's files, gives its command to a new interpreter and compares three things: the
// text written, the folders afterwards and the programs started. Taking the drives as a parameter
// is what lets both tests below share it.
void RunCase(const BatchCase& c, const std::filesystem::path& root, kvydos::Drives& drives) {
  for (const auto& [file, bytes] : c.files) {
    if (bytes.starts_with("#!")) {
      WriteScript(root / file, "");
    } else if (bytes == "/") {
      std::filesystem::create_directories(root / file);
    } else {
      // Written exactly as given, so control bytes and a missing line end reach the interpreter.
      // Empty contents make an empty file, which the lookup case needs for W.COM.
      WriteFile(root / file, bytes);
    }
  }
  FakeRunner runner;
  std::ostringstream out;
  FakeHost host;
  // A fixed list instead of the real environment, so that the output of `set` can be written down
  // exactly. PATH has the same two folders as the fixture gives the process.
  host.environment = {"PATH=" + (root / "nowhere").string() + ":" + (root / "path").string(),
                      "HOME=/home/kvy"};
  kvydos::Interpreter shell(drives, runner, out, host);
  shell.RunLine(c.command);

  EXPECT_EQ(out.str(), c.output);
  if (*c.where != '\0') {
    EXPECT_EQ(Folders(drives), c.where);
  }
  // All runs are joined into one string, so a missing, extra or reordered run fails as surely as a
  // wrong argument. Running TPROG twice from D:\GAMES, first with "a  b", gives "TPROG a b
  // @d/GAMES;TPROG @d/GAMES;".
  std::string runs;
  for (const RecordedRun& r : runner.runs) {
    runs += r.program;
    if (r.kind == kvydos::ProgramKind::kDos) runs += "(dos " + r.dos_path + ")";
    for (const std::string& a : r.args) runs += " " + a;
    // Taken relative to the root, because the temporary folder's own path is not known when the
    // table is written.
    runs += " @" + std::filesystem::relative(r.folder, root).string();
    // Only KVYTEST is picked out. The other entries, such as PATH with its temporary folders,
    // could not be written into the table. The program's environment and its `set` list are marked
    // differently, so a variable that reaches just one of them shows.
    for (const std::string& e : r.environment) {
      if (e.starts_with("KVYTEST=")) runs += " [" + e + "]";
    }
    for (const std::string& e : r.dos_set) {
      if (e.starts_with("KVYTEST=")) runs += " {" + e + "}";
    }
    runs += ";";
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
  // Everything the DOS layer is to start from is put in place before ResetDos, and the drives are
  // made after it. The process stands in the folder mapped as C, since the cases expect to begin
  // at C:\.
  setenv("KVY_DRIVES", ("C=" + (root / "c").string() + ";D=" + (root / "d").string()).c_str(), 1);
  unsetenv("KVY_CWD");
  std::filesystem::current_path(root / "c");
  pc::internal::ResetDos();
  kvydos::DosDrives drives;
  RunCase(GetParam(), root, drives);
}

constexpr char kBinaryBytes[] = "@echo off\r\n\x01\xff\x7f garbage\r\necho a\0b\r\necho end";
// The length is passed because the text holds a NUL byte: made from the pointer alone, the string
// would end after "echo a". The subtraction leaves out the literal's closing NUL. Must stay above
// kCases, which copies it while the file's globals are initialised in order.
const std::string kBinary(kBinaryBytes, sizeof kBinaryBytes - 1);

// A Windows program: an MZ header whose new-header offset (0x3C) points to
// "PE".
std::string WindowsProgram() {
  std::string bytes(0x48, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x18] = 0x40;
  // The offset is stored low byte first and the bytes after it are zero, so it reads as 0x40,
  // where "PE" is written below. The 0x48 bytes leave room for it.
  bytes[0x3C] = 0x40;
  bytes[0x40] = 'P';
  bytes[0x41] = 'E';
  return bytes;
}

// A row may stop early, which leaves `where` unchecked and `runs` empty. The first row shows how
// to read the folders: `cd D:\GAMES` changes only the folder kept for D, so the next `cd` still
// prints C:\KVY; after `D:` it prints D:\GAMES, and after `C:` again C:\KVY. In the lookup row the
// file X wins over X.EXE, and Y.EXE over Y.BAT, while Z is no program and so gives way to Z.BAT.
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
      {"c/W.COM", ""},  // empty: no program of any kind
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
    {"SetListsSetsAndRemovesWithBlanksKept",
     {{"c/T.BAT",
       "@echo off\r\nset PATH=\r\nset lang=C\r\nset A = b \r\nset\r\n"
       "echo [%LANG%][%A %][%A%][%lang%]\r\nset lang=\r\nset HOME=/other\r\nset\r\n"
       "set novalue\r\nset =x\r\n"}},
     "T",
     "HOME=/home/kvy\nLANG=C\nA = b \n[C][ b ][][C]\nA = b \nHOME=/other\n"
     "Syntax error\nSyntax error\n"},
    {"PercentForms",
     {{"c/T.BAT", "@echo off\r\necho 100%% [%1%2] [%NOSUCH%] x%y 9%\r\necho end 5%\r\n"}},
     "T one two",
     "100% [onetwo] [] x\nend 5\n"},
    {"ShiftPastTheLastArgument",
     {{"c/SH.BAT",
       "@echo off\r\necho %0 %1 %2\r\nshift\r\necho %0 %1 %2\r\nshift\r\nshift\r\n"
       "echo [%0][%1]\r\nshift\r\necho [%0]\r\n"}},
     "Sh a b",
     "Sh a b\na b \n[][]\n[]\n"},
    {"ForOverWildcardsInDosOrderAndOverText",
     {{"c/B.TXT", "b"},
      {"c/A.TXT", "a"},
      {"c/X.DAT", "x"},
      {"c/DIR.TXT", "/"},
      {"c/SUB/C.TXT", "c"},
      {"c/T.BAT",
       "@echo off\r\nfor %%f in (*.txt) do echo %%f\r\n"
       "for %%f in (sub\\*.txt none*.q) do echo got %%f\r\n"
       "for %%x in (one,two  three) do echo %%x\r\nfor %%x in (a) echo x\r\n"
       "for %%x in (1) do for %%y in (2) do echo %%y\r\n"}},
     "T",
     "A.TXT\nB.TXT\ngot sub\\C.TXT\none\ntwo\nthree\nSyntax error\nFOR cannot be nested\n"},
    {"ForAtThePromptShowsEachCommand",
     {},
     "for %v in (1 2) do echo %v",
     "\nC:\\>echo 1\n1\n\nC:\\>echo 2\n2\n"},
    {"ForCallsEachBatchInTurn",
     {{"c/T.BAT", "@echo off\r\nfor %%x in (1 2) do call b %%x\r\necho done\r\n"},
      {"c/B.BAT", "echo b%1\r\nfor %%y in (x) do echo inner %%y\r\n"}},
     "T",
     "b1\ninner x\nb2\ninner x\ndone\n"},
    {"ForCallsABatchThatChainsToAnother",
     {{"c/T.BAT", "@echo off\r\nfor %%x in (1 2 3) do call b %%x\r\necho done\r\n"},
      {"c/B.BAT", "@echo off\r\necho b%1\r\nc %1\r\n"},
      {"c/C.BAT", "@echo off\r\necho c%1\r\n"}},
     "T",
     "b1\nc1\nb2\nc2\nb3\nc3\ndone\n"},
    {"PauseTypeAndClsWithoutATerminal",
     {{"c/NOTE.TXT", "line one\r\nline two\r\n\x1ahidden"},
      {"c/T.BAT",
       "@echo off\r\npause\r\ntype note.txt\r\ntype nosuch.txt\r\ntype\r\ncls\r\n"
       "echo end\r\nexit\r\necho never\r\n"}},
     "T",
     "Press any key to continue . . .\nline one\r\nline two\r\nFile not found - nosuch.txt\n"
     "Required parameter missing\nend\n"},
    {"VariablesReachHostProgramsUntilRemoved",
     {{"c/TPROG", "#!"},
      {"c/T.BAT", "@echo off\r\nset KVYTEST=one two\r\ntprog\r\nset KVYTEST=\r\ntprog\r\n"}},
     "T",
     "",
     "",
     "TPROG @c [KVYTEST=one two] {KVYTEST=one two};TPROG @c;"},
    {"DosAndWindowsProgramsAreToldApart",
     {{"c/GAME.COM", "\xb4\x4c\xcd\x21"},
      {"c/WIN.EXE", WindowsProgram()},
      {"c/T.BAT",
       "@echo off\r\nset KVYTEST=x\r\ngame /q\r\nif not errorlevel 1 echo level zero\r\n"
       "win\r\nif errorlevel 1 echo level one\r\n"}},
     "T",
     "level zero\nThis program cannot be run in DOS mode.\nlevel one\n",
     "",
     "GAME.COM(dos C:\\GAME.COM) /q @c [KVYTEST=x] {KVYTEST=x};"},
};

// Each row's name becomes part of a test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shell, BatchTable, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kvytest
