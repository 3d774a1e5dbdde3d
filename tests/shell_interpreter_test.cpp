// The interpreter's paths outside the batch-file table: the launch script's
// lines as the launcher writes them, a batch file that disappears, Ctrl-C in
// a goto loop, the prompt, and the parser under random and mutated lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>

#include "platform/internal.h"
#include "shell/batch_file.h"
#include "shell/host.h"
#include "shell/interpreter.h"
#include "shell/line_parser.h"
#include "shell_fakes.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

using namespace std::string_literals;

// Runs command lines through an interpreter with fake drives and a fake runner, so a test can
// check the text, the recorded runs and the interpreter's state. SetUp clears the interrupt flag,
// which outlives a single test, and points PATH into the temporary tree. One interpreter serves
// the whole test, so echo state, folders and exit status carry over from one Run to the next.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "c" / "KVY");
    std::filesystem::create_directories(dir.path() / "d");
    drives.Map('C', dir.path() / "c");
    drives.Map('D', dir.path() / "d");
    kvydos::ClearInterrupt();
    const char* path = std::getenv("PATH");
    if (path != nullptr) old_path_ = path;
    setenv("PATH", (dir.path() / "path").c_str(), 1);
  }
  void TearDown() override {
    if (old_path_) setenv("PATH", old_path_->c_str(), 1);
  }
  std::filesystem::path C(const std::string& rel) { return dir.path() / "c" / rel; }
  std::string Run(std::string_view line) {
    shell.RunLine(line);
    std::string text = out.str();
    out.str("");
    return text;
  }

  TempDir dir;
  // Declared before shell, which is built on drives, runner and out: members are made in this
  // order and destroyed in reverse.
  FakeDrives drives;
  FakeRunner runner;
  std::ostringstream out;
  kvydos::Interpreter shell{drives, runner, out};

 private:
  std::optional<std::string> old_path_;
};

struct LaunchCase {
  const char* name;
  const char* script;   // kvy20run.bat as the launcher writes it
  const char* program;  // where the program lives, from the fixture's root
  const char* args;     // its arguments joined with blanks
  const char* where;    // current drive and folder afterwards
};

std::ostream& operator<<(std::ostream& os, const LaunchCase& c) {
  return os << c.name;
}

class LaunchScript : public ShellTest, public ::testing::WithParamInterface<LaunchCase> {};

// Starts in C:\KVY with echo off, as the wrapper batch does, calls the launch script and checks
// the one program that was started. In the batch case START.BAT takes over from the script and
// starts tprog, with %1 empty because a trailing blank is no argument.
TEST_P(LaunchScript, RunsTheProgramInItsFolder) {
  const LaunchCase& c = GetParam();
  WriteScript(dir.path() / c.program, "");
  WriteFile(C("KVY/kvy20run.bat"), c.script);
  WriteFile(dir.path() / "d/START.BAT", "@echo off\r\ntprog %1\r\n");
  ASSERT_TRUE(drives.ChangeDir("C:\\KVY"));

  EXPECT_EQ(Run("echo off"), "");
  EXPECT_EQ(Run("call kvy20run"), "");
  ASSERT_EQ(runner.runs.size(), 1u);
  const RecordedRun& run = runner.runs[0];
  std::string args;
  for (const std::string& a : run.args) {
    if (!args.empty()) args += ' ';
    args += a;
  }
  EXPECT_EQ(run.folder / run.program, dir.path() / c.program);
  EXPECT_EQ(args, c.args);
  EXPECT_EQ(shell.Prompt(), c.where);
}

const LaunchCase kLaunchCases[] = {
    {"ProgramInASubFolder", "C:\r\ncd C:\\WORK\\CALC\r\nCALC.EXE /Q\r\n", "c/WORK/CALC/CALC.EXE",
     "/Q", "C:\\WORK\\CALC>"},
    {"BatchAtADriveRootWithATrailingBlank", "D:\r\ncd D:\\\r\nSTART.BAT \r\n", "d/tprog", "",
     "D:\\>"},
    {"ProgramAtARoot", "C:\r\ncd C:\\\r\nRUN.COM X Y\r\n", "c/RUN.COM", "X Y", "C:\\>"},
    {"EmptyDirectory", "\r\ncd \\\r\nA.EXE \r\n", "c/A.EXE", "", "C:\\>"},
};

