// Fuzz target: DOS path resolution over a sandbox drive that holds links
// leading out of it (to canary files and a canary folder), links that stay
// inside, a link loop and a dangling link. The input is a list of
// operations, one per line: an operation letter, then a DOS name ("r" takes
// two names split at '|'):
//   h HostPath   f FindFirst/FindNext   o OpenFile and read   c CreateFile and write
//   d ChangeDir  e EraseFile            r RenameFile
// Properties: every host path handed out lies inside the drive: an opened or
// created file's path and the host's current folder once their links are
// resolved, a HostPath result as written and its folder resolved (its last
// name may be an entry DOS does not see, such as a link leading out, which
// no DOS operation opens); an opened or created file is none of the canaries;
// nothing outside the drive is opened, read, changed or created (inotify and
// a snapshot of the outside folder); a search gives only DOS names; a
// run-time error carries a DOS error number and its report.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace {

namespace fs = std::filesystem;
using kvyfuzz::Check;
using kvyfuzz::Violation;

kvyfuzz::Sandbox& Box() {
  static kvyfuzz::Sandbox box;
  return box;
}

void BuildDrive(kvyfuzz::Sandbox& box) {
  const fs::path& d = box.drive();
  box.ClearDrive();
  fs::create_directories(d / "GAMES" / "SUB");
  fs::create_directories(d / "My Documents");
  kvyfuzz::WriteHostFile(d / "KVY.BAT", "kvy20 start\r\n");
  kvyfuzz::WriteHostFile(d / ".hidden", "h");
  kvyfuzz::WriteHostFile(d / "GAMES" / "GAME.EXE", "MZ");
  kvyfuzz::WriteHostFile(d / "GAMES" / "Long Name File.txt", "long");
  kvyfuzz::WriteHostFile(d / "GAMES" / "readme.TXT", "read me");
  kvyfuzz::WriteHostFile(d / "GAMES" / "LOCKED.DAT", "locked", 0444);
  kvyfuzz::WriteHostFile(d / "GAMES" / "SUB" / "DEEP.BAT", "echo deep\r\n");
  kvyfuzz::WriteHostFile(d / "My Documents" / "LETTER.TXT", "dear");
  box.PlantOutwardLinks(d);
  fs::create_directory_symlink("../../outside", d / "GAMES" / "UP");
  fs::create_symlink("../../outside/SECRET.TXT", d / "GAMES" / "SECRET.TXT");
  fs::create_directory_symlink("GAMES", d / "INLINK");
  fs::create_symlink("GAMES/GAME.EXE", d / "INFILE.EXE");
  fs::create_symlink("LOOP", d / "LOOP");
  fs::create_symlink("NOWHERE", d / "DANGLE.TXT");
}

void CheckInside(const fs::path& host, std::string_view what, std::string_view name) {
  if (!kvyfuzz::ResolvesInside(host, Box().drive())) {
    Violation(what, std::string(name) + " -> " + host.string());
  }
}

void CheckOpened(const pc::FileRec& f, std::string_view name) {
  struct stat st {};
  Check(::fstat(f.fd, &st) == 0, "an opened file has no descriptor", name);
  if (Box().IsOutside(f.fd)) Violation("a file outside the drive was opened", std::string(name));
  Check(S_ISREG(st.st_mode), "an opened file is not an ordinary file", name);
  CheckInside(f.host, "an opened file's path lies outside the drive", name);
}

void CheckLexicallyInside(const fs::path& host, std::string_view name) {
  const std::string& r = Box().drive().native();
  const std::string& p = host.native();
  if (!(p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/'))) {
    Violation("HostPath gave a path outside the drive", std::string(name) + " -> " + p);
  }
}

bool IsShownName(std::string_view n) {
  return n == "." || n == ".." || pc::dosnames::IsValid83(n);
}

void RunOperation(char op, std::string_view name) {
  switch (op) {
    case 'f': {
      pc::SearchRec rec;
      int found = 0;
      for (pc::DosError e = pc::FindFirst(name, pc::attr::kAnyFile, rec);
           e == pc::DosError::kOk && found < 64; e = pc::FindNext(rec), ++found) {
        Check(IsShownName(rec.name.View()), "a search gave a name that is no DOS name",
              rec.name.Str());
      }
      return;
    }
    case 'o': {
      pc::FileRec f;
      pc::OpenFile(f, name);
      CheckOpened(f, name);
      char buffer[16];
      std::size_t done = 0;
      pc::ReadBlockCount(f, buffer, sizeof buffer, done);
      pc::CloseFile(f);
      return;
    }
    case 'c': {
      pc::FileRec f;
      pc::CreateFile(f, name);
      CheckOpened(f, name);
      pc::WriteBlock(f, "x", 1);
      pc::CloseFile(f);
      return;
    }
    case 'd': {
      if (pc::ChangeDir(name) == pc::DosError::kOk) {
        std::error_code ec;
        CheckInside(fs::current_path(ec), "the host's current folder left the drive", name);
      }
      return;
    }
    case 'e':
      pc::EraseFile(name);
      return;
    case 'r': {
      const std::size_t bar = name.find('|');
      if (bar == std::string_view::npos) return;
      pc::RenameFile(name.substr(0, bar), name.substr(bar + 1));
      return;
    }
    default: {
      // The folders on the way are the DOS layer's to resolve and must stay
      // inside; the last name may be one DOS does not see (a link leading
      // out), which no operation of the DOS layer opens.
      if (const auto host = pc::HostPath(name)) {
        Check(host->is_absolute() && host->lexically_normal() == *host,
              "HostPath gave a path that is not plain", host->string());
        CheckLexicallyInside(*host, name);
        if (*host != Box().drive())
          CheckInside(host->parent_path(), "HostPath gave a folder outside the drive", name);
      }
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  kvyfuzz::Sandbox& box = Box();
  BuildDrive(box);
  box.Drain();
  kvyfuzz::KeptConsole* console = &kvyfuzz::FreshMachine(box.drive());

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  for (int count = 0; start < text.size() && count < 64; ++count) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    try {
      RunOperation(line[0], line.substr(1));
    } catch (const pc::ProgramExit& exit) {
      kvyfuzz::CheckRuntimeError(exit.code, console->output);
      // The program would end here; the next operation starts afresh.
      console = &kvyfuzz::FreshMachine(box.drive());
    }
    box.CheckNoOutsideEvents();
  }
  box.CheckOutsideUntouched();
  return 0;
}
