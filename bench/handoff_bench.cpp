// Hand-off time through the wrapper batch file: from the end of a launched
// program to the first instruction of the next start of the menu program.
//
// The bench copies itself into a drive mapped with KVY_DRIVES, once as the
// menu stand-in "kvy20" and once as the launched program "tprog", writes the
// wrapper batch file and runs the real kvydos on it. The stand-in notes the
// time at its first instruction and writes a launch script naming tprog for
// the first N starts; tprog notes the time just before it exits. Each gap
// between a tprog end and the next menu start is one hand-off. To tell the
// interpreter's share from the process start itself, the bench also starts
// its own copy directly N times and times spawn-to-first-instruction.
//
// Usage: bench_handoff_bench [N]   (default 200)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/run_flow.h"
#include "spawn_util.h"

namespace {

namespace fs = std::filesystem;

// The menu stand-in: deletes the launch script, and writes a new one until
// it has been started BENCH_COUNT + 1 times.
int MenuStandIn(long long start) {
  kvybench::Note('S', start);
  fs::remove("kvy20run.bat");
  if (kvybench::AnotherLaunchWanted()) {
    std::ofstream script("kvy20run.bat", std::ios::binary);
    script << "C:\r\ncd C:\\KVY\\GAME\r\ntprog \r\n";
  }
  return 0;
}

// The notes with this tag, in the order they were written.
std::vector<long long> Read(const fs::path& log, char tag) {
  std::vector<long long> values;
  for (const auto& [t, ns] : kvybench::ReadNotes(log)) {
    if (t == tag) values.push_back(ns);
  }
  return values;
}

struct Summary {
  double median_ms;
  double p90_ms;
};

Summary Summarise(std::vector<long long> ns) {
  std::sort(ns.begin(), ns.end());
  if (ns.empty()) return {0, 0};
  return {static_cast<double>(ns[ns.size() / 2]) / 1e6,
          static_cast<double>(ns[ns.size() * 9 / 10]) / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  const long long start = kvybench::NowNs();
  const std::string self_name = fs::path(argv[0]).filename().string();
  if (self_name == "kvy20") return MenuStandIn(start);
  if (self_name == "tprog") {
    kvybench::Note('E', kvybench::NowNs());
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "--probe") {
    kvybench::Note('P', start);
    return 0;
  }

  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path kvydos = self.parent_path() / "kvydos";
  const fs::path root = kvybench::MakeTempFolder("kvybench.");
  if (root.empty()) return 1;
  const fs::path kvy = root / "c" / "KVY";
  fs::create_directories(kvy / "GAME");
  fs::copy_file(self, kvy / "kvy20");
  fs::copy_file(self, kvy / "GAME" / "tprog");
  kvybench::WriteBatch(
      kvy / "KVY.BAT",
      {"echo off", "REM     This is the file to start kvy20.exe do not modify this",
       "REM     file or the program may not run properly!", ":Start", "C:", "cd C:\\KVY",
       "kvy20 " + std::string(kvy::WrapperMarker), "if not exist kvy20run.bat goto End",
       "if exist kvy20run.bat call kvy20run", "C:", "cd C:\\KVY",
       "if exist kvy20run.bat goto Start", ":End", "echo on"});
  const fs::path log = root / "log.txt";
  const std::vector<std::string> env = {
      "KVY_DRIVES=C=" + (root / "c").string(), "BENCH_LOG=" + log.string(),
      "BENCH_COUNT=" + std::to_string(count), "PATH=/usr/bin:/bin"};

  // The process start alone: spawn to first instruction of the same binary.
  std::vector<long long> process_start;
  const fs::path probe = root / "probe";
  fs::copy_file(self, probe);
  for (int i = 0; i < count; ++i) {
    fs::remove(log);
    const long long before = kvybench::NowNs();
    kvybench::SpawnAndWait({.argv = {probe.string(), "--probe"}, .env = env});
    std::vector<long long> p = Read(log, 'P');
    if (!p.empty()) process_start.push_back(p[0] - before);
  }
  fs::remove(log);

  // The hand-off loop through the wrapper batch file.
  if (chdir(kvy.c_str()) != 0) return 1;
  const long long loop_start = kvybench::NowNs();
  kvybench::SpawnAndWait({.argv = {kvydos.string(), "/C", "C:\\KVY\\KVY.BAT"}, .env = env});
  const long long loop_ns = kvybench::NowNs() - loop_start;
  std::vector<long long> starts = Read(log, 'S');
  std::vector<long long> ends = Read(log, 'E');
  std::vector<long long> handoff;
  for (std::size_t i = 0; i < ends.size() && i + 1 < starts.size(); ++i) {
    handoff.push_back(starts[i + 1] - ends[i]);
  }

  const Summary h = Summarise(handoff);
  const Summary p = Summarise(process_start);
  std::printf("launches: %zu (menu starts %zu), whole loop %.1f ms\n", handoff.size(),
              starts.size(), static_cast<double>(loop_ns) / 1e6);
  std::printf("hand-off, program end -> next menu start: median %.3f ms, p90 %.3f ms\n",
              h.median_ms, h.p90_ms);
  std::printf("process start alone, spawn -> first instruction: median %.3f ms, p90 %.3f ms\n",
              p.median_ms, p.p90_ms);
  std::printf("interpreter's share (median difference): %.3f ms\n", h.median_ms - p.median_ms);

  std::error_code ec;
  fs::remove_all(root, ec);
  return handoff.size() == static_cast<std::size_t>(count) ? 0 : 1;
}