// The case names become part of the test names, so they must be unique and hold just letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Shell, LaunchScript, ::testing::ValuesIn(kLaunchCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ShellTest, BatchFileThatDisappearsIsMissing) {
  WriteScript(C("PROG"), "");
  WriteFile(C("T.BAT"), "@echo off\r\nPROG\r\necho after\r\n");
  runner.on_run = [&](std::size_t) { std::filesystem::remove(C("T.BAT")); };
  EXPECT_EQ(Run("T"), "Batch file missing\n");

  // The next line is read from where the last one ended, so a file rewritten
  // under the running batch is read on from that offset.
  WriteFile(C("U.BAT"), "@echo off\r\nPROG\r\necho old\r\n");
  // Both versions begin with the same 17 bytes, 11 for @echo off and 6 for PROG with their line
  // ends. Reading goes on at offset 17, where the rewritten file has echo new one.
  runner.on_run = [&](std::size_t) {
    WriteFile(C("U.BAT"), "@echo off\r\nPROG\r\necho new one\r\n");
  };
  EXPECT_EQ(Run("U"), "new one\n");
}

TEST_F(ShellTest, CtrlCEndsAGotoLoop) {
  WriteScript(C("PROG"), "");
  WriteFile(C("LOOP.BAT"), "@echo off\r\n:again\r\nPROG\r\ngoto again\r\necho never\r\n");
  // The break arrives during the third pass, so three runs are recorded. The interpreter uses up
  // the pending flag but remembers the break itself, which is why interrupted() is true and
  // InterruptPending() false at the end.
  runner.on_run = [&](std::size_t n) {
    if (n == 3) kvydos::NoteInterrupt();
  };
  EXPECT_EQ(Run("loop"), "^C\n");
  EXPECT_EQ(runner.runs.size(), 3u);
  EXPECT_TRUE(shell.interrupted());
  EXPECT_FALSE(kvydos::InterruptPending());
}

// A break that comes as kvydos starts, before the batch file's first line,
// still ends the batch: nothing clears it on the way in.
TEST_F(ShellTest, CtrlCBeforeTheFirstLineEndsTheBatch) {
  WriteScript(C("PROG"), "");
  WriteFile(C("B.BAT"), "@echo off\r\necho one\r\nPROG\r\n");
  kvydos::NoteInterrupt();
  EXPECT_EQ(Run("b"), "^C\n");
  EXPECT_TRUE(runner.runs.empty());
  EXPECT_FALSE(kvydos::InterruptPending());
}

// The break comes while b runs for the first value. It must end both the called batch and the loop
// around it, with one ^C for the two and no run for 2 or 3.
TEST_F(ShellTest, CtrlCEndsAForLoopThatCallsABatch) {
  WriteScript(C("PROG"), "");
  WriteFile(C("B.BAT"), "@PROG\r\n");
  runner.on_run = [&](std::size_t) { kvydos::NoteInterrupt(); };
  EXPECT_EQ(Run("for %x in (1 2 3) do @call b"), "^C\n");
  EXPECT_EQ(runner.runs.size(), 1u);
}

TEST_F(ShellTest, BatchThatCallsItselfEndsInsteadOfGrowingWithoutBound) {
  WriteFile(C("SELF.BAT"), "@call self\r\n");
  EXPECT_EQ(Run("self"), "Insufficient memory\n");
  EXPECT_EQ(Run("echo next"), "next\n");
}

TEST_F(ShellTest, ExitStatusIsTheLastProgramsOrZero) {
  WriteScript(C("PROG"), "");
  // The first condition sees status 0 and prints nothing. After PROG returns 7, errorlevel 7 holds
  // and errorlevel 8 does not, since the condition means at least that value. The echo commands
  // that follow leave the status at 7.
  WriteFile(C("T.BAT"),
            "@echo off\r\nif errorlevel 1 echo no\r\nPROG\r\nif errorlevel 7 echo seven\r\n"
            "if not errorlevel 8 echo below eight\r\necho done\r\n");
  EXPECT_EQ(shell.status(), 0);
  runner.exit_code = 7;
  EXPECT_EQ(Run("T"), "seven\nbelow eight\ndone\n");
  EXPECT_EQ(shell.status(), 7);
  EXPECT_FALSE(shell.top_not_found());
  EXPECT_EQ(Run("nosuch"), "Bad command or file name\n");
  EXPECT_TRUE(shell.top_not_found());
}

