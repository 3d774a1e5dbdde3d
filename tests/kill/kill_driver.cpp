// The process the kill test kills, and the restart that judges each kill.
//
//   kvy_kill_driver save DIR FIRST_ROUND MARKER
//     Opens the store in DIR (drive C:) and saves round after round through
//     the real store: round r shows page r mod 30, fills its 20 buttons and
//     heading with the round's own marker text, and saves the page and the
//     page number. After each completed round it writes "r" and a line end
//     to standard output (the test's pipe). It never ends by itself.
//   kvy_kill_driver check DIR LAST_ROUND MARKER [mended]
//     A restart: OpenStore as the launcher starts, then every page loaded,
//     compared with what the completed rounds up to LAST_ROUND saved (the
//     round after it may have landed too). "mended": an earlier check
//     deleted the page file and no round completed since, so the first page
//     is right too. Prints one line:
//       landed=<where the kill hit> start=ok|failed:<report> lost=<buttons> page=ok|lost
//     A failed start is mended as a user would (the configuration file
//     deleted) before the buttons are counted.
//
// Where a kill landed comes from MARKER, a small file the save process maps
// shared: before and after every file operation it notes the store step, the
// libc call and the file's name (the calls below are interposed in this
// program, so whatever the DOS layer uses is seen). A mapped page survives
// SIGKILL, so the restart reads the last note.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "store/store.h"

namespace {

// ---- The marker ---------------------------------------------------------------

// A fresh marker reads as kStarting: the process runs, the store is not open yet.
enum class Step : std::uint32_t {
  kStarting,
  kStart,
  kLoadPage,
  kFill,
  kSavePage,
  kSaveConfig,
  kReport,
  kBetween
};
constexpr const char* kStepNames[] = {
    "starting",   "OpenStore",           "LoadPage",      "filling the page", "SavePage",
    "SaveConfig", "reporting the round", "between rounds"};

struct Marker {
  std::uint32_t step = 0;
  std::uint32_t in_call = 0;  // 1 while a file operation runs
  char call[16] = {};
  char file[48] = {};
};

Marker* g_marker = nullptr;
bool g_tracing = false;
char g_fd_names[256][48];  // the file name each open descriptor was opened with

void SetStep(Step s) {
  if (g_marker) g_marker->step = static_cast<std::uint32_t>(s);
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void Note(const char* call, const char* file) {
  if (!g_tracing || g_marker == nullptr) return;
  std::snprintf(g_marker->call, sizeof g_marker->call, "%s", call);
  std::snprintf(g_marker->file, sizeof g_marker->file, "%s", file);
  g_marker->in_call = 1;
}
void NoteFd(const char* call, int fd) {
  if (fd >= 0 && fd < 256 && g_fd_names[fd][0]) return Note(call, g_fd_names[fd]);
  Note(call, fd == STDOUT_FILENO ? "the pipe" : "a descriptor it did not open");
}
void Done() {
  if (g_tracing && g_marker) g_marker->in_call = 0;
}
void Remember(int fd, const char* path) {
  if (fd >= 0 && fd < 256)
    std::snprintf(g_fd_names[fd], sizeof g_fd_names[fd], "%s", BaseName(path));
}

// The save process's marker, mapped shared so every note is in the file at once.
Marker* MapMarker(const char* path) {
  const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, sizeof(Marker)) != 0) return nullptr;
  void* at = mmap(nullptr, sizeof(Marker), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  return at == MAP_FAILED ? nullptr : static_cast<Marker*>(at);
}

// The last note of a killed process: missing when the kill came before the
// process made its marker, all zero (kStarting) when it came before the
// marker had its size.
std::optional<Marker> ReadMarker(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Marker m;
  const ssize_t n = ::read(fd, &m, sizeof m);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof m)) m = Marker{};
  return m;
}

// Whether an open call carries a mode argument.
bool NeedsMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// ---- Interposed file calls ------------------------------------------------------
// Each notes itself in the marker, calls the C library's own function and
// clears the note.

