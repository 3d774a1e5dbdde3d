// Small helpers shared by the SDL device benchmarks: CPU time of this
// process, a monotonic clock in nanoseconds (from spawn_util.h), and starting
// a program without waiting for it.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "spawn_util.h"

extern char** environ;

namespace kvybench {

// User plus system CPU time of this process so far, in seconds.
inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Starts `argv` (looked up on PATH) with standard output to `out_fd` (or
// inherited when -1); the process id, or -1.
inline pid_t Spawn(const std::vector<std::string>& argv, int out_fd = -1) {
  std::vector<std::string> args = argv;
  std::vector<char*> c_args = NullEnded(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, c_args[0], &actions, nullptr, c_args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Runs `argv` and gives the time from its spawn to the moment it printed as
// a monotonic clock reading in nanoseconds, in ms; -1 when it printed none.
inline double TimeToPrintedMoment(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::int64_t started = NowNs();
  const pid_t pid = Spawn(argv, fds[1]);
  close(fds[1]);
  std::string out;
  char buffer[64];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (pid <= 0 || out.empty()) return -1;
  return double(std::strtoll(out.c_str(), nullptr, 10) - started) / 1e6;
}

// Median, 90th percentile and maximum of `values`, printed with `label`.
inline void PrintSpread(const char* label, std::vector<double> values, const char* unit) {
  if (values.empty()) {
    std::printf("%-44s no samples\n", label);
    return;
  }
  std::sort(values.begin(), values.end());
  const auto at = [&](double q) {
    return values[static_cast<std::size_t>(q * (values.size() - 1))];
  };
  std::printf("%-44s median %7.2f  p90 %7.2f  max %7.2f %s  (n=%zu)\n", label, at(0.5), at(0.9),
              values.back(), unit, values.size());
}

}  // namespace kvybench
