// The real kvydos binary over drives mapped with KVY_DRIVES: the hand-off
// loop of the wrapper batch file with a stand-in for the menu program, exit
// statuses, Ctrl-C reaching a goto loop and a running child, links that lead
// out of a drive, the environment of host programs, and a line of 80,000
// `call` words in a bounded address space.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/unique_fd.h"
#include "run/run_flow.h"
#include "shell/host.h"
#include "shell_fakes.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

// The wrapper batch file the installer writes for a program in `dir` (a DOS
// path such as C:\KVY), byte for byte.
std::string WrapperBatch(const std::string& dir) {
  const std::string drive = dir.substr(0, 1) + ":";
  const std::string lines[] = {
      "echo off",
      "REM     This is the file to start kvy20.exe do not modify this",
      "REM     file or the program may not run properly!",
      ":Start",
      drive,
      "cd " + dir,
      "kvy20 " + std::string(kvy::WrapperMarker),
      "if not exist kvy20run.bat goto End",
      "if exist kvy20run.bat call kvy20run",
      drive,
      "cd " + dir,
      "if exist kvy20run.bat goto Start",
      ":End",
      "echo on",
  };
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class KvydosRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::canonical(dir.path());
    std::filesystem::create_directories(root / "c" / "KVY");
    std::filesystem::create_directories(root / "d" / "GAMES");
  }

  // Starts kvydos in host folder `cwd` in a process group of its own, with
  // standard output to a file and standard input from /dev/null; with
  // `address_space`, under that limit of its address space.
  pid_t Start(const std::vector<std::string>& args, const std::filesystem::path& cwd,
              const std::string& path = "/usr/bin:/bin", rlim_t address_space = 0) {
    std::string exe = std::string(KVY_BUILD_DIR) + "/kvydos";
    std::vector<std::string> storage{exe};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_storage = {
        "KVY_DRIVES=C=" + (root / "c").string() + ";D=" + (root / "d").string(), "PATH=" + path,
        "HOME=" + root.string()};
    std::vector<char*> envp;
    for (std::string& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string out = (root / "stdout.txt").string();

    if (address_space != 0) {
      pid_t pid = fork();
      if (pid == 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = address_space;
        setpgid(0, 0);
        int in = open("/dev/null", O_RDONLY);
        int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (setrlimit(RLIMIT_AS, &limit) != 0 || chdir(cwd.c_str()) != 0 || in < 0 || to < 0 ||
            dup2(in, 0) < 0 || dup2(to, 1) < 0) {
          _exit(126);
        }
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
      }
      EXPECT_GT(pid, 0);
      return pid;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    int error = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0);
    return pid;
  }

  // Its exit status; a run that does not end within a minute is killed and
  // fails the test instead of hanging it.
  int Wait(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "kvydos did not end";
    return -1;
  }

  int Run(const std::vector<std::string>& args, const std::filesystem::path& cwd,
          const std::string& path = "/usr/bin:/bin") {
    return Wait(Start(args, cwd, path));
  }

  std::string Output() { return ReadAll(root / "stdout.txt"); }

  TempDir dir;
  std::filesystem::path root;
};

TEST_F(KvydosRun, HandOffLoopRunsTheChosenProgramAndRestartsTheMenu) {
  const std::filesystem::path kvy = root / "c" / "KVY";
  const std::string log = (root / "log.txt").string();
  WriteFile(kvy / "KVY.BAT", WrapperBatch("C:\\KVY"));
  // The stand-in menu: notes each start and whether the last launch script is
  // still there, deletes it as the menu does, and the first two times writes a
  // launch script for tprog on drive D:.
  WriteScript(kvy / "kvy20",
              "echo \"menu $* in $(pwd) script=$(cat kvy20run.bat 2>/dev/null | tr -d '\\r' | tr "
              "'\\n' '|')\" >> " +
                  log +
                  "\n"
                  "rm -f kvy20run.bat\n"
                  "n=$(cat count 2>/dev/null || echo 0); n=$((n+1)); echo $n > count\n"
                  "if [ $n -le 2 ]; then printf 'D:\\r\\ncd D:\\\\GAMES\\r\\ntprog run%s \\r\\n' "
                  "$n > kvy20run.bat; fi\n"
                  "exit 9\n");
  WriteScript(root / "d" / "GAMES" / "tprog",
              "echo \"prog $* in $(pwd) cwd=$KVY_CWD\" >> " + log + "\nexit 4\n");

  // Typed as KVY from C:\ with the program's folder on the PATH.
  EXPECT_EQ(Run({"/C", "kvy"}, root / "c", kvy.string() + ":/usr/bin:/bin"), 9);

  const std::string games = (root / "d" / "GAMES").string();
  const std::string menu = "menu KlonvyStart in " + kvy.string() + " script=";
  const std::string script = "D:|cd D:\\GAMES|tprog run";
  EXPECT_EQ(ReadAll(log), menu + "\n" + "prog run1 in " + games + " cwd=C=\\KVY;D=\\GAMES;*=D\n" +
                              menu + script + "1 |\n" + "prog run2 in " + games +
                              " cwd=C=\\KVY;D=\\GAMES;*=D\n" + menu + script + "2 |\n");
  EXPECT_FALSE(std::filesystem::exists(kvy / "kvy20run.bat"));
  EXPECT_EQ(ReadAll(kvy / "count"), "3\n");
  // Echo is on only for the first line.
  EXPECT_EQ(Output(), "\nC:\\>echo off\n");
}

