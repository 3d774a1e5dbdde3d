/*
 * Connects the interpreter to the real system: DOS drives and files, the terminal, child processes
 * and Ctrl-C. The drive methods hand their work to the pc layer and turn its error codes into
 * plain results. Run sends DOS programs to the emulator and starts others from their open
 * descriptor, either in a forked child or in place of the interpreter. One interrupt flag ties the
 * rest together: the SIGINT handler and Run set it, the key and line reads check it when a signal
 * cuts them short, and it stays set until ClearInterrupt is called.
 */
#include "shell/host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/unique_fd.h"
#include "shell/batch_file.h"
#include "shell/child_process.h"
#include "shell/dosbox.h"
#include "shell/interpreter.h"

namespace kvydos {
namespace {

// Written inside a signal handler and read by normal code, hence the volatile sig_atomic_t.
volatile std::sig_atomic_t interrupt_flag = 0;

extern "C" void OnInterrupt(int) {
  interrupt_flag = 1;
}

}  // namespace

// ---- Drives ------------------------------------------------------------------

char DosDrives::CurrentDrive() {
  return pc::CurrentDrive();
}
std::string DosDrives::CurrentDir(char drive) {
  return pc::CurrentDir(pc::UpperAscii(drive));
}
bool DosDrives::DriveExists(char letter) {
  return pc::DriveRoot(pc::UpperAscii(letter)).has_value();
}
bool DosDrives::SetCurrentDrive(char letter) {
  return pc::SetCurrentDrive(pc::UpperAscii(letter));
}
bool DosDrives::ChangeDir(std::string_view dos_path) {
  return pc::ChangeDir(dos_path) == pc::DosError::kOk;
}
std::optional<std::filesystem::path> DosDrives::HostPath(std::string_view dos_path) {
  return pc::HostPath(dos_path);
}
std::optional<pc::OpenedEntry> DosDrives::OpenFile(std::string_view dos_path) {
  pc::OpenedEntry entry;
  if (pc::OpenForReading(dos_path, entry) != pc::DosError::kOk) return std::nullopt;
  return entry;
}
bool DosDrives::FileExists(std::string_view dos_name) {
  if (dos_name.find_first_of("*?") != std::string_view::npos) {
    pc::SearchRec rec;
    return pc::FindFirst(dos_name, 0, rec) == pc::DosError::kOk;
  }
  // A name without wildcards counts as present only when it can be opened for reading, which is
  // stricter than the directory search used for patterns.
  return OpenFile(dos_name).has_value();
}
std::vector<std::string> DosDrives::FindFiles(std::string_view pattern) {
  std::vector<std::string> names;
  pc::SearchRec rec;
  for (pc::DosError e = pc::FindFirst(pattern, 0, rec); e == pc::DosError::kOk;
       e = pc::FindNext(rec)) {
    names.push_back(rec.name.Str());
  }
  return names;
}
std::string DosDrives::DirsForChild() {
  return pc::CurrentDirsForChild();
}

// ---- The host ----------------------------------------------------------------

std::optional<pc::OpenedEntry> OpenRegularFile(const std::filesystem::path& file) {
  // Non-blocking, so that a FIFO swapped in cannot stop the lookup.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  pc::OpenedEntry entry;
  // The entry takes the descriptor before the checks, so the early return has no close of its own
  // to do. fstat then looks at the file really opened, whatever its name leads to by now.
  entry.fd.reset(fd);
  if (::fstat(fd, &entry.st) != 0 || !S_ISREG(entry.st.st_mode)) return std::nullopt;
  entry.host = file;
  return entry;
}

HostSystem& RealHost() {
  static RealHostSystem host;
  return host;
}

std::vector<std::string> RealHostSystem::Environment() {
  return ProcessEnvironment();
}

std::optional<pc::OpenedEntry> RealHostSystem::OpenHostFile(const std::filesystem::path& file) {
  // Most probes along PATH miss, and a stat costs the kernel less than a
  // failed open.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return OpenRegularFile(file);
}

void RealHostSystem::WaitForKey() {
  struct termios saved {};
  bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    struct termios raw = saved;
    // Without ICANON a single key arrives at once, without Enter. ISIG is left alone, so Ctrl-C
    // still raises SIGINT, which interrupts the read below and ends the loop through the flag.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char key = 0;
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, &key, 1);
  } while (n < 0 && errno == EINTR && !InterruptPending());
  if (terminal) {
    ::tcflush(STDIN_FILENO, TCIFLUSH);  // the rest of a key that sends several bytes
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
}

