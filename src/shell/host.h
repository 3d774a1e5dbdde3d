// The interpreter's ties to the host: the real drives of the DOS layer, the
// host around them, the runner that starts programs from the file the lookup
// opened (never through a shell), the prompt's input from a file descriptor,
// and the Ctrl-C flag checked between batch lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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
  std::optional<pc::OpenedEntry> OpenFile(std::string_view dos_path) override;
  bool FileExists(std::string_view dos_name) override;
  std::vector<std::string> FindFiles(std::string_view pattern) override;
  std::string DirsForChild() override;
};

// `file` opened for reading, when it is a regular file once open; without
// blocking, so that a FIFO in its place cannot stop the caller.
std::optional<pc::OpenedEntry> OpenRegularFile(const std::filesystem::path& file);

// The host as kvydos meets it: the process environment, host files opened
// with open(2), keys from standard input, output to standard output.
class RealHostSystem : public HostSystem {
 public:
  std::vector<std::string> Environment() override;
  std::optional<pc::OpenedEntry> OpenHostFile(const std::filesystem::path& file) override;
  // On a terminal one key in non-canonical mode (the rest of a key's bytes
  // dropped); from a pipe or file one byte.
  void WaitForKey() override;
  bool OutputIsTerminal() override;
};

// Starts host programs by fork and fexecve of the opened file: never through
// a shell, in the given folder, with the call's environment and KVY_CWD. A
// "#!" script gets the descriptor open across the exec, which its
// interpreter reads it from. While the child runs the interpreter ignores
// Ctrl-C and Ctrl-\ (they reach the child, which gets the default handling
// back) and sleeps in waitpid. A `last` host program is exec'd in the
// interpreter's place. DOS programs go to the PC emulator.
class SpawnRunner : public ProgramRunner {
 public:
  std::optional<int> Run(const ProgramCall& call) override;
};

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