extern "C" {

int open(const char* path, int flags, ...) {
  static auto real = Real<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if (NeedsMode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  Note(flags & O_TRUNC ? "open+trunc" : (flags & O_CREAT ? "open+create" : "open"), BaseName(path));
  const int fd = real(path, flags, mode);
  Remember(fd, path);
  Done();
  return fd;
}
int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (NeedsMode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return open(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  static auto real = Real<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  if (NeedsMode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  Note(flags & O_TRUNC ? "openat+trunc" : (flags & O_CREAT ? "openat+create" : "openat"),
       BaseName(path));
  const int fd = real(dir, path, flags, mode);
  Remember(fd, path);
  Done();
  return fd;
}
int openat64(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (NeedsMode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return openat(dir, path, flags, mode);
}
ssize_t read(int fd, void* buf, size_t n) {
  static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
  NoteFd("read", fd);
  const ssize_t r = real(fd, buf, n);
  Done();
  return r;
}
ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  NoteFd("write", fd);
  const ssize_t r = real(fd, buf, n);
  Done();
  return r;
}
int fsync(int fd) {
  static auto real = Real<int (*)(int)>("fsync");
  NoteFd("fsync", fd);
  const int r = real(fd);
  Done();
  return r;
}
int fdatasync(int fd) {
  static auto real = Real<int (*)(int)>("fdatasync");
  NoteFd("fdatasync", fd);
  const int r = real(fd);
  Done();
  return r;
}
int ftruncate(int fd, off_t length) {
  static auto real = Real<int (*)(int, off_t)>("ftruncate");
  NoteFd("ftruncate", fd);
  const int r = real(fd, length);
  Done();
  return r;
}
int close(int fd) {
  static auto real = Real<int (*)(int)>("close");
  NoteFd("close", fd);
  const int r = real(fd);
  if (fd >= 0 && fd < 256) g_fd_names[fd][0] = '\0';
  Done();
  return r;
}
int unlink(const char* path) {
  static auto real = Real<int (*)(const char*)>("unlink");
  Note("unlink", BaseName(path));
  const int r = real(path);
  Done();
  return r;
}
int unlinkat(int dir, const char* path, int flags) {
  static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
  Note("unlinkat", BaseName(path));
  const int r = real(dir, path, flags);
  Done();
  return r;
}
int rename(const char* from, const char* to) {
  static auto real = Real<int (*)(const char*, const char*)>("rename");
  const std::string both = std::string(BaseName(from)) + ">" + BaseName(to);
  Note("rename", both.c_str());
  const int r = real(from, to);
  Done();
  return r;
}
int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  const std::string both = std::string(BaseName(from)) + ">" + BaseName(to);
  Note("renameat", both.c_str());
  const int r = real(from_dir, from, to_dir, to);
  Done();
  return r;
}
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  const std::string both = std::string(BaseName(from)) + ">" + BaseName(to);
  Note("renameat2", both.c_str());
  const int r = real(from_dir, from, to_dir, to, flags);
  Done();
  return r;
}
int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
  const std::string both = std::string(BaseName(from)) + ">" + BaseName(to);
  Note("linkat", both.c_str());
  const int r = real(from_dir, from, to_dir, to, flags);
  Done();
  return r;
}

}  // extern "C"

namespace {

// ---- The rounds -------------------------------------------------------------------

int PageOf(long round) {
  return static_cast<int>(round % kvy::kPageCount);
}

// Button e of the page as round `round` saves it; entry 20 is the heading.
kvy::ButtonEntry RoundEntry(long round, int e) {
  const std::string mark =
      "R" + std::to_string(round) + "P" + std::to_string(PageOf(round)) + "E" + std::to_string(e);
  kvy::ButtonEntry entry;
  entry.Name.Assign(mark);
  entry.Directory.Assign("C:\\GAMES\\" + mark.substr(0, 8));
  entry.FileName.Assign("GAME.EXE");
  entry.Parameters.Assign("/round " + mark);
  return entry;
}

bool SameEntry(const kvy::ButtonEntry& a, const kvy::ButtonEntry& b) {
  return a.Name.View() == b.Name.View() && a.Directory.View() == b.Directory.View() &&
         a.FileName.View() == b.FileName.View() && a.Parameters.View() == b.Parameters.View();
}

class KeptConsole : public pc::ConsoleIo {
 public:
  bool IsTerminal() override { return false; }
  void WriteBytes(std::string_view bytes) override { output.append(bytes); }
  int ReadByte(int) override { return -2; }
  std::string output;
};

void UseDrive(const char* dir) {
  setenv("KVY_DRIVES", (std::string("C=") + dir).c_str(), 1);
  unsetenv("KVY_CWD");
  if (chdir(dir) != 0) {
    std::perror(dir);
    std::exit(2);
  }
}

int Save(const char* dir, long first_round, const char* marker_path) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
  g_marker = MapMarker(marker_path);
  if (g_marker == nullptr) {
    std::perror(marker_path);
    return 2;
  }
  UseDrive(dir);
  g_tracing = true;
  SetStep(Step::kStart);
  kvy::OpenStore();
  for (long round = first_round;; ++round) {
    SetStep(Step::kLoadPage);
    kvy::CurrentPage = PageOf(round);
    kvy::LoadPage();
    SetStep(Step::kFill);
    for (int e = 0; e <= kvy::kHeadingEntry; ++e) kvy::PageBuffer.Entries[e] = RoundEntry(round, e);
    SetStep(Step::kSavePage);
    kvy::SavePage();
    SetStep(Step::kSaveConfig);
    kvy::SaveConfig();
    SetStep(Step::kReport);
    const std::string line = std::to_string(round) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return 3;
    SetStep(Step::kBetween);
  }
}