TEST_F(KvydosRun, ExitStatusAndErrors) {
  WriteScript(root / "c" / "three", "exit 3\n");
  WriteFile(root / "c" / "T.BAT", "@echo off\r\nthree\r\necho %1\r\n");
  EXPECT_EQ(Run({"/C", "three"}, root / "c"), 3);
  EXPECT_EQ(Run({"T.BAT", "arg"}, root / "c"), 3);
  EXPECT_EQ(Output(), "arg\n");
  EXPECT_EQ(Run({(root / "c" / "T.BAT").string(), "host"}, root / "c"), 3);
  EXPECT_EQ(Output(), "host\n");
  EXPECT_EQ(Run({"/C", "nosuch"}, root / "c"), 1);
  EXPECT_EQ(Output(), "Bad command or file name\n");
  EXPECT_EQ(Run({"/C", "echo", "hi"}, root / "c"), 0);
  EXPECT_EQ(Output(), "hi\n");
}

// Whether a process has a handler of its own for SIGINT, from the mask of
// caught signals in /proc.
bool CatchesInterrupt(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) {
      return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
    }
  }
  return false;
}

TEST_F(KvydosRun, CtrlCEndsAGotoLoop) {
  WriteFile(root / "c" / "LOOP.BAT", "@echo off\r\n:again\r\ngoto again\r\n");
  pid_t pid = Start({"LOOP"}, root / "c");
  // Once kvydos has its handler, Ctrl-C reaches the interpreter, not the
  // default action.
  for (int i = 0; i < 3000 && !CatchesInterrupt(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(-pid, SIGINT);
  EXPECT_EQ(Wait(pid), 130);
  EXPECT_EQ(Output(), "^C\n");
}

TEST_F(KvydosRun, CtrlCGoesToTheRunningChildAndEndsTheBatch) {
  const std::filesystem::path started = root / "started";
  WriteScript(root / "c" / "sleeper", "echo $$ > " + started.string() + "\nexec sleep 30\n");
  WriteFile(root / "c" / "T.BAT", "@echo off\r\nsleeper\r\necho after\r\n");
  pid_t pid = Start({"T"}, root / "c");
  // The script notes its process and becomes `sleep`: wait for both.
  auto sleeping = [&] {
    std::ifstream pid_file(started);
    std::string child;
    if (!(pid_file >> child)) return false;
    std::ifstream comm("/proc/" + child + "/comm");
    std::string name;
    return comm >> name && name == "sleep";
  };
  for (int i = 0; i < 3000 && !sleeping(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(-pid, SIGINT);  // as the terminal does: to the whole foreground group
  EXPECT_EQ(Wait(pid), 130);
  EXPECT_EQ(Output(), "^C\n");
}

// Links planted in drive C: that lead to files and a folder outside it are
// not there for kvydos; links that stay inside the drive still work.
class KvydosLinks : public KvydosRun {
 protected:
  void SetUp() override {
    KvydosRun::SetUp();
    const std::filesystem::path outside = root / "outside";
    const std::filesystem::path c = root / "c";
    WriteFile(outside / "EVIL.BAT", "@echo escaped\r\n");
    WriteScript(outside / "PROG", "touch " + (root / "escaped").string() + "\n");
    std::filesystem::create_symlink(outside / "EVIL.BAT", c / "LNKBAT.BAT");
    std::filesystem::create_symlink(outside / "PROG", c / "LNKPROG");
    std::filesystem::create_symlink(outside, c / "LNKDIR");
    WriteFile(c / "SUB" / "REAL.BAT", "@echo inside\r\n");
    std::filesystem::create_symlink(c / "SUB" / "REAL.BAT", c / "INLINK.BAT");
    std::filesystem::create_symlink("SUB/REAL.BAT", c / "RELLINK.BAT");
  }
};

TEST_F(KvydosLinks, LeadingOutIsNotThereStayingInsideWorks) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
  };
  const std::string bad = "Bad command or file name\n";
  const Case cases[] = {
      {{"/C", "LNKBAT"}, 1, bad},
      {{"/C", "call", "LNKBAT"}, 1, bad},
      {{"/C", "LNKPROG"}, 1, bad},
      {{"/C", "LNKDIR\\EVIL"}, 1, bad},
      {{"/C", "LNKDIR\\PROG"}, 1, bad},
      {{"/C", "if", "exist", "LNKBAT.BAT", "echo", "seen"}, 0, ""},
      {{"/C", "if", "exist", "LNKDIR\\EVIL.BAT", "echo", "seen"}, 0, ""},
      {{"/C", "type", "LNKBAT.BAT"}, 0, "File not found - LNKBAT.BAT\n"},
      {{"/C", "INLINK"}, 0, "inside\n"},
      {{"/C", "call", "RELLINK"}, 0, "inside\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(Run(c.args, root / "c"), c.status) << line;
    EXPECT_EQ(Output(), c.output) << line;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "escaped"));
}

TEST_F(KvydosRun, VariablesReachHostProgramsButNotKvydosOwnFolderState) {
  WriteScript(root / "c" / "show", "echo \"[$KVYTEST] $KVY_CWD\"\n");
  WriteFile(root / "c" / "T.BAT",
            "@echo off\r\nset KVYTEST=a  b\r\nset KVY_CWD=bogus\r\nshow\r\nset KVYTEST=\r\n"
            "show\r\n");
  EXPECT_EQ(Run({"T"}, root / "c"), 0);
  EXPECT_EQ(Output(), "[a  b] C=\\;D=\\;*=C\n[] C=\\;D=\\;*=C\n");
}

// The runner starts the file the lookup opened, even when its name was
// given to another file since: an ELF program and a "#!" script.
TEST_F(KvydosRun, RunnerStartsTheOpenedFileNotItsName) {
  struct Case {
    const char* name;
    bool script;
  };
  for (const Case& c : {Case{"elf", false}, Case{"script", true}}) {
    const std::filesystem::path program = root / "c" / c.name;
    const std::filesystem::path opened_ran = root / (std::string(c.name) + ".opened");
    const std::filesystem::path swapped_ran = root / (std::string(c.name) + ".swapped");
    if (c.script) {
      WriteScript(program, "touch \"$1\"\n");
    } else {
      std::filesystem::copy_file("/usr/bin/touch", program);
    }
    pc::UniqueFd fd(open(program.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd) << c.name;
    WriteScript(root / "swap", "touch " + swapped_ran.string() + "\n");
    std::filesystem::rename(root / "swap", program);

    kvydos::ProgramCall call;
    call.program = program;
    call.fd = fd.get();
    call.args = {opened_ran.string()};
    call.folder = root;
    kvydos::SpawnRunner runner;
    EXPECT_EQ(runner.Run(call), 0) << c.name;
    EXPECT_TRUE(std::filesystem::exists(opened_ran)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(swapped_ran)) << c.name;
  }
}

// A script whose interpreter is missing cannot start: DOS's message, from a
// /C line (where the program would take kvydos's place) and from a batch file
// that goes on after it.
TEST_F(KvydosRun, ProgramThatCannotStartIsABadCommand) {
  WriteFile(root / "c" / "broken", "#!/nonexistent/interpreter\n");
  std::filesystem::permissions(root / "c" / "broken", std::filesystem::perms::owner_all);
  WriteFile(root / "c" / "T.BAT", "@echo off\r\nbroken\r\necho after\r\n");
  EXPECT_EQ(Run({"/C", "broken"}, root / "c"), 1);
  EXPECT_EQ(Output(), "Bad command or file name\n");
  EXPECT_EQ(Run({"T"}, root / "c"), 0);
  EXPECT_EQ(Output(), "Bad command or file name\nafter\n");
}

TEST_F(KvydosRun, PauseAtTheEndOfInputGoesOn) {
  EXPECT_EQ(Run({"/C", "pause"}, root / "c"), 0);
  EXPECT_EQ(Output(), "Press any key to continue . . .\n");
}

TEST_F(KvydosRun, EightyThousandCallWordsEndInsteadOfGrowing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  std::vector<std::string> args{"/C"};
  args.insert(args.end(), 80000, "call");
  args.push_back("X");
  int status = Wait(Start(args, root / "c", "/usr/bin:/bin", rlim_t{1} << 30));
  EXPECT_LT(status, 128);
  EXPECT_EQ(Output(), "Insufficient memory\n");
}

}  // namespace
}  // namespace kvytest
