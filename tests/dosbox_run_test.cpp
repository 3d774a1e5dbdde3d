// DOS programs that the tests write themselves, run in the real emulator (a
// time bound on every run) and, where the emulator's part does not matter,
// in small stand-in scripts: the drive, folder and command tail the program
// sees, the error level it leaves, long host names, refusals, and what is
// left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dos_program.h"
#include "platform/internal.h"
#include "shell/dosbox.h"
#include "shell/program_kind.h"
#include "support/xvfb.h"

namespace kvytest {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the fixture's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

void WriteScript(const fs::path& file, const std::string& body) {
  WriteBytes(file, std::vector<std::uint8_t>(body.begin(), body.end()));
  ::chmod(file.c_str(), 0755);
}

// Drives C: and D: in a private folder, the emulator's private folders kept
// in `tmp`, a home folder, and KVY_DOSBOX pointing at `emulator`.
class DosboxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/kvy_dosbox_XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    for (const char* sub : {"c", "d", "tmp", "home"}) fs::create_directories(dir_ / sub);
    drives_.emplace("KVY_DRIVES", "C=" + (dir_ / "c").string() + ";D=" + (dir_ / "d").string());
    tmpdir_.emplace("TMPDIR", (dir_ / "tmp").string());
    pc::internal::ResetDos();
  }
  void TearDown() override {
    drives_.reset();
    tmpdir_.reset();
    dosbox_.reset();
    pc::internal::ResetDos();
    fs::remove_all(dir_);
  }

  // The real emulator behind a time bound; false when it is not installed.
  bool UseRealDosbox() {
    const char* path = std::getenv("PATH");
    const auto real = kvydos::FindDosbox("", path != nullptr ? path : "");
    if (!real) return false;
    UseEmulator("exec timeout -s KILL 60 " + real->string() + " \"$@\"\n");
    return true;
  }
  // A stand-in emulator: a shell script with this body.
  void UseEmulator(const std::string& body) {
    const fs::path script = dir_ / "emulator.sh";
    WriteScript(script, "#!/bin/sh\n" + body);
    dosbox_.emplace("KVY_DOSBOX", script.string());
  }

  // A call of `file` (host path below the drives' folder) from the folder
  // `folder` ("c/GAMES"), current in DOS as `dos_folder`.
  std::optional<int> Run(const fs::path& file, const std::string& folder,
                         const std::string& dos_folder, const std::string& tail,
                         const std::string& video = "SDL_VIDEODRIVER=dummy") {
    kvydos::ProgramCall call;
    call.program = file;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << file;
    call.fd = fd;
    call.kind = kvydos::ProgramKind::kDos;
    call.tail = tail;
    call.folder = dir_ / folder;
    call.dos_folder = dos_folder;
    call.dos_path = dos_folder + "\\" + file.filename().string();
    call.environment =
        MergedEnvironment({video, "HOME=" + (dir_ / "home").string(), "XAUTHORITY="});
    std::optional<int> level = kvydos::RunInDosbox(call);
    ::close(fd);
    return level;
  }

  fs::path dir_;
  std::optional<ScopedEnv> drives_;
  std::optional<ScopedEnv> tmpdir_;
  std::optional<ScopedEnv> dosbox_;
};

#define KVY_REQUIRE_DOSBOX()                                                           \
  do {                                                                                 \
    if (!UseRealDosbox()) {                                                            \
      if (std::getenv("CI") != nullptr) FAIL() << "CI needs DOSBox (scripts/deps.sh)"; \
      GTEST_SKIP() << "DOSBox is not installed";                                       \
    }                                                                                  \
  } while (false)

struct ProgramCase {
  const char* what;
  bool mz;             // behind an MZ header, else a header-less .COM
  const char* folder;  // host folder below the test's folder, made current
  const char* dos_folder;
  const char* file;  // the program's host name in that folder
  const char* tail;
  std::uint8_t code;
  const char* expect;  // what the program writes: its drive and folder, "|", its tail
};
std::ostream& operator<<(std::ostream& os, const ProgramCase& c) {
  return os << c.what << " (" << c.folder << "/" << c.file << c.tail << ", exits " << int{c.code}
            << ")";
}