TEST_F(ShellTest, CallWordsOnOneLineCountAgainstTheNestingLimit) {
  EXPECT_EQ(Run("call call call echo hi"), "hi\n");
  std::string line;
  for (int i = 0; i < 201; ++i) line += "call ";
  EXPECT_EQ(Run(line + "echo hi"), "Insufficient memory\n");
  // A batch two deep has room for 198 more.
  WriteFile(C("A.BAT"), "@call b\r\n");
  // The string holds 201 words of five characters, so cutting 15 leaves 198. With a and b as two
  // more levels that makes 200, which still fits; cutting 10 leaves 199, and 201 levels are too
  // many.
  WriteFile(C("B.BAT"), "@" + line.substr(5 * 3) + "echo deep\r\n");
  EXPECT_EQ(Run("a"), "deep\n");
  WriteFile(C("B.BAT"), "@" + line.substr(5 * 2) + "echo deep\r\n");
  EXPECT_EQ(Run("a"), "Insufficient memory\n");
}

TEST_F(ShellTest, PauseWaitsForAKeyAndClsClearsOnlyATerminal) {
  FakeHost host;
  kvydos::Interpreter console(drives, runner, out, host);
  console.RunLine("pause");
  EXPECT_EQ(host.keys_waited, 1);
  // With no terminal this writes nothing. The second cls sends the escape sequences that move the
  // cursor home and erase the screen, so they appear once in the output.
  console.RunLine("cls");
  host.terminal = true;
  console.RunLine("cls");
  EXPECT_EQ(out.str(), "Press any key to continue . . .\n\x1b[H\x1b[2J");
}

// PATH is the host's search path: the lookup and the children follow what
// `set` makes of it. No COMSPEC is made up.
TEST_F(ShellTest, SetPathChangesWhereHostProgramsAreFound) {
  WriteScript(dir.path() / "path" / "tool", "");
  WriteScript(dir.path() / "other" / "tool2", "");
  FakeHost host;
  host.environment = {"PATH=" + (dir.path() / "path").string()};
  kvydos::Interpreter searching(drives, runner, out, host);
  const std::string other = (dir.path() / "other").string();
  searching.RunLine("tool");
  searching.RunLine("tool2");
  searching.RunLine("set path=" + other);
  searching.RunLine("tool");
  searching.RunLine("tool2");
  EXPECT_EQ(out.str(), "Bad command or file name\nBad command or file name\n");
  ASSERT_EQ(runner.runs.size(), 2u);
  EXPECT_EQ(runner.runs[0].program, "tool");
  EXPECT_EQ(runner.runs[1].program, "tool2");
  // The lower-case path given to set replaces the PATH entry that was already there instead of
  // adding a second one.
  EXPECT_EQ(runner.runs[1].environment, std::vector<std::string>{"PATH=" + other});
  EXPECT_EQ(runner.runs[1].dos_set, std::vector<std::string>{"PATH=" + other});
}

// A line of "/" or "\\", or a host absolute path, over the DOS layer's drives:
// no host file outside the folders of PATH is looked at.
TEST(ShellHostAccess, SlashLinesLookOnlyInTheDrivesAndPath) {
  TempDir dir;
  const std::filesystem::path root = std::filesystem::canonical(dir.path());
  std::filesystem::create_directories(root / "c");
  std::filesystem::create_directories(root / "path");
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  setenv("KVY_DRIVES", ("C=" + (root / "c").string()).c_str(), 1);
  unsetenv("KVY_CWD");
  std::filesystem::current_path(root / "c");
  // Comes after KVY_DRIVES, KVY_CWD and the working folder are in place. The test ends in the same
  // order, undoing its settings before the second reset, so that later tests do not inherit this
  // drive map.
  pc::internal::ResetDos();

  FakeHost host;
  host.environment = {"PATH=" + (root / "path").string()};
  kvydos::DosDrives drives;
  FakeRunner runner;
  std::ostringstream out;
  kvydos::Interpreter shell(drives, runner, out, host);
  WriteFile(root / "c" / "T.BAT", "@echo off\r\n/\r\n\\\r\n/bin/sh\r\ncall /bin/sh\r\n");
  const char* lines[] = {"/",         "\\",     "/bin/sh", "/usr/bin/env x",
                         "\\bin\\sh", "call /", "T",       "nosuch"};
  for (const char* line : lines) shell.RunLine(line);
  std::string expected;
  // Seven of the typed lines fail once each, and T fails once for each of its four lines after
  // echo off: 7 + 4 = 11.
  for (int i = 0; i < 11; ++i) expected += "Bad command or file name\n";
  EXPECT_EQ(out.str(), expected);
  // Only "nosuch" was looked for on PATH: as typed and in upper case, then
  // with .BAT in upper and in lower case.
  EXPECT_EQ(host.opened.size(), 4u);
  for (const std::filesystem::path& opened : host.opened) {
    EXPECT_EQ(opened.parent_path(), root / "path") << opened;
  }
  EXPECT_TRUE(runner.runs.empty());
  std::filesystem::current_path(old_cwd);
  unsetenv("KVY_DRIVES");
  pc::internal::ResetDos();
}

