// The real kvydos binary over drives mapped with KVY_DRIVES: the hand-off
// loop of the wrapper batch file with a stand-in for the menu program, exit
// statuses, and Ctrl-C reaching a goto loop and a running child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "run/run_flow.h"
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
  // standard output to a file and standard input from /dev/null.
  pid_t Start(const std::vector<std::string>& args, const std::filesystem::path& cwd,
              const std::string& path = "/usr/bin:/bin") {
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string out = (root / "stdout.txt").string();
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

TEST_F(KvydosRun, CtrlCEndsAGotoLoop) {
  WriteFile(root / "c" / "LOOP.BAT", "@echo off\r\n:again\r\ngoto again\r\n");
  pid_t pid = Start({"LOOP"}, root / "c");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(-pid, SIGINT);
  EXPECT_EQ(Wait(pid), 130);
  EXPECT_EQ(Output(), "^C\n");
}

TEST_F(KvydosRun, CtrlCGoesToTheRunningChildAndEndsTheBatch) {
  const std::filesystem::path started = root / "started";
  WriteScript(root / "c" / "sleeper", "echo $$ > " + started.string() + "\nexec sleep 30\n");
  WriteFile(root / "c" / "T.BAT", "@echo off\r\nsleeper\r\necho after\r\n");
  pid_t pid = Start({"T"}, root / "c");
  for (int i = 0; i < 3000 && !std::filesystem::exists(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(-pid, SIGINT);  // as the terminal does: to the whole foreground group
  EXPECT_EQ(Wait(pid), 130);
  EXPECT_EQ(Output(), "^C\n");
}

}  // namespace
}  // namespace kvytest
