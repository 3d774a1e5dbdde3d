// The pieces every child process of the interpreter is started with.
#include "shell/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace kvydos {

IgnoreBreaks::IgnoreBreaks() {
  // Each sigaction call also hands back the action in force until then, so the destructor restores
  // whatever was there, a handler or an outer object's ignore, and not merely the default.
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
  // The pointers lead into the strings' own buffers. A short string keeps its characters inside
  // the string object, so even moving the vector's elements, not only changing them, would leave
  // pointers dangling.
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

namespace {

bool IsEntryOf(std::string_view entry, std::string_view name) {
  // The size test comes first to keep the index in range. For the name PATH, "PATH=/bin" matches,
  // while "PATH" and "PATHS=/bin" do not.
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

}  // namespace

std::optional<std::string_view> FindVariable(const std::vector<std::string>& env,
                                             std::string_view name) {
  for (const std::string& entry : env) {
    // The extra one skips the '='. An entry "HOME=" gives an empty view, which differs from the
    // nothing given when no entry exists.
    if (IsEntryOf(entry, name)) return std::string_view(entry).substr(name.size() + 1);
  }
  return std::nullopt;
}

void RemoveVariable(std::vector<std::string>& env, std::string_view name) {
  std::erase_if(env, [name](const std::string& entry) { return IsEntryOf(entry, name); });
}

void PutVariable(std::vector<std::string>& env, std::string_view name, std::string_view value) {
  // The removal runs before the new text is built, so `name` and `value` must not be views into
  // `env`.
  RemoveVariable(env, name);
  std::string entry(name);
  entry += '=';
  entry += value;
  env.push_back(std::move(entry));
}

std::vector<std::string_view> PathFolders(std::string_view path) {
  std::vector<std::string_view> folders;
  while (!path.empty()) {
    const std::size_t colon = path.find(':');
    const std::string_view entry = path.substr(0, colon);
    // After the last entry the path becomes empty, which ends the loop. "/bin::/usr/bin" yields
    // "/bin", an empty entry that is dropped, then "/usr/bin".
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    if (!entry.empty()) folders.push_back(entry);
  }
  return folders;
}

std::vector<std::string> ArgumentVector(std::string program, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(std::move(program));
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

pid_t WaitForChild(pid_t pid, int& status) {
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done;
}

}  // namespace kvydos
