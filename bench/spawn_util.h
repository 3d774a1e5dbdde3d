// Helpers shared by the benchmarks that time whole processes: a monotonic
// clock in nanoseconds, null-ended argv/envp arrays, a program started and
// waited for with its standard streams and folder set, and the time notes a
// copy of the bench writes into BENCH_LOG when it runs as a stand-in.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kvybench {

inline std::int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Pointers to the strings' characters, then a null pointer; the strings must
// stay in place while the pointers are used.
inline std::vector<char*> NullEnded(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A program to start: argv[0] is its path (not looked up on PATH).
struct Child {
  std::vector<std::string> argv{};
  std::vector<std::string> env{};
  std::filesystem::path folder{};              // empty: this process's
  bool input_from_null = false;                // otherwise inherited
  std::filesystem::path output = "/dev/null";  // appended to, made when missing
  bool errors_to_output = false;               // otherwise inherited
};

struct Ran {
  std::int64_t spawned_ns = 0;  // just before the spawn
  std::int64_t ended_ns = 0;    // once waitpid has returned
  int exit_code = -1;           // -1 when it did not start or end normally
};

// Starts `c` and waits for its end.
inline Ran SpawnAndWait(const Child& c) {
  std::vector<std::string> args = c.argv;
  std::vector<std::string> env = c.env;
  std::vector<char*> argv = NullEnded(args);
  std::vector<char*> envp = NullEnded(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (c.input_from_null) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, c.output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  if (c.errors_to_output) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!c.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, c.folder.c_str());
  Ran ran;
  ran.spawned_ns = NowNs();
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return ran;
  int status = 0;
  waitpid(pid, &status, 0);
  ran.ended_ns = NowNs();
  ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// Appends "TAG NS" to the file BENCH_LOG names, when it names one.
inline void Note(char tag, long long ns) {
  const char* log = std::getenv("BENCH_LOG");
  if (log == nullptr) return;
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[64];
  int n = std::snprintf(line, sizeof line, "%c %lld\n", tag, ns);
  if (n > 0 && write(fd, line, static_cast<std::size_t>(n)) < 0) {
    // nothing to do: the figure is then missing from the log
  }
  close(fd);
}

// The notes in a log, in the order they were written.
inline std::vector<std::pair<char, long long>> ReadNotes(const std::filesystem::path& log) {
  std::vector<std::pair<char, long long>> notes;
  std::ifstream in(log);
  char tag = 0;
  long long ns = 0;
  while (in >> tag >> ns) notes.emplace_back(tag, ns);
  return notes;
}

// For a menu stand-in: counts this start in the file "count" of the current
// folder; true while the starts before it are fewer than BENCH_COUNT.
inline bool AnotherLaunchWanted() {
  int count = 0;
  {
    std::ifstream in("count");
    in >> count;
  }
  std::ofstream("count") << count + 1;
  const char* total = std::getenv("BENCH_COUNT");
  return total != nullptr && count < std::atoi(total);
}

// A new private folder in the temporary folder, its name `prefix` and six
// random characters, as a canonical path; empty when none could be made.
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return std::filesystem::canonical(pattern);
}

// Writes `lines` with CR LF line ends, as a DOS batch file.
inline void WriteBatch(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::ofstream batch(file, std::ios::binary);
  for (const std::string& line : lines) batch << line << "\r\n";
}

}  // namespace kvybench
