// The interpreter's ties to the host: the real drives of the DOS layer, the
// runner that starts host programs without a shell, the prompt's input from a
// file descriptor, and the Ctrl-C flag checked between batch lines.
#pragma once

#include <filesystem>
#include <string>

#include "shell/seams.h"

namespace kvydos {

// The drives of the DOS layer (KVY_DRIVES, per-drive folders, short names).
class DosDrives : public Drives {
 public:
  char CurrentDrive() override;
  std::string CurrentDir(char drive) override;
  bool DriveExists(char letter) override;
  bool SetCurrentDrive(char letter) override;
  bool ChangeDir(std::string_view dos_path) override;
  std::optional<std::filesystem::path> HostPath(std::string_view dos_path) override;
  bool FileExists(std::string_view dos_name) override;
  std::optional<std::string> DosPathOf(const std::filesystem::path& host) override;
  std::string DirsForChild() override;
};

// Starts host programs with posix_spawn: never through a shell, in the given
// folder, with the terminal and KVY_CWD. While the child runs the interpreter
// ignores Ctrl-C and Ctrl-\ (they reach the child, which gets the default
// handling back) and sleeps in waitpid.
class SpawnRunner : public ProgramRunner {
 public:
  std::optional<int> Run(const ProgramCall& call) override;
};

// A regular file the user may execute that is an ELF executable or starts
// with "#!".
bool IsHostProgram(const std::filesystem::path& file);

// Lines from a file descriptor, read byte by byte so nothing past the line
// is taken from a shared input. A Ctrl-C at the prompt gives an empty line.
class FdLineInput : public LineInput {
 public:
  explicit FdLineInput(int fd) : fd_(fd) {}
  std::optional<std::string> ReadLine() override;

 private:
  int fd_;
};

// The Ctrl-C flag: set by the SIGINT handler, or when a child was ended by
// SIGINT; the interpreter checks it between lines.
void InstallInterruptHandler();
void NoteInterrupt();
bool InterruptPending();
void ClearInterrupt();

}  // namespace kvydos