// Feeds RunPrompt from a fixed list. Once the list is used up, each further read gives nothing,
// which stands for the end of input.
class Lines : public kvydos::LineInput {
 public:
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::optional<std::string> ReadLine() override {
    if (next_ == lines_.size()) return std::nullopt;
    return lines_[next_++];
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

TEST_F(ShellTest, PromptShowsDriveAndFolderUntilExitOrEndOfInput) {
  WriteFile(C("KVY/KVY.BAT"), "@echo from kvy\r\n");
  Lines typed(
      {"cd kvy", "kvy", "D:", "echo off", "echo hidden prompt", "echo on", "exit", "echo no"});
  shell.RunPrompt(typed);
  // A prompt begins with a line break of its own. After echo off none is shown, so the text hidden
  // prompt follows directly on D:\>, and the prompt returns after echo on. Nothing typed after
  // exit is run.
  EXPECT_EQ(out.str(), "\nC:\\>\nC:\\KVY>from kvy\n\nC:\\KVY>\nD:\\>hidden prompt\n\nD:\\>");
  EXPECT_TRUE(shell.exit_requested());

  out.str("");
  // The new interpreter shares the drives and so begins on D:. The end of input closes its last
  // prompt with a line break, which exit does not.
  kvydos::Interpreter second(drives, runner, out);
  Lines ended({"cd"});
  second.RunPrompt(ended);
  EXPECT_EQ(out.str(), "\nD:\\>D:\\\n\nD:\\>\n");
}

// ---- The parser --------------------------------------------------------------

TEST(ShellParser, SplitsCommandWordAndTail) {
  struct Case {
    const char* line;
    kvydos::Verb verb;
    bool hidden;
    const char* word;
    const char* rest;
  };
  using V = kvydos::Verb;
  // The word keeps its typed case and the rest keeps its leading blank or separator. A built-in
  // command ends at a backslash or dot, as in cd\kvy, while D:\X.EXE stays one word. A label gives
  // its trimmed name and an empty rest.
  const Case cases[] = {
      {"  @ echo off", V::kEcho, true, "echo", " off"},
      {"kvy20 KlonvyStart", V::kProgram, false, "kvy20", " KlonvyStart"},
      {"START.BAT ", V::kProgram, false, "START.BAT", " "},
      {"prog/x", V::kProgram, false, "prog", "/x"},
      {"D:", V::kDrive, false, "D:", ""},
      {"d: ", V::kDrive, false, "d:", " "},
      {"D:\\X.EXE", V::kProgram, false, "D:\\X.EXE", ""},
      {"cd\\kvy", V::kCd, false, "cd", "\\kvy"},
      {"CD..", V::kCd, false, "CD", ".."},
      {"echo.", V::kEcho, false, "echo", "."},
      {"  :End  ", V::kLabel, false, "End", ""},
      {"\t", V::kEmpty, false, "", ""},
      {"@", V::kEmpty, true, "", ""},
      {"rem x", V::kRem, false, "rem", " x"},
      {"CALL kvy20run", V::kCall, false, "CALL", " kvy20run"},
      {"/x", V::kProgram, false, "/", "x"},
  };
  for (const Case& c : cases) {
    kvydos::ParsedLine p = kvydos::ParseLine(c.line);
    EXPECT_EQ(p.verb, c.verb) << c.line;
    EXPECT_EQ(p.hidden, c.hidden) << c.line;
    EXPECT_EQ(p.word, c.word) << c.line;
    EXPECT_EQ(p.rest, c.rest) << c.line;
  }
  // %2 has no argument and leaves nothing between its blanks, %% becomes one percent sign, and %x
  // and the last % stay as they are.
  EXPECT_EQ(kvydos::ExpandBatchArgs("%0 %1 %2 %% %x 100%", {"A", "b"}), "A b  % %x 100%");
}

// Random bytes and mutations of real lines through every pure piece and a
// real batch run: nothing crashes and every run ends.
TEST_F(ShellTest, FuzzedLinesNeverCrash) {
  const std::vector<std::string> seeds = {"if not exist kvy20run.bat goto End",
                                          "if exist kvy20run.bat call kvy20run",
                                          "cd C:\\KVY",
                                          "echo off",
                                          ":Start",
                                          "kvy20 KlonvyStart",
                                          "C:",
                                          "if a==b echo x",
                                          "call %1 %%",
                                          "cd D:",
                                          "if errorlevel 3 echo y",
                                          "echo.",
                                          "@rem",
                                          "set A= b",
                                          "echo %A%%1%",
                                          "for %%x in (* a) do echo %%x",
                                          "shift",
                                          "type fuzz_7q.bat"};
  std::mt19937 random(20240601);
  auto byte = [&] { return static_cast<char>(random() & 0xff); };
  WriteScript(C("PROG"), "");
  // Held in an optional so that it can be rebuilt once a line has asked for exit; shell is left
  // alone until the final batch.
  std::optional<kvydos::Interpreter> fuzzed;
  fuzzed.emplace(drives, runner, out);
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    if (i % 3 == 0) {
      line.resize(random() % 300);
      for (char& c : line) c = byte();
    } else {
      line = seeds[random() % seeds.size()];
      for (int m = 0, count = 1 + static_cast<int>(random() % 6); m < count; ++m) {
        // An empty line has no position to draw, and a remainder by zero is undefined; 0 still
        // serves for the inserts.
        std::size_t at = line.empty() ? 0 : random() % line.size();
        switch (random() % 4) {
          case 0:
            line.insert(at, 1, byte());
            break;
          case 1:
            if (!line.empty()) line.erase(at, 1);
            break;
          case 2:
            if (!line.empty()) line[at] = byte();
            break;
          default:
            line.insert(at, seeds[random() % seeds.size()]);
            break;
        }
      }
    }
    kvydos::ParsedLine p = kvydos::ParseLine(line);
    kvydos::ParseIf(p.rest);
    kvydos::ParseEcho(p.rest);
    kvydos::LabelOf(line);
    kvydos::SplitTail(kvydos::ExpandBatchArgs(line, {"a"}));
    kvydos::ExpandBatchLine(line, {"a"}, [](std::string_view) { return std::string("v"); });
    kvydos::ParseSet(p.rest);
    kvydos::ParseFor(p.rest);
    // A line that names its own batch file (%0) would chain to it for ever,
    // as under DOS; everything else ends.
    if (line.find("%0") != std::string::npos) continue;
    // Odd rounds put the two copies on separate lines; even rounds join them into one, and no line
    // end is added after the last copy.
    WriteFile(C("FUZZ_7Q.BAT"), line + (i % 2 ? "\r\n" : "") + line);
    fuzzed->RunLine("fuzz_7q");
    out.str("");
    if (fuzzed->exit_requested()) fuzzed.emplace(drives, runner, out);
  }
  // Fuzzed lines may have changed the drive or folder, and H is looked up from the current one.
  ASSERT_TRUE(drives.SetCurrentDrive('C'));
  ASSERT_TRUE(drives.ChangeDir("C:\\"));
  std::string huge(10000, 'x');
  huge +=
      "\0\r\n"s
      "echo tail";
  // Overlong lines are cut, not split. The 10000 x give one bad command and the line after them
  // still prints tail. After 5000 blanks PROG a is still read, but after 10000 PROG lies beyond
  // the cut and the line counts as empty.
  WriteFile(C("H.BAT"), "@echo off\r\n" + huge + "\r\n" + std::string(5000, ' ') + "PROG a\r\n" +
                            std::string(10000, ' ') + "PROG cut off\r\n");
  EXPECT_EQ(Run("H"), "Bad command or file name\ntail\n");
  // The runner also served the fuzz loop, so one run in all means that no fuzzed line started a
  // program; a seed that names PROG could break this count.
  ASSERT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(runner.runs.back().args, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace kvytest
