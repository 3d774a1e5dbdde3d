// The command interpreter: runs command lines, batch files and the prompt the
// way DOS does. Batch files are read a line at a time from the offset where
// the last line ended; `call` nests a batch file, naming one without `call`
// replaces the running one. Everything outside comes through the seams: the
// drives, the program runner and the output stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/line_parser.h"
#include "shell/seams.h"

namespace kvydos {

class Interpreter {
 public:
  Interpreter(Drives& drives, ProgramRunner& runner, std::ostream& out);

  // One command line, as typed or given to /C, with every batch file it
  // starts run to its end.
  void RunLine(std::string_view line);
  // A batch file given by its host path, with its arguments (%1 ...); `name`
  // is its %0. False when there is no such file.
  bool RunBatchFile(const std::filesystem::path& host, std::string name,
                    std::vector<std::string> args);
  // The prompt: shows the current drive and folder and ">", runs each line,
  // until "exit" or the end of input.
  void RunPrompt(LineInput& input);

  // "C:\KVY>" ("C:\>" at a root).
  std::string Prompt();

  // The exit status of the last program run; 0 when none ran.
  int status() const { return status_; }
  // Set when the command given at the top (not a line of a batch file) named
  // nothing that could be run.
  bool top_not_found() const { return top_not_found_; }
  // Set when Ctrl-C ended a batch run.
  bool interrupted() const { return interrupted_; }
  bool exit_requested() const { return exit_; }
  bool echo() const { return echo_; }

 private:
  struct Frame {
    std::filesystem::path file;
    std::uint64_t offset = 0;
    std::vector<std::string> args;  // %0 to %9
  };
  enum class Kind { kBatch, kHost };
  struct Found {
    Kind kind;
    std::filesystem::path host;
  };
  static constexpr std::size_t kNoFrame = static_cast<std::size_t>(-1);

  void RunFrames();
  void Dispatch(const ParsedLine& line, int depth);
  void ChangeDirCommand(std::string_view rest);
  void IfCommand(std::string_view rest, int depth);
  void GotoCommand(std::string_view rest);
  void EchoCommand(std::string_view rest);
  void RunProgram(std::string_view name, std::string_view tail, bool call);
  std::optional<Found> Resolve(std::string_view name);
  std::optional<Found> Usable(const std::filesystem::path& host);
  void Say(std::string_view text);
  // The names in a folder of the host's PATH by their upper-case spelling,
  // read again only when the folder changed.
  const std::map<std::string, std::string>& Listing(const std::filesystem::path& folder);

  struct FolderListing {
    std::filesystem::file_time_type changed;
    std::map<std::string, std::string> names;
  };
  std::map<std::filesystem::path, FolderListing> listings_;

  Drives& drives_;
  ProgramRunner& runner_;
  std::ostream& out_;
  std::vector<Frame> frames_;
  std::size_t line_frame_ = kNoFrame;  // the frame whose line is running
  bool echo_ = true;
  int status_ = 0;
  bool top_not_found_ = false;
  bool interrupted_ = false;
  bool exit_ = false;
};

}  // namespace kvydos
