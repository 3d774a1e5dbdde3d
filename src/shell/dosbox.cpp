// Starting the emulator for one DOS program and bringing its exit code back;
// the mounts and texts come from dosbox_plan.h.
#include "shell/dosbox.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "shell/child_process.h"
#include "shell/dosbox_plan.h"
#include "shell/program_kind.h"

namespace kvydos {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMissingLine =
    "DOSBox is needed to run this DOS program: install the Debian package dosbox "
    "(apt-get install dosbox), or set KVY_DOSBOX to the emulator";
constexpr std::string_view kConfigName = "dosbox.conf";
constexpr std::string_view kLogName = "dosbox.log";
constexpr std::size_t kDriverFileLimit = 4096;
constexpr std::size_t kLogLimit = 1 << 16;
constexpr std::string_view kFatalError = "Exit to error: ";
// The descriptor number the program file has in the emulator when it is
// reached through a link.
constexpr int kProgramFdInChild = 9;

void SayLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool IsExecutableFile(const fs::path& file) {
  struct stat st {};
  // stat follows symbolic links, so a link to an executable counts. A folder can also pass the
  // X_OK test, hence the check for a regular file.
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

// A folder name that can stand quoted in the emulator's configuration.
bool IsPlainPath(std::string_view path) {
  // Demands an absolute path and refuses blanks, quotes and '%', which would change the meaning of
  // a quoted mount line. An empty path is refused before front() is called on it.
  if (path.empty() || path.front() != '/') return false;
  for (char c : path) {
    const bool plain =
        pc::IsAsciiLetter(c) || pc::IsAsciiDigit(c) || c == '/' || c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

std::string ReadSmallFile(const fs::path& file, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(limit));
  // Cuts the buffer to the bytes really read: a file that is missing or cannot be opened gives an
  // empty string, and a longer one gives its first `limit` bytes.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

bool WriteFile(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing writes out what is still buffered, so a full disk shows up in the stream state tested
  // below and not silently in a destructor.
  out.close();
  return static_cast<bool>(out);
}

std::string LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // Trailing line ends are gone by now, so "a\nb\r\n" gives "b" and not an empty last line. A text
  // without a newline is returned whole.
  const std::size_t nl = text.find_last_of('\n');
  return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

bool FullScreenWanted() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  const std::string text = ReadSmallFile(self.parent_path() / "EGAVGA.BGI", kDriverFileLimit);
  const std::optional<pc::DisplaySettings> settings = pc::ParseDriverFile(text);
  return settings && settings->fullscreen;
}

// The private folder of one run, removed with everything in it when it goes.
// The links to the drives are removed one by one first, so nothing behind
// them is ever touched.
class RunFolder {
 public:
  RunFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // The base folder ends up inside the emulator's configuration, so a TMPDIR with other than
    // plain characters is passed over for /tmp.
    std::string base = tmp != nullptr && IsPlainPath(tmp) ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string templ = base + "/kvydos-dosbox-XXXXXX";
    // mkdtemp fills in the X's in place, so `templ` holds the real name afterwards. On failure
    // path_ stays empty, which is what Ok() reports and what keeps the destructor from removing
    // anything.
    if (::mkdtemp(templ.data()) != nullptr) path_ = templ;  // mode 0700
  }
  ~RunFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    for (const fs::path& link : links_) fs::remove(link, ec);
    fs::remove_all(path_, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  const fs::path& Path() const { return path_; }
  bool Link(const fs::path& target, const fs::path& link) {
    // Noted before the link is made. If symlink fails, the destructor's remove finds no such
    // entry, which does no harm.
    links_.push_back(link);
    return ::symlink(target.c_str(), link.c_str()) == 0;
  }

 private:
  fs::path path_;
  std::vector<fs::path> links_;
};

// The emulator's environment: the call's (or this process's) with HOME in
// the private folder, so no user configuration or key map is read and
// nothing lands in the home folder; the X authority of the real home kept.
std::vector<std::string> ChildEnvironment(const ProgramCall& call, const fs::path& home,
                                          bool sound) {
  std::vector<std::string> env = call.environment.empty() ? ProcessEnvironment() : call.environment;
  // KVY_CWD is what SpawnRunner::Run sets for host programs; the emulator gets its drive and
  // folder through the configuration instead.
  RemoveVariable(env, "KVY_CWD");
  if (!FindVariable(env, "XAUTHORITY")) {
    if (std::optional<std::string_view> old_home = FindVariable(env, "HOME")) {
      // This must come before HOME is replaced below. The old home is copied into a new string
      // first, because the view points into `env`, which PutVariable changes.
      PutVariable(env, "XAUTHORITY", std::string(*old_home) + "/.Xauthority");
    }
  }
  PutVariable(env, "HOME", home.string());
  if (!sound) PutVariable(env, "SDL_AUDIODRIVER", "dummy");
  return env;
}

// Starts the emulator and waits; its wait status, or nothing when it did
// not start.
std::optional<int> SpawnAndWait(const fs::path& dosbox, const std::vector<std::string>& args,
                                const std::vector<std::string>& env, const fs::path& folder,
                                const fs::path& log, int program_fd) {
  std::vector<std::string> argv_text = ArgumentVector(dosbox.string(), args);
  std::vector<char*> argv = NullEndedPointers(argv_text);
  // The pointer arrays need strings that can be written to and that stay in place until the spawn,
  // so both lists are held here as local copies.
  std::vector<std::string> env_text = env;
  std::vector<char*> envp = NullEndedPointers(env_text);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added. The log has to be open as descriptor
  // 1 before it is duplicated to 2, so that output and errors land in one file.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // A descriptor made by dup2 does not carry close-on-exec, so the program file stays open in the
  // emulator under this fixed number, whatever number it has here.
  if (program_fd >= 0) posix_spawn_file_actions_adddup2(&actions, program_fd, kProgramFdInChild);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigset_t empty;
  sigemptyset(&empty);
  // The child is started while this process ignores both signals, and an ignored signal stays
  // ignored across an exec. Without the reset Ctrl-C would not reach the emulator either. The two
  // settings take effect only through the flags set below.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::optional<int> wstatus;
  {
    IgnoreBreaks ignore;
    pid_t pid = -1;
    // posix_spawn returns an error number, not -1, so only 0 means a child exists to wait for. The
    // break keys are ignored from before the child starts until it has been waited for.
    if (posix_spawn(&pid, argv_text[0].c_str(), &actions, &attr, argv.data(), envp.data()) == 0) {
      int status = 0;
      if (WaitForChild(pid, status) == pid) wstatus = status;
    }
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return wstatus;
}

}  // namespace

std::optional<fs::path> FindDosbox(std::string_view setting, std::string_view path) {
  std::string name = "dosbox";
  if (!setting.empty()) {
    // A setting with a '/' is final: when that file is not executable the answer is nothing, and
    // PATH is not tried.
    if (setting.find('/') != std::string_view::npos) {
      fs::path file(setting);
      return IsExecutableFile(file) ? std::optional<fs::path>(file) : std::nullopt;
    }
    name = std::string(setting);
  }
  for (std::string_view folder : PathFolders(path)) {
    fs::path file = fs::path(folder) / name;
    if (IsExecutableFile(file)) return file;
  }
  return std::nullopt;
}

std::optional<int> RunInDosbox(const ProgramCall& call) {
  const std::string shown = call.dos_path.empty() ? call.program.string() : call.dos_path;
  // Only a DOS program reaches the emulator: a Linux binary would hang it.
  // Its kind follows the name it was found by, as the interpreter's did.
  if (call.fd >= 0) {
    // Classifies the file that is already open, so the check is made on the same file that is
    // later handed to the emulator. A call without a descriptor skips it.
    const FileKind kind = ClassifyProgramFile(call.fd, UpperExtension(shown));
    if (kind == FileKind::kWindowsProgram) {
      SayLine(kNotDosModeMessage);
      return kNotDosModeLevel;
    }
    if (kind != FileKind::kDosProgram) return std::nullopt;
  }

  const char* setting = std::getenv("KVY_DOSBOX");
  const char* path = std::getenv("PATH");
  const std::optional<fs::path> dosbox =
      FindDosbox(setting != nullptr ? setting : "", path != nullptr ? path : "");
  if (!dosbox) {
    SayLine(std::string(kMissingLine) + " (" + shown + ")");
    return kNoEmulatorLevel;
  }

  DriveRoots roots;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    roots[static_cast<std::size_t>(letter - 'A')] = pc::DriveRoot(letter);
  }
  // The letter comes from the call's DOS folder, so "d:\GAMES" gives 'D'; without one, this
  // process's current drive is used.
  const char drive =
      call.dos_folder.empty() ? pc::CurrentDrive() : pc::UpperAscii(call.dos_folder[0]);
  // Without a host folder for the current one, the program starts in its own.
  const fs::path folder = call.folder.empty() ? call.program.parent_path() : call.folder;
  const std::optional<DosboxPlan> plan = PlanDosboxRun(roots, drive, folder, call.program);
  // Lives until the function returns, so the status file and the log can still be read after the
  // emulator has ended. Each return from here on removes the folder.
  RunFolder run;
  if (!plan || !run.Ok()) {
    SayLine("DOSBox cannot be set up for this program (" + shown + ")");
    return kNoEmulatorLevel;
  }

  const fs::path mounts = run.Path() / "mnt";
  const fs::path drive_dir = run.Path() / "run";
  std::error_code ec;
  fs::create_directory(mounts, ec);
  fs::create_directory(drive_dir, ec);
  bool ready = !ec;
  for (const DosboxMount& m : plan->mounts) {
    // One link per drive, named by its letter, as in mnt/C. DosboxConfig writes only these names,
    // so a host folder with blanks or quotes never appears in the text. After a first failure no
    // further links are made.
    ready = ready && run.Link(m.host, mounts / std::string(1, m.letter));
  }
  int program_fd = -1;
  if (!plan->link_name.empty()) {
    fs::path target = call.program;
    if (call.fd >= 0) {
      program_fd = call.fd;
      // The link is resolved by the process that opens it, so "self" is the emulator and the
      // number is the one SpawnAndWait gives the descriptor there. It leads to the opened file
      // even if the name has since come to mean another.
      target = "/proc/self/fd/" + std::to_string(kProgramFdInChild);
    }
    ready = ready && run.Link(target, drive_dir / plan->link_name);
  }
  const char* sound = std::getenv("KVY_DOSBOX_SOUND");
  DosboxSettings settings;
  settings.fullscreen = FullScreenWanted();
  settings.sound = sound != nullptr && std::string_view(sound) == "on";
  const fs::path config = run.Path() / std::string(kConfigName);
  // The configuration and the batch file are written only when the folders and links are in place;
  // the && chain stops at the first step that fails.
  ready =
      ready &&
      WriteFile(config, DosboxConfig(*plan, mounts.string(), drive_dir.string(), settings)) &&
      WriteFile(drive_dir / std::string(kRunBatchName), RunBatch(*plan, call.tail, call.dos_set));
  if (!ready) {
    SayLine("DOSBox cannot be set up for this program (" + shown + ")");
    return kNoEmulatorLevel;
  }

  // Sends out the text still buffered here, so that it is seen before the emulator starts and not
  // after it ends.
  std::fflush(stdout);
  const fs::path log = run.Path() / std::string(kLogName);
  const std::optional<int> wstatus =
      SpawnAndWait(*dosbox, {"-conf", config.string()},
                   ChildEnvironment(call, run.Path(), settings.sound), run.Path(), log, program_fd);
  if (!wstatus) {
    SayLine(std::string(kMissingLine) + " (" + dosbox->string() + " did not start)");
    return kNoEmulatorLevel;
  }
  const std::string status = ReadSmallFile(drive_dir / std::string(kStatusName), 64);
  // The status file decides first, whatever the emulator's own exit status was: a valid code there
  // means that the batch file ran to its end. ParseStatus gives nothing for "missing", which is
  // tested next.
  if (std::optional<int> code = ParseStatus(status)) return code;
  if (status.starts_with(kProgramMissing)) return std::nullopt;
  // The emulator leaves with 0 also after its own fatal error, which it
  // reports as "Exit to error: ...".
  const std::string output = ReadSmallFile(log, kLogLimit);
  // Takes the last such message and cuts it at its line end, so one line is shown even when more
  // output follows.
  const std::size_t fatal = output.rfind(kFatalError);
  if (fatal != std::string::npos) {
    const std::size_t end = output.find_first_of("\r\n", fatal);
    SayLine("DOSBox failed: " + output.substr(fatal, end == std::string::npos ? end : end - fatal));
  } else if (!WIFEXITED(*wstatus) || WEXITSTATUS(*wstatus) != 0) {
    const std::string last = LastLine(output);
    SayLine("DOSBox failed" + (last.empty() ? std::string() : ": " + last));
  }
  // Also reached without a message when the emulator left with 0 but no code was written, as after
  // its window was closed.
  return kEndedEarlyLevel;
}

}  // namespace kvydos
