// The interpreter's inputs from the outside world, kept narrow so that tests
// can give small fakes: the drives with their current folders, the host
// around them (its environment, the files of its PATH, the console), a runner
// for programs, and a source of typed lines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace kvydos {

// The drive letters, the current drive and each drive's current folder.
class Drives {
 public:
  virtual ~Drives() = default;
  // 'A'-'Z'.
  virtual char CurrentDrive() = 0;
  // "C:\KVY", or "C:" for the root.
  virtual std::string CurrentDir(char drive) = 0;
  virtual bool DriveExists(char letter) = 0;
  // False when the drive does not exist.
  virtual bool SetCurrentDrive(char letter) = 0;
  // Changes the current folder of the drive the path names (or of the
  // current drive); false when the folder does not exist.
  virtual bool ChangeDir(std::string_view dos_path) = 0;
  // The host path a DOS path names; empty when its drive or a folder on the
  // way is missing. The last name need not exist.
  virtual std::optional<std::filesystem::path> HostPath(std::string_view dos_path) = 0;
  // An ordinary file a DOS name names, opened inside its drive; empty when
  // none (also for a folder, or a link that leads out of the drive).
  virtual std::optional<pc::OpenedEntry> OpenFile(std::string_view dos_path) = 0;
  // Whether an ordinary file matches the DOS name, which may hold wildcards.
  virtual bool FileExists(std::string_view dos_name) = 0;
  // The DOS names of the ordinary files a pattern with wildcards matches, in
  // the order of a DOS search; empty when none.
  virtual std::vector<std::string> FindFiles(std::string_view pattern) = 0;
  // The value of KVY_CWD that tells a child the current drive and folders.
  virtual std::string DirsForChild() = 0;
};

// What a program was found to be: a host executable or script, or a DOS
// program that runs in an emulated PC.
enum class ProgramKind { kHost, kDos };

// One program start, from the file that the lookup opened.
struct ProgramCall {
  std::filesystem::path program;  // host path: argv[0] and messages only, never reopened
  int fd = -1;                    // the opened file that is run; owned by the caller
  ProgramKind kind = ProgramKind::kHost;
  std::string dos_path;           // "C:\GAMES\GAME.EXE" when the program is on a drive; else empty
  std::string tail;               // the command tail as typed (for a DOS program)
  std::vector<std::string> args;  // the tail split at blanks (for a host program)
  std::filesystem::path folder;   // host folder the child starts in
  // The current drive and folder in DOS form, "C:\GAMES" ("C:\" at a root).
  std::string dos_folder;
  std::string child_dirs;  // KVY_CWD for the child
  // The child's environment, NAME=value (KVY_CWD is added by the runner).
  std::vector<std::string> environment;
  // The NAME=value pairs that batch files set with `set` (a DOS program gets these).
  std::vector<std::string> dos_set;
  // Nothing runs after it: a host program may take the interpreter's place.
  bool last = false;
};

// The host outside the drives.
class HostSystem {
 public:
  virtual ~HostSystem() = default;
  // The environment kvydos was started with, NAME=value, in its order.
  virtual std::vector<std::string> Environment() = 0;
  // A regular host file (a batch file named on kvydos's command line, a
  // candidate in a folder of PATH) opened for reading; empty when none.
  virtual std::optional<pc::OpenedEntry> OpenHostFile(const std::filesystem::path& file) = 0;
  // Waits for one key on the console; returns at once at the end of input or
  // on Ctrl-C.
  virtual void WaitForKey() = 0;
  // Whether the interpreter's output goes to a terminal.
  virtual bool OutputIsTerminal() = 0;
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs the program and waits for it. Gives its exit status (128 + the
  // signal number when a signal ended it), or nothing when it could not be
  // started at all. For a `last` call it may instead replace the interpreter
  // with the program, as a shell runs the last command of `sh -c`, and
  // returns only when that failed.
  virtual std::optional<int> Run(const ProgramCall& call) = 0;
};

// Lines typed at the prompt.
class LineInput {
 public:
  virtual ~LineInput() = default;
  // The next line without its line end; nothing at the end of input.
  virtual std::optional<std::string> ReadLine() = 0;
};

}  // namespace kvydos
