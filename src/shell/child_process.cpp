// The pieces every child process of the interpreter is started with.
#include "shell/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace kvydos {

IgnoreBreaks::IgnoreBreaks() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int_);
  sigaction(SIGQUIT, &ignore, &old_quit_);
}

IgnoreBreaks::~IgnoreBreaks() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGQUIT, &old_quit_, nullptr);
}

void DefaultBreaks() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(SIGINT, &standard, nullptr);
  ::sigaction(SIGQUIT, &standard, nullptr);
}

std::vector<char*> NullEndedPointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

pid_t WaitForChild(pid_t pid, int& status) {
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done;
}

}  // namespace kvydos
