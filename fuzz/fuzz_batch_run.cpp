// Fuzz target: whole batch files run by the command interpreter over the
// real DOS layer, in a sandbox drive that holds links leading out of it (to
// a batch file, programs, a plain file and a folder outside), links that
// stay inside, and host programs inside the drive and on the sandbox PATH.
// No program is started: the runner records each call. The input is A.BAT,
// then after each 0x01 byte B.BAT and SUB\C.BAT; the run is the command
// line "A". A batch run that does not end by itself (a goto loop) is ended
// after a short time by the interrupt the interpreter checks between lines.
//
// Properties: nothing outside the drive is opened, read, changed or created
// (inotify and a snapshot of the outside folder); nothing in the drive
// changes; every
// program handed to the runner, and the folder it would start in, lies in
// the drive or on the PATH once links are resolved; "if exist" sees the
// files a DOS program sees.
#include <signal.h>
#include <time.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "shell/host.h"
#include "shell/interpreter.h"

namespace {

namespace fs = std::filesystem;
using kvyfuzz::Check;
using kvyfuzz::Violation;

constexpr int kMaxCalls = 500;
constexpr long kRunLimitNs = 25 * 1000 * 1000;

kvyfuzz::Sandbox& Box() {
  static kvyfuzz::Sandbox box;
  return box;
}

// Where the interpreter hands the runner the file it opened, that file is
// none of the files outside the drive.
template <typename Call>
void CheckOpened(const Call& call) {
  if constexpr (requires { call.fd; }) {
    if (call.fd >= 0 && Box().IsOutside(call.fd))
      Violation("a program outside the drive was opened to run", call.program.string());
  }
}

class RecordingRunner : public kvydos::ProgramRunner {
 public:
  std::optional<int> Run(const kvydos::ProgramCall& call) override {
    CheckOpened(call);
    calls.push_back(call);
    if (calls.size() >= kMaxCalls) kvydos::NoteInterrupt();
    return static_cast<int>(calls.size() % 3);  // some error levels for "if errorlevel"
  }
  std::vector<kvydos::ProgramCall> calls;
};

extern "C" void OnRunLimit(int) {
  kvydos::NoteInterrupt();
}

// A one-shot timer that raises the interrupt when a run takes too long.
class RunLimit {
 public:
  RunLimit() {
    struct sigaction action {};
    action.sa_handler = OnRunLimit;
    action.sa_flags = SA_RESTART;  // file calls the timer interrupts go on
    sigemptyset(&action.sa_mask);
    sigaction(SIGRTMIN + 3, &action, nullptr);
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGRTMIN + 3;
    if (timer_create(CLOCK_MONOTONIC, &ev, &timer_) != 0) Violation("timer_create failed");
  }
  void Arm(long ns) {
    itimerspec when{};
    when.it_value.tv_sec = ns / 1000000000L;
    when.it_value.tv_nsec = ns % 1000000000L;
    timer_settime(timer_, 0, &when, nullptr);
  }
  void Disarm() { Arm(0); }

 private:
  timer_t timer_{};
};

void BuildDrive(kvyfuzz::Sandbox& box, const std::vector<std::string_view>& files) {
  const fs::path& d = box.drive();
  box.ClearDrive();
  fs::create_directories(d / "SUB");
  kvyfuzz::WriteHostFile(d / "A.BAT", files[0]);
  kvyfuzz::WriteHostFile(d / "B.BAT", files.size() > 1 ? files[1] : "echo b\r\n");
  kvyfuzz::WriteHostFile(d / "SUB" / "C.BAT", files.size() > 2 ? files[2] : "echo c\r\n");
  kvyfuzz::WriteHostFile(d / "PROG", "#!/bin/sh\nexit 0\n", 0755);
  kvyfuzz::WriteHostFile(d / "SUB" / "TOOL.COM", "#!/bin/sh\nexit 0\n", 0755);
  kvyfuzz::WriteHostFile(d / "SUB" / "NOTE.TXT", "note");
  box.PlantOutwardLinks(d);
  fs::create_directory_symlink("../../outside", d / "SUB" / "UP");
  fs::create_symlink("../../outside/OUT.BAT", d / "SUB" / "OUT.BAT");
  fs::create_directory_symlink("SUB", d / "INLINK");
  fs::create_symlink("B.BAT", d / "INBAT.BAT");
  fs::create_symlink("PROG", d / "INPROG");
}

// The real drives, with every "if exist" answer compared with what the DOS
// layer shows a program: an ordinary file (hidden and system ones included)
// that a search finds. A link leading out is not there for DOS programs, so
// it must not be there for batch files either.
class CheckedDrives : public kvydos::DosDrives {
 public:
  bool FileExists(std::string_view dos_name) override {
    const bool seen = kvydos::DosDrives::FileExists(dos_name);
    pc::SearchRec rec;
    const bool shown =
        pc::FindFirst(dos_name, pc::attr::kHidden | pc::attr::kSystem, rec) == pc::DosError::kOk;
    if (seen != shown) {
      Violation(seen ? "\"if exist\" sees a file DOS programs do not"
                     : "\"if exist\" misses a file DOS programs see",
                std::string(dos_name));
    }
    return seen;
  }
};

bool InDriveOrPath(const fs::path& p) {
  return kvyfuzz::ResolvesInside(p, Box().drive()) ||
         kvyfuzz::ResolvesInside(p, Box().path_folder());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  kvyfuzz::Sandbox& box = Box();
  static RunLimit limit;
  const std::vector<std::string_view> files = kvyfuzz::SplitInput(data, size, '\x01', 3);
  BuildDrive(box, files);
  const std::string drive_before = kvyfuzz::Snapshot(box.drive());
  box.Drain();

  kvyfuzz::FreshMachine(box.drive());
  kvydos::ClearInterrupt();
  CheckedDrives drives;
  RecordingRunner runner;
  std::ostringstream out;
  {
    kvydos::Interpreter shell(drives, runner, out);
    limit.Arm(kRunLimitNs);
    try {
      shell.RunLine("A");
    } catch (const pc::ProgramExit& exit) {
      Violation("the interpreter ended through the I/O check", std::to_string(exit.code));
    }
    limit.Disarm();
  }
  kvydos::ClearInterrupt();

  box.CheckOutsideUntouched();
  Check(kvyfuzz::Snapshot(box.drive()) == drive_before, "the drive changed");
  for (const kvydos::ProgramCall& call : runner.calls) {
    if (!InDriveOrPath(call.program))
      Violation("a program outside the drive and PATH was handed to the runner",
                call.program.string());
    if (!call.folder.empty() && !kvyfuzz::ResolvesInside(call.folder, box.drive())) {
      Violation("a program would start in a folder outside the drive", call.folder.string());
    }
  }
  return 0;
}
