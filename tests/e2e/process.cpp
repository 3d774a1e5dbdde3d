/*
 * Starts a program with its input and output on pipes and gathers what it prints while the caller
 * goes on. The constructor spawns the child and then a reader thread, which appends to the output
 * until the pipe ends. That thread shares only the output text and its end flag with the caller,
 * both under the mutex; the process id, status and reaped flag belong to the calling thread.
 * Running collects the exit status, and Wait polls it before letting the reader catch up.
 */
#include "e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/xvfb.h"

namespace kvytest {

using Clock = std::chrono::steady_clock;

Process::Process(std::vector<std::string> argv, const std::filesystem::path& cwd,
                 const std::vector<std::string>& env) {
  std::vector<std::string> environment = MergedEnvironment(env);
  int in_pipe[2], out_pipe[2];
  // Close-on-exec leaves the child only the copies made as 0, 1 and 2. If it inherited the write
  // end of its own input, it would never see end of input after CloseInput.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> c_args, c_env;
  for (auto& a : argv) c_args.push_back(a.data());
  c_args.push_back(nullptr);
  for (auto& e : environment) c_env.push_back(e.data());
  c_env.push_back(nullptr);
  // Its own process group, so that the programs it starts go with it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means the child's own pid becomes the group id, which is why kill(-pid_) reaches the
  // whole group.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, c_args[0], &actions, &attr, c_args.data(), c_env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // While this process held a write end, the reader would never meet the end of the output.
  close(out_pipe[1]);
  in_ = in_pipe[1];
  out_ = out_pipe[0];
  if (rc != 0) return;
  pid_ = pid;
  reader_ = std::thread([this] { Reader(); });
}

Process::~Process() {
  if (pid_ > 0 && !reaped_) {
    kill(-pid_, SIGKILL);
    Wait(std::chrono::seconds(5));
  }
  CloseInput();
  if (reader_.joinable()) reader_.join();
  if (out_ >= 0) close(out_);
}

void Process::Reader() {
  char buffer[4096];
  for (;;) {
    // Reads without the lock, so Output never has to wait for a silent program.
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      output_ended_ = true;
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    output_.append(buffer, static_cast<std::size_t>(n));
  }
}

void Process::Write(std::string_view bytes) {
  if (in_ >= 0) (void)!write(in_, bytes.data(), bytes.size());
}

void Process::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

std::string Process::Output() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

bool Process::WaitForOutput(std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (Output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look, for text that came during the final sleep or when the limit is zero.
  return Output().find(text) != std::string::npos;
}

bool Process::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  // A successful waitpid frees the pid, so reaped_ keeps later calls from waiting on or killing it
  // again.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

int Process::Wait(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Running()) {
    if (Clock::now() >= deadline) {
      kill(-pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      reaped_ = true;
      status_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // What it wrote last may still be in the pipe: read on to its end (a
  // program it started may hold the pipe open, so not for ever).
  const auto read_deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < read_deadline) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (output_ended_) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pid_ > 0 ? status_ : -1;
}

}  // namespace kvytest