class DosboxProgramTest : public DosboxRun, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(DosboxProgramTest, SeesItsFolderAndTailAndLeavesItsCode) {
  KVY_REQUIRE_DOSBOX();
  const ProgramCase& c = GetParam();
  fs::create_directories(dir_ / c.folder);
  const fs::path file = dir_ / c.folder / c.file;
  const auto code = ReportProgram(c.code);
  WriteBytes(file, c.mz ? WithMzHeader(code) : code);
  EXPECT_EQ(Run(file, c.folder, c.dos_folder, c.tail), std::optional<int>(c.code));
  EXPECT_EQ(ReadText(dir_ / c.folder / std::string(kReportFile)), c.expect);
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "the run's folder is removed";
  EXPECT_TRUE(fs::is_empty(dir_ / "home")) << "nothing lands in the home folder";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosboxProgramTest,
    ::testing::Values(
        ProgramCase{".COM", false, "c/GAMES", "C:\\GAMES", "T.COM", " hello  world /x", 7,
                    "C:\\GAMES| hello  world /x"},
        ProgramCase{"MZ", true, "c/GAMES", "C:\\GAMES", "T.EXE", " 100% a", 0, "C:\\GAMES| 100% a"},
        ProgramCase{"root, no tail, code 255", false, "c", "C:\\", "t.com", "", 255, "C:\\|"},
        ProgramCase{"second drive, lower-case folders", true, "d/sub/deep", "D:\\SUB\\DEEP",
                    "run.exe", " /q", 42, "D:\\SUB\\DEEP| /q"},
        ProgramCase{"percent signs in names", false, "c/100%", "C:\\100%", "A%B.COM", " %x", 1,
                    "C:\\100%| %x"},
        ProgramCase{"long folder on the way", false, "c/Long Folder Name/sub", "C:\\LONGFO~1\\SUB",
                    "T.COM", " x", 3, "C:\\SUB| x"},
        ProgramCase{"long folder, long program name", true, "c/My Games", "C:\\MYGAME~1",
                    "My Report.exe", " a", 9, "C:\\| a"}));