bool RealHostSystem::OutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

// ---- Programs ----------------------------------------------------------------

namespace {

// Enters `folder` (unless empty) and execs the opened program, a script's
// descriptor left open across the exec for its interpreter. Returns only when
// that failed, with the reason.
int ExecOpened(int fd, const std::string& folder, bool script, char* const* argv,
               char* const* envp) {
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) return errno;
  // A script's interpreter opens the script again through this descriptor, so it must survive the
  // exec. errno is saved before the flag is put back, since fcntl could change it.
  if (script) ::fcntl(fd, F_SETFD, 0);
  ::fexecve(fd, argv, envp);
  const int error = errno;
  if (script) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return error;
}

}  // namespace

std::optional<int> SpawnRunner::Run(const ProgramCall& call) {
  if (call.kind == ProgramKind::kDos) return RunInDosbox(call);
  if (call.fd < 0) return std::nullopt;

  // Everything the child needs is made before the fork.
  std::vector<std::string> args = ArgumentVector(call.program.string(), call.args);
  std::vector<char*> argv = NullEndedPointers(args);

  std::vector<std::string> environment = call.environment;
  // Replaces any KVY_CWD already there, so the child sees exactly one. This has to precede taking
  // the pointers, as it changes the vector.
  PutVariable(environment, "KVY_CWD", call.child_dirs);
  std::vector<char*> envp = NullEndedPointers(environment);

  std::string folder = call.folder.string();
  char head[2] = {};
  // pread leaves the file offset where it was, so whoever reads the descriptor next still starts
  // at the same place.
  bool script = ::pread(call.fd, head, 2, 0) == 2 && head[0] == '#' && head[1] == '!';

  if (call.last) {
    // Nothing runs after it: the program takes the interpreter's place, with
    // Ctrl-C and Ctrl-\ back to their defaults, as its own child would have.
    DefaultBreaks();
    ExecOpened(call.fd, folder, script, argv.data(), envp.data());
    InstallInterruptHandler();
    return std::nullopt;
  }

  // The child reports a failed exec through this pipe; a successful one
  // closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  pc::UniqueFd report_read(report[0]);
  pc::UniqueFd report_write(report[1]);

  std::optional<int> status;
  // In force before the fork, so a Ctrl-C cannot hit the interpreter between the child's start and
  // the wait. The child inherits the ignoring and undoes it itself.
  IgnoreBreaks ignore;
  pid_t pid = ::fork();
  if (pid == 0) {
    DefaultBreaks();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int error = ExecOpened(call.fd, folder, script, argv.data(), envp.data());
    ssize_t ignored = ::write(report_write.get(), &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  // The parent's own copy of the write end must go before the read below; while it is open, the
  // read would never see the end of the pipe.
  report_write.reset();
  if (pid < 0) return std::nullopt;
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  report_read.reset();
  int wstatus = 0;
  // Waits even after a failed exec, so the child does not stay behind as a zombie; only then is
  // the report looked at.
  const pid_t done = WaitForChild(pid, wstatus);
  if (got == static_cast<ssize_t>(sizeof error)) return std::nullopt;  // it never started
  if (done == pid) {
    if (WIFEXITED(wstatus)) {
      status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
      // A child ended by a signal gives 128 plus its number, so SIGKILL (9) gives 137. The
      // interpreter ignored SIGINT meanwhile, so the flag is set by hand.
      status = 128 + WTERMSIG(wstatus);
      if (WTERMSIG(wstatus) == SIGINT) NoteInterrupt();
    }
  }
  return status;
}

// ---- The prompt's input ------------------------------------------------------

std::optional<std::string> FdLineInput::ReadLine() {
  std::string line;
  for (;;) {
    char c = 0;
    // Reads byte by byte so that nothing after the newline is taken from the descriptor; that
    // input stays for whoever reads it next.
    ssize_t n = ::read(fd_, &c, 1);
    if (n < 0 && errno == EINTR) {
      // An interrupt drops what was typed and gives an empty line, which callers can tell from the
      // nothing given at the end of input.
      if (InterruptPending()) return std::string();
      continue;
    }
    if (n <= 0) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    if (c == '\n') break;
    // Bytes beyond the limit are read and dropped up to the newline, so the rest of an overlong
    // line does not turn up as the next one.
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
