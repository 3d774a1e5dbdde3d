// A DOS program on a button, timed around DOSBox: from the menu's end (the
// click that launches) to the DOS program's first file operation, and from
// the program's end to the next start of the menu program; beside DOSBox
// started by hand with the same configuration (spawn to the first file
// operation, the program's end to DOSBox's exit).
//
// The bench copies itself into a drive mapped with KVY_DRIVES as the menu
// stand-in "kvy20", which notes the time at its first instruction and, for
// the first N starts, writes a launch script naming a tiny DOS program and
// notes the time just before it exits. The DOS program creates OUT.TXT in its
// folder and exits; inotify gives the times of the create (its first file
// operation, a few instructions in) and of the close (just before its end).
// The configuration by hand is made by the same functions kvydos uses, in a
// folder of the same layout, and DOSBox is given the same environment.
//
// Usage: bench_dosbox_bench [N]   (default 20; SDL_VIDEODRIVER=dummy or a display)
// Under Xvfb, start the server with -noreset: one that resets whenever its
// last client leaves refuses the next DOSBox for a moment, and that run is
// lost from the figures.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dos_program.h"
#include "run/run_flow.h"
#include "shell/child_process.h"
#include "shell/dosbox.h"
#include "shell/dosbox_plan.h"
#include "spawn_util.h"