// Ctrl-F9 in DOSBox's window ends it while the program still waits for a
// key: the call comes back with an error level.
TEST_F(DosboxRun, CtrlF9EndsDosboxAndTheCallReturns) {
  KVY_REQUIRE_XVFB();
  KVY_REQUIRE_DOSBOX();
  Xvfb x;
  ASSERT_TRUE(x.Running());
  const fs::path file = dir_ / "c" / "WAIT.COM";
  WriteBytes(file, {0xB4, 0x08, 0xCD, 0x21, 0xEB, 0xFA});  // read a key, again and again
  auto level = std::async(std::launch::async,
                          [&] { return Run(file, "c", "C:\\", "", "DISPLAY=" + x.Display()); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    // The title names the running program once it runs.
    const RunResult r = x.Xdotool({"search", "--name", "DOSBox.*Program: *WAIT"});
    shown = r.Ok() && !r.out.empty();
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(shown) << "no DOSBox window";
  EXPECT_TRUE(x.Xdotool({"mousemove", "100", "100", "key", "ctrl+F9"}).Ok());
  ASSERT_EQ(level.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(level.get(), std::optional<int>(kvydos::kEndedEarlyLevel));
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(DosboxRun, WindowsProgramIsRefused) {
  UseEmulator("exit 0\n");
  fs::create_directories(dir_ / "c");
  for (const char* sig : {"PE\0\0", "NE"}) {
    const fs::path file = dir_ / "c" / "WIN.EXE";
    WriteBytes(file, MzWithNewHeader(std::string_view(sig, 2)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(file, "c", "C:\\", ""), std::optional<int>(kvydos::kNotDosModeLevel)) << sig;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "This program cannot be run in DOS mode.\n");
  }
}

TEST_F(DosboxRun, LinuxBinaryNamedComNeverReachesTheEmulator) {
  UseEmulator("touch \"$0.ran\"\n");
  const fs::path file = dir_ / "c" / "TRUE.COM";
  fs::copy_file("/bin/true", file);
  ::chmod(file.c_str(), 0755);
  EXPECT_EQ(Run(file, "c", "C:\\", ""), std::nullopt);
  EXPECT_FALSE(fs::exists(dir_ / "emulator.sh.ran"));
}

TEST_F(DosboxRun, NoEmulatorGivesOneLineAndAnErrorLevel) {
  const fs::path file = dir_ / "c" / "T.COM";
  WriteBytes(file, ReportProgram(0));
  const struct {
    std::optional<std::string> setting;
    const char* path;
  } cases[] = {{std::nullopt, "/nonexistent"},
               {(dir_ / "missing" / "dosbox").string(), "/usr/bin:/bin"},
               {"no-such-emulator", "/usr/bin:/bin"}};
  for (const auto& c : cases) {
    ScopedEnv setting("KVY_DOSBOX", c.setting);
    ScopedEnv path("PATH", c.path);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(file, "c", "C:\\", ""), std::optional<int>(kvydos::kNoEmulatorLevel));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.starts_with("DOSBox is needed to run this DOS program: ")) << out;
    EXPECT_NE(out.find("dosbox"), std::string::npos) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  }
}

// A program's kind follows the DOS name it was found by, as the interpreter's
// does: a header-less program whose host name has no DOS extension of its own
// (tool.com1, seen as TOOL~1.COM) is a .COM and goes to the emulator.
TEST_F(DosboxRun, ProgramKindFollowsTheDosName) {
  const fs::path file = dir_ / "c" / "tool.com1";
  WriteBytes(file, ReportProgram(0));
  ScopedEnv setting("KVY_DOSBOX", std::nullopt);
  ScopedEnv path("PATH", "/nonexistent");
  kvydos::ProgramCall call;
  call.program = file;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  call.fd = fd;
  call.kind = kvydos::ProgramKind::kDos;
  call.folder = dir_ / "c";
  call.dos_folder = "C:\\";
  call.dos_path = "C:\\TOOL~1.COM";
  testing::internal::CaptureStdout();
  const std::optional<int> level = kvydos::RunInDosbox(call);
  const std::string out = testing::internal::GetCapturedStdout();
  ::close(fd);
  EXPECT_EQ(level, std::optional<int>(kvydos::kNoEmulatorLevel)) << out;
  EXPECT_NE(out.find("C:\\TOOL~1.COM"), std::string::npos) << out;
}

// The emulator is started directly with the configuration of the run, with
// its home in the private folder and sound going nowhere.
TEST_F(DosboxRun, EmulatorGetsItsConfigurationAndEnvironment) {
  const fs::path seen = dir_ / "seen";
  UseEmulator(
      "{ echo \"$1\"; echo \"$HOME\"; echo \"$SDL_AUDIODRIVER\"; echo \"$XAUTHORITY\";\n"
      "  cat \"$2\"; ls \"$HOME\"; } > " +
      seen.string() +
      "\n"
      "echo 5 > \"$HOME/run/STATUS\"\n");
  const fs::path file = dir_ / "c" / "T.COM";
  WriteBytes(file, ReportProgram(0));
  EXPECT_EQ(Run(file, "c", "C:\\", ""), std::optional<int>(5));
  const std::string text = ReadText(seen);
  EXPECT_TRUE(text.starts_with("-conf\n" + (dir_ / "tmp").string() + "/kvydos-dosbox-")) << text;
  EXPECT_NE(text.find("\ndummy\n" + (dir_ / "home").string() + "/.Xauthority\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("[autoexec]"), std::string::npos) << text;
  EXPECT_NE(text.find("dosbox.conf\ndosbox.log\nmnt\nrun\n"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
  EXPECT_TRUE(fs::exists(dir_ / "c" / "T.COM")) << "the drive behind a link is left alone";
}

TEST_F(DosboxRun, EmulatorEndingFirstStillGivesAnErrorLevel) {
  const fs::path file = dir_ / "c" / "T.COM";
  WriteBytes(file, ReportProgram(0));
  // Its window closed or Ctrl-F9: it leaves with 0 and no code was written.
  UseEmulator("exit 0\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run(file, "c", "C:\\", ""), std::optional<int>(kvydos::kEndedEarlyLevel));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // A failure is shown with the emulator's words: its fatal error, which it
  // leaves with 0, or the last line of a non-zero exit.
  const struct {
    const char* body;
    const char* expect;
  } failures[] = {{"echo 'Exit to error: Can'\\''t init SDL'; echo more; exit 0\n",
                   "DOSBox failed: Exit to error: Can't init SDL\n"},
                  {"echo starting; echo 'Segmentation fault' >&2; exit 139\n",
                   "DOSBox failed: Segmentation fault\n"},
                  {"kill -9 $$\n", "DOSBox failed\n"}};
  for (const auto& f : failures) {
    UseEmulator(f.body);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(file, "c", "C:\\", ""), std::optional<int>(kvydos::kEndedEarlyLevel)) << f.body;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), f.expect) << f.body;
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

}  // namespace
}  // namespace kvytest

namespace kvytest {
namespace {

// kvydos itself: DOS programs in a batch file run in the emulator, their
// codes steer the batch file, which goes on after each; a Windows program and
// a Linux binary named .COM do not reach the emulator.
TEST_F(DosboxRun, BatchFileGoesOnAfterEachDosProgram) {
  KVY_REQUIRE_DOSBOX();
  const fs::path games = dir_ / "c" / "GAMES";
  fs::create_directories(games);
  WriteBytes(games / "T.COM", ReportProgram(7));
  WriteBytes(dir_ / "d" / "T.EXE", WithMzHeader(ReportProgram(0)));
  WriteBytes(games / "WIN.EXE", MzWithNewHeader("PE\0\0"));
  fs::copy_file("/bin/true", games / "TRUE.COM");
  ::chmod((games / "TRUE.COM").c_str(), 0755);
  const std::string batch =
      "@echo off\r\n"
      "C:\r\ncd \\GAMES\r\n"
      "T.COM one two\r\n"
      "if errorlevel 7 echo seven\r\n"
      "D:\r\nT.EXE /x\r\n"
      "if not errorlevel 1 echo zero\r\n"
      "C:\r\nWIN.EXE\r\n"
      "if errorlevel 1 echo refused\r\n"
      "TRUE.COM\r\n"
      "if not errorlevel 1 echo host\r\n"
      "echo end\r\n";
  WriteBytes(dir_ / "c" / "RUN.BAT", std::vector<std::uint8_t>(batch.begin(), batch.end()));
  const RunResult r =
      RunCommand({std::string(KVY_BUILD_DIR) + "/kvydos", "C:\\RUN.BAT"},
                 {"SDL_VIDEODRIVER=dummy", "KVY_CWD=", "HOME=" + (dir_ / "home").string()},
                 std::chrono::seconds(90));
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, "seven\nzero\nThis program cannot be run in DOS mode.\nrefused\nhost\nend\n")
      << r.err;
  EXPECT_EQ(ReadText(games / std::string(kReportFile)), "C:\\GAMES| one two");
  EXPECT_EQ(ReadText(dir_ / "d" / std::string(kReportFile)), "D:\\| /x");
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

}  // namespace
}  // namespace kvytest

namespace kvytest {
namespace {

// DOSBox goes full screen when the display driver file beside kvydos says so.
TEST_F(DosboxRun, FullScreenFollowsTheDriverFileBesideKvydos) {
  const fs::path install = dir_ / "install";
  fs::create_directories(install);
  fs::copy_file(fs::path(KVY_BUILD_DIR) / "kvydos", install / "kvydos");
  WriteBytes(dir_ / "c" / "T.COM", ReportProgram(0));
  const fs::path seen = dir_ / "seen.conf";
  UseEmulator("cp \"$2\" " + seen.string() + "\necho 0 > \"$HOME/run/STATUS\"\n");
  const struct {
    const char* driver_file;  // nullptr: none
    const char* expect;
  } cases[] = {{"KVY-VGA-DRIVER 1\nmode=fullscreen\n", "fullscreen=true\n"},
               {"KVY-VGA-DRIVER 1\nmode=window\n", "fullscreen=false\n"},
               {"SOMETHING ELSE\nmode=fullscreen\n", "fullscreen=false\n"},
               {nullptr, "fullscreen=false\n"}};
  for (const auto& c : cases) {
    fs::remove(install / "EGAVGA.BGI");
    if (c.driver_file != nullptr) {
      const std::string text = c.driver_file;
      WriteBytes(install / "EGAVGA.BGI", std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    const RunResult r =
        RunCommand({(install / "kvydos").string(), "/C", "C:\\T.COM"}, {"KVY_CWD="});
    EXPECT_TRUE(r.Ok()) << r.out << r.err;
    EXPECT_NE(ReadText(seen).find(c.expect), std::string::npos)
        << (c.driver_file ? c.driver_file : "no driver file") << ReadText(seen);
  }
}

}  // namespace
}  // namespace kvytest
