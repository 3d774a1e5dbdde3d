// What starting a child process takes on both of the interpreter's ways of
// running a program (fork and fexecve for host programs, posix_spawn for the
// PC emulator): the break keys ignored while the child runs and back to
// their defaults in it, the argument vector, the null-ended argument and
// environment arrays, this process's own environment and the changes made to
// a child's, the folders of PATH, and a wait that no signal cuts short.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvydos {

// Ignores SIGINT and SIGQUIT while it lives: the break keys reach the child,
// not the interpreter waiting for it.
class IgnoreBreaks {
 public:
  IgnoreBreaks();
  ~IgnoreBreaks();
  IgnoreBreaks(const IgnoreBreaks&) = delete;
  IgnoreBreaks& operator=(const IgnoreBreaks&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

// SIGINT and SIGQUIT back to their default handling (async-signal-safe, for
// a forked child before its exec).
void DefaultBreaks();

// Pointers to the strings' characters, then a null pointer: an argv or envp
// for exec. The strings must stay in place while the pointers are used.
std::vector<char*> NullEndedPointers(std::vector<std::string>& strings);

// This process's environment, entry by entry ("NAME=value").
std::vector<std::string> ProcessEnvironment();

// The value of the first NAME=value entry for `name`; nothing when none. The
// view points into `env`.
std::optional<std::string_view> FindVariable(const std::vector<std::string>& env,
                                             std::string_view name);
// Removes every entry for `name`.
void RemoveVariable(std::vector<std::string>& env, std::string_view name);
// Removes every entry for `name` and appends NAME=value at the end.
void PutVariable(std::vector<std::string>& env, std::string_view name, std::string_view value);

// The folders of a colon-separated search list such as PATH, in order, empty
// entries left out. The views point into `path`.
std::vector<std::string_view> PathFolders(std::string_view path);

// The argument vector of a program: `program` (argv[0]), then `args`.
std::vector<std::string> ArgumentVector(std::string program, const std::vector<std::string>& args);

// waitpid for `pid`, again when a signal interrupts it; the pid it gives
// (`pid`, or -1 on an error) and the wait status in `status`.
pid_t WaitForChild(pid_t pid, int& status);

}  // namespace kvydos