namespace {

namespace fs = std::filesystem;

// The menu stand-in: deletes the launch script and the program's output, and
// writes a new script until it has been started BENCH_COUNT + 1 times.
int MenuStandIn(long long start) {
  kvybench::Note('S', start);
  fs::remove("kvy20run.bat");
  fs::remove(fs::path("..") / "GAMES" / std::string(kvytest::kReportFile));
  if (kvybench::AnotherLaunchWanted()) {
    std::ofstream("kvy20run.bat", std::ios::binary) << "C:\r\ncd C:\\GAMES\r\nT.COM \r\n";
    kvybench::Note('X', kvybench::NowNs());
  }
  return 0;
}

// Times of OUT.TXT's create ('F') and close after writing ('E') in a folder.
class Watch {
 public:
  explicit Watch(const fs::path& folder) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE);
    thread_ = std::thread([this] { Loop(); });
  }
  ~Watch() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::vector<std::pair<char, long long>> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  void Loop() {
    alignas(inotify_event) char buffer[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const long long now = kvybench::NowNs();
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && kvytest::kReportFile == e->name) {
          std::lock_guard lock(mutex_);
          events_.emplace_back((e->mask & IN_CREATE) ? 'F' : 'E', now);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<char, long long>> events_;
  std::thread thread_;
};

// Spawns and waits, standard output and error appended to `log`; the time
// of the spawn.
long long RunAndWait(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const fs::path& folder, const fs::path& log) {
  return kvybench::SpawnAndWait({.argv = args,
                                 .env = env,
                                 .folder = folder,
                                 .input_from_null = true,
                                 .output = log,
                                 .errors_to_output = true})
      .spawned_ns;
}

struct Figures {
  std::vector<double> start_ms, end_ms;
};

void Print(const char* what, std::vector<double> v) {
  if (v.empty()) {
    std::printf("%-44s no samples\n", what);
    return;
  }
  std::sort(v.begin(), v.end());
  auto q = [&v](double f) { return v[static_cast<std::size_t>(f * (v.size() - 1) + 0.5)]; };
  std::printf("%-44s median %7.1f ms  p25 %7.1f  p75 %7.1f  min %7.1f  max %7.1f  (n=%zu)\n", what,
              q(0.5), q(0.25), q(0.75), v.front(), v.back(), v.size());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long long start = kvybench::NowNs();
  if (fs::path(argv[0]).filename() == "kvy20") return MenuStandIn(start);

  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const char* path = std::getenv("PATH");
  const auto dosbox = kvydos::FindDosbox("", path != nullptr ? path : "");
  if (!dosbox) {
    std::fprintf(stderr, "DOSBox is not installed\n");
    return 1;
  }
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path kvydos = self.parent_path() / "kvydos";
  const fs::path root = kvybench::MakeTempFolder("kvybench.");
  if (root.empty()) return 1;
  const fs::path kvy = root / "c" / "KVY";
  const fs::path games = root / "c" / "GAMES";
  fs::create_directories(kvy);
  fs::create_directories(games);
  fs::create_directories(root / "home");
  fs::copy_file(self, kvy / "kvy20");
  kvytest::WriteBytes(games / "T.COM", kvytest::ReportProgram(0));
  kvybench::WriteBatch(
      kvy / "KVY.BAT",
      {"echo off", ":Start", "C:", "cd C:\\KVY", "kvy20 " + std::string(kvy::WrapperMarker),
       "if not exist kvy20run.bat goto End", "if exist kvy20run.bat call kvy20run",
       "C:", "cd C:\\KVY", "if exist kvy20run.bat goto Start", ":End", "echo on"});
  const fs::path log = root / "log.txt";
  std::vector<std::string> base;
  for (std::string& entry : kvydos::ProcessEnvironment()) {
    if (!entry.starts_with("KVY_") && !entry.starts_with("HOME=") && !entry.starts_with("BENCH_"))
      base.push_back(std::move(entry));
  }
  base.push_back("HOME=" + (root / "home").string());

  // DOSBox by hand: the configuration kvydos writes, in a folder laid out alike.
  const fs::path hand = root / "hand";
  fs::create_directories(hand / "mnt");
  fs::create_directories(hand / "run");
  kvydos::DriveRoots roots;
  roots['C' - 'A'] = root / "c";
  const auto plan = kvydos::PlanDosboxRun(roots, 'C', games, games / "T.COM");
  for (const auto& m : plan->mounts)
    fs::create_symlink(m.host, hand / "mnt" / std::string(1, m.letter));
  std::ofstream(hand / "dosbox.conf")
      << kvydos::DosboxConfig(*plan, (hand / "mnt").string(), (hand / "run").string(), {});
  std::ofstream(hand / "run" / std::string(kvydos::kRunBatchName), std::ios::binary)
      << kvydos::RunBatch(*plan, " ", {});
  std::vector<std::string> hand_env;
  for (const auto& e : base) {
    if (!e.starts_with("HOME=") && !e.starts_with("SDL_AUDIODRIVER=")) hand_env.push_back(e);
  }
  hand_env.push_back("XAUTHORITY=" + (root / "home" / ".Xauthority").string());
  hand_env.push_back("HOME=" + hand.string());
  hand_env.push_back("SDL_AUDIODRIVER=dummy");

  Watch watch(games);
  Figures by_hand;
  auto hand_runs = [&](int n) {
    for (int i = 0; i < n; ++i) {
      fs::remove(games / std::string(kvytest::kReportFile));
      watch.Clear();
      const long long t0 = RunAndWait({dosbox->string(), "-conf", (hand / "dosbox.conf").string()},
                                      hand_env, hand, hand / "dosbox.log");
      const long long t_exit = kvybench::NowNs();
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      const auto events = watch.Events();
      long long f = 0, e = 0;
      for (const auto& [tag, ns] : events) {
        if (tag == 'F' && f == 0) f = ns;
        if (tag == 'E') e = ns;
      }
      if (f == 0 || e == 0) continue;
      by_hand.start_ms.push_back((f - t0) / 1e6);
      by_hand.end_ms.push_back((t_exit - e) / 1e6);
    }
  };

  hand_runs(count / 2);
  // Through the wrapper batch file and kvydos.
  watch.Clear();
  {
    std::vector<std::string> env = base;
    env.push_back("KVY_DRIVES=C=" + (root / "c").string());
    env.push_back("BENCH_LOG=" + log.string());
    env.push_back("BENCH_COUNT=" + std::to_string(count));
    RunAndWait({kvydos.string(), "KVY.BAT"}, env, kvy, root / "kvydos.log");
  }
  std::vector<std::pair<char, long long>> events = watch.Events();
  for (const auto& note : kvybench::ReadNotes(log)) events.push_back(note);
  std::sort(events.begin(), events.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  Figures through;
  long long click = 0, end = 0;
  for (const auto& [tag, ns] : events) {
    if (tag == 'X') click = ns;
    if (tag == 'F' && click != 0) {
      through.start_ms.push_back((ns - click) / 1e6);
      click = 0;
    }
    if (tag == 'E') end = ns;
    if (tag == 'S' && end != 0) {
      through.end_ms.push_back((ns - end) / 1e6);
      end = 0;
    }
  }
  hand_runs(count - count / 2);

  Print("kvydos: launch to the DOS program's start", through.start_ms);
  Print("by hand: spawn to the DOS program's start", by_hand.start_ms);
  Print("kvydos: the program's end to the menu start", through.end_ms);
  Print("by hand: the program's end to DOSBox's exit", by_hand.end_ms);
  const double a = Median(through.start_ms) + Median(through.end_ms);
  const double b = Median(by_hand.start_ms) + Median(by_hand.end_ms);
  std::printf("sum of medians: kvydos %.1f ms, by hand %.1f ms, ratio %.3f\n", a, b,
              b > 0 ? a / b : 0);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
