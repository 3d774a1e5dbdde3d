// The command interpreter: runs command lines, batch files and the prompt the
// way DOS does. Batch files are read a line at a time from the offset where
// the last line ended, reopened through the drives for each line; `call`
// nests a batch file, naming one without `call` replaces the running one.
// The interpreter owns its environment (started from the host's) for `set`
// and %NAME%. Everything outside comes through the seams: the drives, the
// host, the program runner and the output stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/line_parser.h"
#include "shell/program_kind.h"
#include "shell/seams.h"

namespace kvydos {

// The host as kvydos meets it: the process environment, host files opened
// with open(2), keys from standard input, output to standard output.
HostSystem& RealHost();

class Interpreter {
 public:
  // Over the real host.
  Interpreter(Drives& drives, ProgramRunner& runner, std::ostream& out);
  Interpreter(Drives& drives, ProgramRunner& runner, std::ostream& out, HostSystem& host);

  // One command line, as typed or given to /C, with every batch file it
  // starts run to its end.
  void RunLine(std::string_view line);
  // The same for a line after which the interpreter ends (kvydos /C): a host
  // program that ends the line may take the interpreter's place.
  void RunLastLine(std::string_view line);
  // A batch file given by its host path, with its arguments (%1 ...); `name`
  // is its %0. False when there is no such file.
  bool RunBatchFile(const std::filesystem::path& host, std::string name,
                    std::vector<std::string> args);
  // The prompt: shows the current drive and folder and ">", runs each line,
  // until "exit" or the end of input.
  void RunPrompt(LineInput& input);

  // "C:\KVY>" ("C:\>" at a root).
  std::string Prompt();

  // The error level: the exit status of the last program run; 0 when none ran.
  int status() const { return status_; }
  // Set when the command given at the top (not a line of a batch file) named
  // nothing that could be run.
  bool top_not_found() const { return top_not_found_; }
  // Set when Ctrl-C ended a batch run.
  bool interrupted() const { return interrupted_; }
  bool exit_requested() const { return exit_; }

  // The interpreter's environment as NAME=value, in the order `set` lists it.
  std::vector<std::string> Environment() const;
  // A variable's value; nothing when it is not set. Names are compared as
  // written (`set` writes them upper case).
  std::optional<std::string> Variable(std::string_view name) const;

 private:
  struct Frame {
    std::string file;  // the full DOS path, or a host path when `on_host`
    bool on_host = false;
    std::uint64_t offset = 0;
    std::vector<std::string> args;  // %0, %1, ... (shift drops the first)
  };
  struct Found {
    FileKind kind = FileKind::kNotProgram;
    pc::OpenedEntry entry;
    bool on_host = false;  // found in a folder of the host's PATH
  };
  struct EnvEntry {
    std::string name;
    std::string value;
    bool set_by_batch = false;  // set with `set`: a DOS program gets it too
  };
  static constexpr std::size_t kNoFrame = static_cast<std::size_t>(-1);

  // The current drive and folder, "C:\KVY" ("C:\" at a root).
  std::string CurrentFolder();
  // Runs batch lines until no more than `floor` frames are left.
  void RunFrames(std::size_t floor = 0);
  std::optional<pc::OpenedEntry> OpenFrame(const Frame& frame);
  // Runs a parsed line; `call` and `if` chains are followed in a loop, so
  // neither stack nor memory grows with their length. True when the line
  // started a batch file without `call`.
  bool Dispatch(ParsedLine line, int depth);
  void Builtin(const ParsedLine& line, int depth);
  void ChangeDirCommand(std::string_view rest);
  // Whether the test of an `if` holds; nothing after a syntax error.
  std::optional<bool> IfHolds(const IfTest& test);
  void GotoCommand(std::string_view rest);
  void EchoCommand(std::string_view rest);
  void SetCommand(std::string_view rest);
  void ShiftCommand();
  void ForCommand(std::string_view rest, int depth);
  void PauseCommand();
  void ClsCommand();
  void TypeCommand(std::string_view rest);
  // True when it started a batch file without `call`.
  bool RunProgram(std::string_view name, std::string_view tail, bool call);
  void StartProgram(Found& found, std::string_view tail);
  void NotFound();
  void OutOfMemory();
  std::optional<Found> Resolve(std::string_view name);
  std::optional<Found> Classified(std::optional<pc::OpenedEntry> entry, std::string_view name,
                                  bool on_host);
  void SetVariable(std::string name, std::string value, bool by_batch);
  void ShowLine(std::string_view text);
  void Say(std::string_view text);
  bool InBatch() const { return line_frame_ != kNoFrame && line_frame_ < frames_.size(); }

  Drives& drives_;
  ProgramRunner& runner_;
  std::ostream& out_;
  HostSystem& host_;
  std::vector<EnvEntry> environment_;
  std::vector<Frame> frames_;
  std::size_t line_frame_ = kNoFrame;  // the frame whose line is running
  std::size_t line_calls_ = 0;         // `call` words on the running line
  bool in_for_ = false;
  bool last_line_ = false;  // the running line is the interpreter's last
  bool echo_ = true;
  int status_ = 0;
  bool top_not_found_ = false;
  bool interrupted_ = false;
  bool exit_ = false;
};

}  // namespace kvydos
