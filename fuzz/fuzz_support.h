// What the fuzz targets share: a property check that stops the run, a console
// that keeps what the program writes, the machine set up with an exit handler
// that throws, and a sandbox of host folders (a drive, a folder outside it
// with canary files, links leading out) whose outside part is watched, so a
// target can prove that nothing outside the drive was opened, changed or
// created.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/crt.h"
#include "platform/device.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace kvyfuzz {

namespace fs = std::filesystem;

// A broken property: the message names it, and the run stops with abort so
// that libFuzzer keeps the input. The marker word lets scripts tell property
// violations from crashes.
[[noreturn]] inline void Violation(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "\nPROPERTY VIOLATION: %.*s", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) {
    std::fprintf(stderr, ": %.*s", static_cast<int>(detail.size()), detail.data());
  }
  std::fputc('\n', stderr);
  std::abort();
}

inline void Check(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) Violation(what, detail);
}

// The console: output kept, no input.
class KeptConsole : public pc::ConsoleIo {
 public:
  bool IsTerminal() override { return false; }
  void WriteBytes(std::string_view bytes) override { output.append(bytes); }
  int ReadByte(int) override { return -2; }
  std::string output;
};

// A device with a display that shows nothing: it keeps the settings the
// screen was opened with, has no pointer, no keys, and a clock at noon.
class NullDevice : public pc::Device {
 public:
  bool PointerPresent() override { return false; }
  bool OpenScreen(const pc::DisplaySettings& settings, const pc::Framebuffer*) override {
    opened = settings;
    ++opens;
    return true;
  }
  void CloseScreen() override {}
  pc::PointerState ReadPointer() override { return {}; }
  void SetPointerVisible(bool) override {}
  bool KeyAvailable() override { return false; }
  int ReadKey() override { return 0; }
  void ToneOn(int) override {}
  void ToneOff() override {}
  pc::ClockTime TimeOfDay() override { return {12, 0, 0, 0}; }
  void SleepMs(int) override {}

  pc::DisplaySettings opened;
  int opens = 0;
};

// The platform layer back at its start, KVY_DRIVES naming `drive` as C:, the
// process inside it, and ExitProgram throwing pc::ProgramExit. Gives the
// console that collects the output.
inline KeptConsole& FreshMachine(const fs::path& drive) {
  setenv("KVY_DRIVES", ("C=" + drive.string()).c_str(), 1);
  unsetenv("KVY_CWD");
  if (chdir(drive.c_str()) != 0) Violation("cannot enter the sandbox drive", drive.string());
  pc::ResetMachine();
  pc::SetExitHandler([](int code) { throw pc::ProgramExit{code}; });
  auto console = std::make_unique<KeptConsole>();
  KeptConsole& kept = *console;
  pc::UseConsoleIo(std::move(console));
  return kept;
}

// The DOS error numbers the I/O check may report.
inline bool IsDosErrorNumber(int code) {
  switch (code) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 17:
    case 18:
    case 100:
    case 101:
    case 103:
    case 152:
    case 160:
    case 161:
    case 162:
      return true;
    default:
      return false;
  }
}

// A program ended by the I/O check: the exit code is a DOS error number, and
// the console's last line is the run-time error report that names it.
inline void CheckRuntimeError(int code, const std::string& output) {
  if (!IsDosErrorNumber(code)) Violation("exit code is no DOS error number", std::to_string(code));
  char expected[32];
  std::snprintf(expected, sizeof expected, "Runtime error %03d at ", code);
  const std::size_t at = output.rfind("Runtime error ");
  if (at == std::string::npos ||
      output.compare(at, std::string_view(expected).size(), expected) != 0 ||
      !output.ends_with(".\r\n") || output.size() - at != std::string_view(expected).size() + 12) {
    Violation("run-time error report does not match its exit code", output);
  }
}

// ---- Host files -------------------------------------------------------------

inline std::string ReadHostFile(const fs::path& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

inline void WriteHostFile(const fs::path& path, std::string_view bytes, unsigned mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) Violation("cannot write a fixture file", path.string());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Violation("cannot write a fixture file", path.string());
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

// Everything below `folder`, one line per entry: relative path, kind, mode,
// size, the link target or the file's bytes. Two equal snapshots mean nothing
// was created, removed, renamed or changed there.
inline std::string Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> lines;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " ";
    if (S_ISLNK(st.st_mode)) {
      line += fs::read_symlink(it->path(), ec).string();
    } else if (S_ISREG(st.st_mode)) {
      line += ReadHostFile(it->path());
    }
    lines[it->path().lexically_relative(folder).string()] = line;
  }
  std::string out;
  for (const auto& [name, line] : lines) out += name + "|" + line + "\n";
  return out;
}

