#include "shell/host.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/dos.h"
#include "shell/batch_file.h"

extern char** environ;

namespace kvydos {
namespace {

volatile std::sig_atomic_t interrupt_flag = 0;

extern "C" void OnInterrupt(int) {
  interrupt_flag = 1;
}

char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Sets SIGINT and SIGQUIT to be ignored for its lifetime.
class IgnoreBreaks {
 public:
  IgnoreBreaks() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~IgnoreBreaks() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  IgnoreBreaks(const IgnoreBreaks&) = delete;
  IgnoreBreaks& operator=(const IgnoreBreaks&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

}  // namespace

// ---- Drives ------------------------------------------------------------------

char DosDrives::CurrentDrive() {
  return pc::CurrentDrive();
}
std::string DosDrives::CurrentDir(char drive) {
  return pc::CurrentDir(UpperLetter(drive));
}
bool DosDrives::DriveExists(char letter) {
  return pc::DriveRoot(UpperLetter(letter)).has_value();
}
bool DosDrives::SetCurrentDrive(char letter) {
  return pc::SetCurrentDrive(UpperLetter(letter));
}
bool DosDrives::ChangeDir(std::string_view dos_path) {
  return pc::ChangeDir(dos_path) == pc::DosError::kOk;
}
std::optional<std::filesystem::path> DosDrives::HostPath(std::string_view dos_path) {
  return pc::HostPath(dos_path);
}
bool DosDrives::FileExists(std::string_view dos_name) {
  if (dos_name.find_first_of("*?") != std::string_view::npos) {
    pc::SearchRec rec;
    return pc::FindFirst(dos_name, 0, rec) == pc::DosError::kOk;
  }
  std::optional<std::filesystem::path> host = pc::HostPath(dos_name);
  std::error_code ec;
  return host && std::filesystem::is_regular_file(*host, ec);
}
std::optional<std::string> DosDrives::DosPathOf(const std::filesystem::path& host) {
  return pc::DosPathOf(host);
}
std::string DosDrives::DirsForChild() {
  return pc::CurrentDirsForChild();
}

// ---- Programs ----------------------------------------------------------------

bool IsHostProgram(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  if (::access(file.c_str(), X_OK) != 0) return false;
  std::ifstream in(file, std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  std::streamsize n = in.gcount();
  if (n >= 2 && head[0] == '#' && head[1] == '!') return true;
  return n == 4 && std::memcmp(head,
                               "\x7f"
                               "ELF",
                               4) == 0;
}

std::optional<int> SpawnRunner::Run(const ProgramCall& call) {
  std::string program = call.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> args = call.args;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::string cwd_entry = "KVY_CWD=" + call.child_dirs;
  std::vector<char*> envp;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, "KVY_CWD=", 8) != 0) envp.push_back(*e);
  }
  envp.push_back(cwd_entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string folder = call.folder.string();
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::optional<int> status;
  {
    IgnoreBreaks ignore;
    pid_t pid = -1;
    int error = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    if (error == 0) {
      int wstatus = 0;
      pid_t done;
      do {
        done = ::waitpid(pid, &wstatus, 0);
      } while (done < 0 && errno == EINTR);
      if (done == pid) {
        if (WIFEXITED(wstatus)) {
          status = WEXITSTATUS(wstatus);
        } else if (WIFSIGNALED(wstatus)) {
          status = 128 + WTERMSIG(wstatus);
          if (WTERMSIG(wstatus) == SIGINT) NoteInterrupt();
        }
      }
    }
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

// ---- The prompt's input ------------------------------------------------------

std::optional<std::string> FdLineInput::ReadLine() {
  std::string line;
  for (;;) {
    char c = 0;
    ssize_t n = ::read(fd_, &c, 1);
    if (n < 0 && errno == EINTR) {
      if (InterruptPending()) return std::string();
      continue;
    }
    if (n <= 0) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    if (c == '\n') break;
    if (line.size() < kMaxLineLength) line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// ---- Ctrl-C --------------------------------------------------------------------

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a read at the prompt returns
  sigaction(SIGINT, &action, nullptr);
}

void NoteInterrupt() {
  interrupt_flag = 1;
}
bool InterruptPending() {
  return interrupt_flag != 0;
}
void ClearInterrupt() {
  interrupt_flag = 0;
}

}  // namespace kvydos
