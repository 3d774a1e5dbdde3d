// A program run in the background for end-to-end tests: its standard input a
// pipe the test writes to, its standard output and error kept, waits with a
// time bound, and killed when the test is done with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvytest {

class Process {
 public:
  // `env` entries ("NAME=value") replace or add to this process's
  // environment; "NAME=" alone removes NAME.
  Process(std::vector<std::string> argv, const std::filesystem::path& cwd,
          const std::vector<std::string>& env);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Write(std::string_view bytes);
  void CloseInput();
  // All output so far, standard output and error interleaved.
  std::string Output();
  // Waits until the output holds `text`; false at the time bound.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds limit);
  // Waits for the end; the exit code, or -1 when killed at the time bound.
  int Wait(std::chrono::milliseconds limit);
  bool Running();

 private:
  void Reader();

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  std::mutex mutex_;
  std::string output_;
  bool output_ended_ = false;  // the reader met the end of the output
  std::thread reader_;
};

}  // namespace kvytest