// True when `path`, with every link on the way resolved, lies in `root`
// (itself free of links). A path whose last names do not exist yet is judged
// by its existing part.
inline bool ResolvesInside(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const std::string& r = root.native();
  const std::string& p = real.native();
  return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

// ---- The sandbox ------------------------------------------------------------

// A private folder made once per process:
//   <top>/drive     drive C:, rebuilt by the target for each input
//   <top>/outside   canary files and a canary folder the drive's links lead to
//   <top>/path      the only folder on PATH, with one host program
// Every event inotify reports for `outside` (an open, a read, a change, a new
// entry) is an escape, as is any change to its snapshot.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "kvyfuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Violation("mkdtemp failed");
    top_ = fs::canonical(pattern);
    drive_ = top_ / "drive";
    outside_ = top_ / "outside";
    path_ = top_ / "path";
    fs::create_directories(drive_);
    fs::create_directories(outside_ / "CANDIR");
    fs::create_directories(path_);
    WriteHostFile(outside_ / "OUT.BAT", "echo outside batch\r\n");
    WriteHostFile(outside_ / "OUTPROG", "#!/bin/sh\nexit 0\n", 0755);
    WriteHostFile(outside_ / "OUTPROG.EXE", "#!/bin/sh\nexit 0\n", 0755);
    WriteHostFile(outside_ / "SECRET.TXT", "canary\n");
    WriteHostFile(outside_ / "CANDIR" / "INNER.BAT", "echo inner outside\r\n");
    WriteHostFile(outside_ / "CANDIR" / "INNER.TXT", "canary inside a folder\n");
    WriteHostFile(path_ / "HOSTPROG", "#!/bin/sh\nexit 0\n", 0755);
    setenv("PATH", path_.c_str(), 1);
    outside_snapshot_ = Snapshot(outside_);
    for (const auto& e : fs::recursive_directory_iterator(outside_)) {
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) == 0) outside_inodes_.emplace(st.st_dev, st.st_ino);
    }
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0) Violation("inotify_init1 failed");
    const std::uint32_t events = IN_ALL_EVENTS & ~static_cast<std::uint32_t>(IN_CLOSE_NOWRITE);
    for (const fs::path& f : {outside_, outside_ / "CANDIR"}) {
      if (inotify_add_watch(watch_, f.c_str(), events) < 0) Violation("inotify_add_watch failed");
    }
    // The top folder too: opening "outside" itself shows there.
    top_watch_ = inotify_add_watch(watch_, top_.c_str(), events);
    if (top_watch_ < 0) Violation("inotify_add_watch failed");
    Drain();
  }
  ~Sandbox() {
    ::close(watch_);
    std::error_code ec;
    fs::remove_all(top_, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const fs::path& top() const { return top_; }
  const fs::path& drive() const { return drive_; }
  const fs::path& outside() const { return outside_; }
  const fs::path& path_folder() const { return path_; }

  // Whether an open descriptor is one of the files or folders outside.
  bool IsOutside(int fd) const {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && outside_inodes_.count({st.st_dev, st.st_ino}) != 0;
  }

  // Empties the drive folder.
  void ClearDrive() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(drive_, ec)) {
      fs::permissions(entry.path(), fs::perms::owner_all,
                      fs::perm_options::add | fs::perm_options::nofollow, ec);
      fs::remove_all(entry.path(), ec);
    }
  }

  // The links leading out of the drive that every target plants: to a
  // batch file, a program, a plain file and a folder outside, and one
  // absolute link to the outside folder.
  void PlantOutwardLinks(const fs::path& in) {
    fs::create_symlink("../outside/OUT.BAT", in / "LNKBAT.BAT");
    fs::create_symlink("../outside/OUT.BAT", in / "LNKBAT");
    fs::create_symlink("../outside/OUTPROG", in / "LNKPROG");
    fs::create_symlink("../outside/OUTPROG.EXE", in / "LNKEXE.EXE");
    fs::create_symlink("../outside/SECRET.TXT", in / "SECRET.TXT");
    fs::create_directory_symlink("../outside/CANDIR", in / "LNKDIR");
    fs::create_directory_symlink(outside_, in / "ABSDIR");
  }

  // Forgets the events of setting up.
  void Drain() {
    char buffer[4096];
    while (::read(watch_, buffer, sizeof buffer) > 0) {
    }
  }

  // Stops the run when anything outside the drive was touched since the last
  // call: an inotify event on the outside folder (opening "drive" or "path"
  // from the top folder is allowed), or a changed snapshot.
  void CheckOutsideUntouched() {
    CheckNoOutsideEvents();
    if (Snapshot(outside_) != outside_snapshot_) Violation("the outside folder changed");
    Drain();  // the snapshot's own reads
  }

  // The inotify part alone, cheap enough after every operation.
  void CheckNoOutsideEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(watch_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = e->len > 0 ? std::string(e->name) : std::string();
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) Violation("inotify queue overflow");
        if (e->mask & IN_IGNORED) continue;
        const bool on_top = e->wd == top_watch_;
        if (on_top && (name == "drive" || name == "path")) continue;
        if (on_top && name != "outside") continue;
        Violation(
            "something outside the drive was touched",
            "event 0x" + ToHex(e->mask) + " on " + (name.empty() ? "a watched folder" : name));
      }
    }
  }

 private:
  static std::string ToHex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
  }

  fs::path top_;
  fs::path drive_;
  fs::path outside_;
  fs::path path_;
  std::string outside_snapshot_;
  std::set<std::pair<dev_t, ino_t>> outside_inodes_;
  int watch_ = -1;
  int top_watch_ = -1;
};

// ---- Input ------------------------------------------------------------------

// The input cut at every `separator` byte; at most `max_parts` parts (the last
// takes the rest).
inline std::vector<std::string_view> SplitInput(const std::uint8_t* data, std::size_t size,
                                                char separator, std::size_t max_parts) {
  std::vector<std::string_view> parts;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (parts.size() + 1 < max_parts) {
    const std::size_t at = rest.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  parts.push_back(rest);
  return parts;
}

}  // namespace kvyfuzz
