// The pure part of an emulator run: mounts and names, the configuration, the
// run's batch file and the status it leaves.
#include "shell/dosbox_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kvytest {
namespace {

using kvydos::DosboxPlan;

// "C=/host/c;D=/host/d" as drive roots.
kvydos::DriveRoots Roots(std::string_view map) {
  // Each item must be an upper-case letter, '=' and a path: the letter less 'A' is the index, so
  // "C=/host/c" fills slot 2. An empty item between two semicolons is not allowed, but a semicolon
  // at the end is harmless.
  kvydos::DriveRoots roots;
  while (!map.empty()) {
    const std::size_t end = map.find(';');
    const std::string_view item = map.substr(0, end);
    // The test for npos is needed because npos + 1 wraps to 0, which would leave `map` unchanged
    // and the loop without an end.
    map = end == std::string_view::npos ? std::string_view() : map.substr(end + 1);
    roots[static_cast<std::size_t>(item[0] - 'A')] = std::filesystem::path(item.substr(2));
  }
  return roots;
}

// "C=/host/c D=/host/d | Y | C:\GAMES | T.COM | link"
std::string Summary(const DosboxPlan& plan) {
  std::string text;
  for (const auto& m : plan.mounts) {
    // The letter is made a string first, since adding a char to a literal would move the pointer
    // instead of joining text.
    text += std::string(1, m.letter) + "=" + m.host.string() + " ";
  }
  text += "| " + std::string(1, plan.private_drive) + " | " + std::string(1, plan.drive) + ":" +
          plan.folder + " | " + plan.program + " | " + plan.link_name;
  return text;
}

struct PlanCase {
  const char* what;
  const char* roots;
  char drive;
  const char* folder;
  const char* program;
  const char* expect;  // Summary, or "" for no plan
};
std::ostream& operator<<(std::ostream& os, const PlanCase& c) {
  // A drive of 0 is shown as '-' to keep a NUL character out of the test output.
  return os << c.what << ": " << (c.drive != 0 ? c.drive : '-') << ": " << c.folder << " runs "
            << c.program;
}

class PlanDosboxRunTest : public ::testing::TestWithParam<PlanCase> {};

// The program's name takes one of three forms. In the current folder it is a bare name; elsewhere
// under a mount it is a full DOS path, such as D:\TOOLS\X.EXE. A long name, or a place no mount
// reaches, gives a link KVYPROG on the private drive that keeps the extension.
TEST_P(PlanDosboxRunTest, MountsAndNames) {
  const PlanCase& c = GetParam();
  const auto plan = kvydos::PlanDosboxRun(Roots(c.roots), c.drive, c.folder, c.program);
  if (std::string(c.expect).empty()) {
    // The summary is built only when the check fails, so an empty plan is not dereferenced.
    EXPECT_FALSE(plan) << Summary(*plan);
    return;
  }
  // Must be an ASSERT, because the next line dereferences the plan.
  ASSERT_TRUE(plan);
  EXPECT_EQ(Summary(*plan), c.expect);
}

constexpr const char* kCD = "C=/host/c;D=/host/d";

// The current drive is mounted at the deepest folder on the way whose name does not fit 8.3, and
// the rest becomes the DOS folder in upper case. For /host/c/My Games/x/Long Name/y, C is mounted
// at "Long Name" and the folder is C:\Y. If the folder lies outside its drive's root, or the drive
// has none, the folder itself becomes the root. The private drive is Y, or X when Y is taken.
// Drive Z, a missing letter and a full alphabet give no plan.
INSTANTIATE_TEST_SUITE_P(
    Table, PlanDosboxRunTest,
    ::testing::Values(
        PlanCase{"8.3 folder", kCD, 'C', "/host/c/GAMES", "/host/c/GAMES/T.COM",
                 "C=/host/c D=/host/d | Y | C:\\GAMES | T.COM | "},
        PlanCase{"lower-case host names", kCD, 'C', "/host/c/games/doom/",
                 "/host/c/games/doom/t.exe",
                 "C=/host/c D=/host/d | Y | C:\\GAMES\\DOOM | T.EXE | "},
        PlanCase{"root", kCD, 'D', "/host/d", "/host/d/T.COM",
                 "C=/host/c D=/host/d | Y | D:\\ | T.COM | "},
        PlanCase{"long folder on the way", kCD, 'C', "/host/c/Long Folder/sub",
                 "/host/c/Long Folder/sub/T.COM",
                 "C=/host/c/Long Folder D=/host/d | Y | C:\\SUB | T.COM | "},
        PlanCase{"the deepest long folder counts", kCD, 'C', "/host/c/My Games/x/Long Name/y",
                 "/host/c/My Games/x/Long Name/y/T.COM",
                 "C=/host/c/My Games/x/Long Name D=/host/d | Y | C:\\Y | T.COM | "},
        PlanCase{"long current folder", kCD, 'C', "/host/c/games/Long Folder",
                 "/host/c/games/Long Folder/T.COM",
                 "C=/host/c/games/Long Folder D=/host/d | Y | C:\\ | T.COM | "},
        PlanCase{"program on another drive", kCD, 'C', "/host/c/GAMES", "/host/d/tools/x.exe",
                 "C=/host/c D=/host/d | Y | C:\\GAMES | D:\\TOOLS\\X.EXE | "},
        PlanCase{"program elsewhere under a long current mount", kCD, 'C', "/host/c/Long Dir/x",
                 "/host/c/Long Dir/tools/t.exe",
                 "C=/host/c/Long Dir D=/host/d | Y | C:\\X | C:\\TOOLS\\T.EXE | "},
        PlanCase{"long program name", kCD, 'C', "/host/c/GAMES", "/host/c/GAMES/My Game.exe",
                 "C=/host/c D=/host/d | Y | C:\\GAMES | Y:\\KVYPROG.EXE | KVYPROG.EXE"},
        PlanCase{"long .com name", kCD, 'C', "/host/c/GAMES", "/host/c/GAMES/report.1.com",
                 "C=/host/c D=/host/d | Y | C:\\GAMES | Y:\\KVYPROG.COM | KVYPROG.COM"},
        PlanCase{"program above a long current mount", kCD, 'C', "/host/c/Long Dir/x",
                 "/host/c/T.COM",
                 "C=/host/c/Long Dir D=/host/d | Y | C:\\X | Y:\\KVYPROG.COM | KVYPROG.COM"},
        PlanCase{"folder outside its drive", kCD, 'C', "/elsewhere/x", "/elsewhere/x/T.COM",
                 "C=/elsewhere/x D=/host/d | Y | C:\\ | T.COM | "},
        PlanCase{"unmapped drive", kCD, 'E', "/x", "/x/T.COM",
                 "C=/host/c D=/host/d E=/x | Y | E:\\ | T.COM | "},
        PlanCase{"Y taken, Z never mounted", "C=/c;Y=/y;Z=/z", 'C', "/c", "/c/T.COM",
                 "C=/c Y=/y | X | C:\\ | T.COM | "},
        PlanCase{"drive Z", "Z=/z", 'Z', "/z", "/z/T.COM", ""},
        PlanCase{"no letter left",
                 "A=/;B=/;C=/;D=/;E=/;F=/;G=/;H=/;I=/;J=/;K=/;L=/;M=/;N=/;O=/;"
                 "P=/;Q=/;R=/;S=/;T=/;U=/;V=/;W=/;X=/;Y=/",
                 'C', "/", "/T.COM", ""},
        PlanCase{"no drive letter", kCD, 0, "/host/c", "/host/c/T.COM", ""}));

TEST(DosboxConfigTest, MountsThroughLinksAndRunsTheBatchFile) {
  const auto plan = kvydos::PlanDosboxRun(Roots("C=/host/c;D=/host/d"), 'C', "/host/c/GAMES",
                                          "/host/c/GAMES/T.COM");
  ASSERT_TRUE(plan);
  const std::string text = kvydos::DosboxConfig(*plan, "/tmp/r/mnt", "/tmp/r/run", {});
  // Takes everything from the section's heading to the end of the text, so the exact comparison
  // also demands that [autoexec] comes last.
  const std::string autoexec = text.substr(text.find("[autoexec]"));
  EXPECT_EQ(autoexec,
            "[autoexec]\n@echo off\n"
            "mount C \"/tmp/r/mnt/C\" >NUL\n"
            "mount D \"/tmp/r/mnt/D\" >NUL\n"
            "mount Y \"/tmp/r/run\" >NUL\n"
            "C:\ncd \\GAMES\ncall Y:\\KVYRUN.BAT\nexit\n");
  EXPECT_EQ(text.find("/host/"), std::string::npos) << "host names stay out of the text";
  EXPECT_NE(text.find("fullscreen=false\n"), std::string::npos);
  EXPECT_NE(text.find("autolock=false\n"), std::string::npos);
  EXPECT_NE(text.find("nosound=true\n"), std::string::npos);
  EXPECT_NE(text.find("mididevice=none\n"), std::string::npos);

  // With sound on, the mididevice line has to disappear altogether, not just change its value.
  const std::string loud =
      kvydos::DosboxConfig(*plan, "/m", "/r", {.fullscreen = true, .sound = true});
  EXPECT_NE(loud.find("fullscreen=true\n"), std::string::npos);
  EXPECT_NE(loud.find("nosound=false\n"), std::string::npos);
  EXPECT_EQ(loud.find("mididevice"), std::string::npos);
}

TEST(DosboxConfigTest, AutoexecStaysSmallWithEveryDrive) {
  std::string map;
  // A to X are 24 drives, which leaves Y as the private drive. One more letter and there would be
  // no plan.
  for (char l = 'A'; l <= 'X'; ++l)
    map += std::string(1, l) + "=/a/very/long/host/folder/" + l + ";";
  map.pop_back();
  const auto plan = kvydos::PlanDosboxRun(Roots(map), 'C', "/a/very/long/host/folder/C",
                                          "/a/very/long/host/folder/C/T.COM");
  ASSERT_TRUE(plan);
  // With a 61-character folder, a mount line for one drive takes 79 characters, so 24 of them come
  // to 1896, before the few fixed lines.
  const std::string dir(60, 'd');
  const std::string text = kvydos::DosboxConfig(*plan, "/" + dir, "/" + dir, {});
  EXPECT_LT(text.size() - text.find("[autoexec]"), 4000u);
}

struct BatchCase {
  const char* what;
  const char* tail;
  // Entries of the form NAME=value, each of which becomes a `set` line before the program starts.
  std::vector<std::string> dos_set;
  const char* expect_lines;  // the lines before the ladder
};
std::ostream& operator<<(std::ostream& os, const BatchCase& c) {
  return os << c.what;
}

class RunBatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(RunBatchTest, StartsTheProgramWithItsTail) {
  const BatchCase& c = GetParam();
  // Built by hand with just the private drive and the program, so these cases do not depend on
  // PlanDosboxRun.
  DosboxPlan plan;
  plan.private_drive = 'Y';
  plan.program = "T.COM";
  const std::string text = kvydos::RunBatch(plan, c.tail, c.dos_set);
  // Cuts the text at the first errorlevel test. If that test were absent, find would give npos and
  // the whole text would be compared.
  EXPECT_EQ(text.substr(0, text.find("if errorlevel 255")), c.expect_lines);
}

// The tail keeps its inner blanks and gets a leading one if it has none. Each '%' is doubled
// because a batch file reads "%%" as one, so "%1" reaches the program as typed. CR and LF each
// turn into a blank, which is why "a" and "echo" end up two blanks apart on one line. Of the
// variables, "=bad" has no name and "bad" no '=', so neither gets a `set` line.
INSTANTIATE_TEST_SUITE_P(
    Table, RunBatchTest,
    ::testing::Values(
        BatchCase{"tail as typed",
                  " a  b /x",
                  {},
                  "@echo off\r\nif not exist T.COM goto missing\r\nT.COM a  b /x\r\n"},
        BatchCase{"no tail", "", {}, "@echo off\r\nif not exist T.COM goto missing\r\nT.COM\r\n"},
        BatchCase{"tail without its blank",
                  "x",
                  {},
                  "@echo off\r\nif not exist T.COM goto missing\r\nT.COM x\r\n"},
        BatchCase{"percent signs pass",
                  " 100% %1 %PATH%",
                  {},
                  "@echo off\r\nif not exist T.COM goto missing\r\nT.COM 100%% %%1 %%PATH%%\r\n"},
        BatchCase{"a line end cannot start a command",
                  " a\r\necho x>C:\\F",
                  {},
                  "@echo off\r\nif not exist T.COM goto missing\r\nT.COM a  echo x>C:\\F\r\n"},
        BatchCase{"batch variables",
                  "",
                  {"BLASTER=A220 I5", "X=1%", "=bad", "bad"},
                  "@echo off\r\nset BLASTER=A220 I5\r\nset X=1%%\r\n"
                  "if not exist T.COM goto missing\r\nT.COM\r\n"}));

TEST(RunBatchTest, LadderWritesEveryCode) {
  DosboxPlan plan;
  // Q instead of the usual Y shows that the path of STATUS follows the plan's private drive.
  plan.private_drive = 'Q';
  plan.program = "T.COM";
  const std::string text = kvydos::RunBatch(plan, "", {});
  // Tests go downwards, so the first that holds is the code itself.
  EXPECT_LT(text.find("if errorlevel 255 goto c255\r\n"), text.find("if errorlevel 1 goto c1\r\n"));
  for (int code : {1, 7, 128, 255}) {
    // Each block needs its "goto end", or it would run on into the next label and overwrite the
    // status. The blank before '>' lands in the file too, and ParseStatus has to accept it.
    const std::string label = ":c" + std::to_string(code) + "\r\necho " + std::to_string(code) +
                              " >Q:\\STATUS\r\ngoto end\r\n";
    EXPECT_NE(text.find(label), std::string::npos) << code;
  }
  // Code 0 passes no test, so it falls through the last one to the line that writes 0.
  EXPECT_NE(text.find("goto c1\r\necho 0 >Q:\\STATUS\r\ngoto end\r\n"), std::string::npos);
  // The block for a missing program stands last and runs straight into :end, so it needs no goto.
  // It writes a word instead of a number, which keeps it apart from every exit code.
  EXPECT_TRUE(text.ends_with(":missing\r\necho missing >Q:\\STATUS\r\n:end\r\n"));
}

// Only a number from 0 to 255 counts, with the blank and line end that `echo` leaves behind it. An
// empty text, the word "missing", 256 or a digit followed by a letter all give no status, so a run
// that never wrote its code is not taken for exit code 0.
TEST(ParseStatusTest, Table) {
  const struct {
    const char* text;
    std::optional<int> expect;
  } cases[] = {{"0 \r\n", 0},        {"7 \r\n", 7},
               {"255 \r\n", 255},    {"256 \r\n", std::nullopt},
               {"", std::nullopt},   {"missing \r\n", std::nullopt},
               {"1x", std::nullopt}, {"1234", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(kvydos::ParseStatus(c.text), c.expect) << c.text;
}

}  // namespace
}  // namespace kvytest