// Opens the store as a restart does; false with the report when it stops.
bool Start(std::string& report) {
  pc::ResetMachine();
  kvy::ResetStore();
  auto console = std::make_unique<KeptConsole>();
  KeptConsole& kept = *console;
  pc::UseConsoleIo(std::move(console));
  try {
    kvy::OpenStore();
    return true;
  } catch (const pc::ProgramExit& exit) {
    report = kept.output;
    while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.pop_back();
    if (report.empty()) report = "exit " + std::to_string(exit.code);
    for (char& c : report) {
      if (c == ' ') c = '_';
    }
    return false;
  }
}

int Check(const char* dir, long last_round, const char* marker_path, bool mended) {
  // No marker: the kill came before the process had made its own.
  std::string landed = "before main";
  if (const std::optional<Marker> m = ReadMarker(marker_path)) {
    const std::uint32_t step = m->step < std::size(kStepNames) ? m->step : 0;
    landed = kStepNames[step];
    landed += m->in_call ? std::string(": ") + m->call + " " + m->file
                         : std::string(": between file operations");
  }
  for (char& c : landed) {
    if (c == ' ') c = '_';
  }
  UseDrive(dir);
  pc::SetExitHandler([](int code) { throw pc::ProgramExit{code}; });

  std::string report;
  const bool started = Start(report);
  // The page of the last completed round, or of the next one; before any
  // round the first page.
  const bool page_ok =
      started && (kvy::CurrentPage == (last_round >= 1 && !mended ? PageOf(last_round) : 0) ||
                  kvy::CurrentPage == PageOf(last_round + 1));
  if (!started) {
    // What a user does when the launcher will not start: delete the page file.
    ::unlink("kvy20.cfg");
    std::string again;
    if (!Start(again)) {
      std::printf("landed=%s start=failed:%s lost=%d page=lost\n", landed.c_str(), report.c_str(),
                  kvy::kPageCount * kvy::kPageButtons);
      return 0;
    }
  }
  int lost = 0;
  for (int page = 0; page < kvy::kPageCount; ++page) {
    kvy::CurrentPage = page;
    try {
      kvy::LoadPage();
    } catch (const pc::ProgramExit&) {
      lost += kvy::kPageButtons;
      continue;
    }
    // The last completed round that saved this page, and the one after the
    // last completed round, which may have landed before the kill.
    const long saved =
        last_round - ((last_round - page) % kvy::kPageCount + kvy::kPageCount) % kvy::kPageCount;
    const long next = last_round + 1;
    for (int e = 0; e <= kvy::kHeadingEntry; ++e) {
      const kvy::ButtonEntry& got = kvy::PageBuffer.Entries[e];
      const bool as_saved = saved >= 1 ? SameEntry(got, RoundEntry(saved, e)) : got.Name.Empty();
      const bool as_next = PageOf(next) == page && SameEntry(got, RoundEntry(next, e));
      if (!as_saved && !as_next && e < kvy::kPageButtons) ++lost;
    }
  }
  const std::string start = started ? "ok" : "failed:" + report;
  std::printf("landed=%s start=%s lost=%d page=%s\n", landed.c_str(), start.c_str(), lost,
              page_ok ? "ok" : "lost");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "usage: %s save DIR FIRST_ROUND MARKER | check DIR LAST_ROUND MARKER [mended]\n",
                 argv[0]);
    return 2;
  }
  const std::string_view mode = argv[1];
  const long round = std::strtol(argv[3], nullptr, 10);
  if (mode == "save") return Save(argv[2], round, argv[4]);
  if (mode == "check")
    return Check(argv[2], round, argv[4], argc == 6 && std::string_view(argv[5]) == "mended");
  std::fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}
