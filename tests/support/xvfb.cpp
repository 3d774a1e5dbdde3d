/*
 * Runs child processes under a deadline, collects what they print, and builds on that to drive a
 * private X server. The Xvfb constructor learns the display number through a pipe; Run then hands
 * it to a tool as DISPLAY by way of RunCommand, which merges the environment, reads both output
 * pipes and reaps the child. Window searches and screenshots parse the captured output. A failed
 * server start shows only as an empty display name, so check Running() before the other calls.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace kvytest {
namespace {

using Clock = std::chrono::steady_clock;

// The result points into strings, which must therefore outlive it and stay unchanged. The closing
// null is the end mark that posix_spawnp expects of both the argument and the environment list.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Waits for `pid` until `deadline`; kills it if it is still running then.
// Returns the wait status, or -1 when it had to be killed.
int Reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return 0;
    // Checked only after waitpid, so a child that has already ended is collected with its real
    // status even when the deadline has passed.
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // The name keeps its equals sign, so an extra DISPLAY=:5 displaces DISPLAY=:0 but leaves
    // DISPLAY_X=1 alone.
    const auto name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& x : extra) replaced = replaced || x.starts_with(name);
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& x : extra) {
    if (!x.ends_with('=')) env.push_back(x);
  }
  return env;
}

bool OnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string full = (dir.empty() ? "." : dir) + "/" + std::string(program);
    if (access(full.c_str(), X_OK) == 0) return true;
  }
  return false;
}

RunResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     std::chrono::milliseconds timeout) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (argv.empty() || pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 stay open across exec, while the pipe descriptors themselves close
  // there because of O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = MergedEnvironment(env);
  auto c_args = CStrings(args);
  auto c_env = CStrings(environment);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, c_args[0], &actions, nullptr, c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child now holds its own write ends. Were these left open here, read would never report the
  // end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  result.started = true;
  const auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A nonzero revents may be a hang-up alone; the read then returns 0 and the pipe is closed.
      // Serving both pipes in one loop keeps the child from blocking on a full one.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the closed pipe drops out while the other is still
        // read.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  // The same deadline counts here: a child that closes its outputs but keeps running is waited for
  // until then and killed.
  const int status = Reap(pid, deadline);
  result.timed_out = status == -1;
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

std::string Xvfb::MissingTools() {
  std::string missing;
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (OnPath(tool)) continue;
    if (!missing.empty()) missing += ' ';
    missing += tool;
  }
  return missing;
}

Xvfb::Xvfb(int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Xvfb writes the display number it picked to this descriptor.
  const int target = fds[1] == 9 ? 10 : 9;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // target differs from fds[1], so this is a true copy, free of the close-on-exec flag, and it is
  // the pipe end the server inherits.
  posix_spawn_file_actions_adddup2(&actions, fds[1], target);
  std::vector<std::string> args = {
      "Xvfb",     "-displayfd", std::to_string(target),
      "-noreset", "-nolisten",  "tcp",
      "-screen",  "0",          std::to_string(width) + "x" + std::to_string(height) + "x24"};
  auto c_args = CStrings(args);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, c_args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return;
  }
  // Stored before the display number is known, so the destructor stops the server even if none
  // arrives.
  pid_ = pid;
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  pollfd pfd{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // Without a newline the number may be cut short, so it is dropped. A 5 and a newline give :5,
  // while a lone newline leaves display_ empty.
  if (const auto end = number.find('\n'); end != std::string::npos && end > 0) {
    display_ = ':';
    display_.append(number, 0, end);
  }
}

Xvfb::~Xvfb() {
  if (exported_) {
    if (old_display_) {
      setenv("DISPLAY", old_display_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  if (pid_ > 0) {
    // SIGTERM gives the server the chance to clean up after itself; Reap kills it if it is still
    // running after 3 seconds.
    kill(pid_, SIGTERM);
    Reap(pid_, Clock::now() + std::chrono::seconds(3));
  }
}

void Xvfb::ExportDisplay() {
  // Saved on the first call only; a second call would otherwise take the server's own display for
  // the old value.
  if (!exported_) {
    if (const char* old = std::getenv("DISPLAY"); old != nullptr) old_display_ = old;
    exported_ = true;
  }
  setenv("DISPLAY", display_.c_str(), 1);
}

RunResult Xvfb::Run(std::vector<std::string> argv, std::chrono::milliseconds timeout) const {
  std::string display = "DISPLAY=";
  display += display_;
  return RunCommand(argv, {display}, timeout);
}

RunResult Xvfb::Xdotool(std::vector<std::string> args) const {
  args.insert(args.begin(), "xdotool");
  return Run(std::move(args));
}

std::optional<std::string> Xvfb::FindWindow(std::string_view title) const {
  // The anchors keep the title Page from matching Page 2.
  std::string pattern = "^";
  pattern.append(title);
  pattern += '$';
  const RunResult r = Xdotool({"search", "--onlyvisible", "--name", pattern});
  if (!r.Ok()) return std::nullopt;
  const auto end = r.out.find('\n');
  std::string id = r.out.substr(0, end);
  if (id.empty()) return std::nullopt;
  return id;
}

std::optional<Image> Xvfb::Screenshot(const std::string& window) const {
  const RunResult r = Run({"import", "-window", window, "-depth", "8", "ppm:-"});
  if (!r.Ok()) return std::nullopt;
  return ParsePpm(r.out);
}

std::optional<Image> ParsePpm(std::string_view data) {
  // Header: "P6", width, height, maxval, each separated by white space, then
  // one white-space byte and the samples.
  std::size_t pos = 0;
  const auto next_number = [&]() -> long {
    while (pos < data.size() &&
           (std::isspace(static_cast<unsigned char>(data[pos])) != 0 || data[pos] == '#')) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else {
        ++pos;
      }
    }
    long value = -1;
    while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])) != 0) {
      // Starting from -1 tells a missing number apart from 0. The limit on the next line stops
      // long digit runs before value can overflow.
      value = (value < 0 ? 0 : value * 10) + (data[pos++] - '0');
      if (value > 1'000'000) return -1;
    }
    return value;
  };
  if (!data.starts_with("P6")) return std::nullopt;
  pos = 2;
  const long width = next_number();
  const long height = next_number();
  const long maxval = next_number();
  if (width <= 0 || height <= 0 || maxval != 255 || pos >= data.size()) return std::nullopt;
  // Exactly one byte separates maxval from the samples; skipping more white space could swallow a
  // sample whose value is 32.
  ++pos;
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // A picture of 640 by 480 needs 921600 bytes; bytes beyond that are ignored.
  if (data.size() - pos < count * 3) return std::nullopt;
  Image image{static_cast<int>(width), static_cast<int>(height), {}};
  image.pixels.resize(count);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + pos);
  for (std::size_t i = 0; i < count; ++i, p += 3) {
    // Bytes 255, 128, 0 become 0xFF8000.
    image.pixels[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
  return image;
}

}  // namespace kvytest
