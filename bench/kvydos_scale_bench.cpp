// Whole-process cost of the real kvydos where folders and PATH are large:
//  1. the three-line launch script (`call kvy20run`, as the wrapper runs it)
//     and a four-line batch file, each in a folder of 100,000 entries beside
//     the same in a folder of 3 entries;
//  2. the same as the wrapper batch file runs them, round after round: one
//     kvydos runs a loop like KVY.BAT's, where a stand-in for the menu
//     erases the launch script and writes it anew each round (as the menu
//     does), then the loop calls it; timed per round, over kRounds rounds;
//  3. a program found at the end of a PATH of 200 folders of 200 entries:
//     `kvydos /C NAME` beside `sh -c NAME`.
// Each run is timed from spawn to the end of waitpid; the cases take turns
// so that a slow moment of the machine falls on all of them alike. The
// program started is a copy of /bin/true, so what is measured is the
// interpreter's lookup and start, not the program.
//
// Usage: bench_kvydos_scale_bench [RUNS]   (default 40 per case)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "spawn_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 20;
constexpr const char* kStandInName = "kvymenu";

// The stand-in for the menu, run as `kvymenu` in the folder: it erases the
// launch script, and writes it again (starting the program named in the file
// `program`) while the rounds counted down in the file `rounds` last.
int RunAsMenuStandIn() {
  unlink("kvy20run.bat");
  std::ifstream in("rounds");
  int rounds = 0;
  in >> rounds;
  in.close();
  if (rounds <= 0) return 0;
  std::ofstream("rounds") << rounds - 1;
  std::string folder;
  std::string program;
  std::ifstream("folder") >> folder;
  std::ifstream("program") >> program;
  std::ofstream("kvy20run.bat", std::ios::binary) << "C:\r\ncd " << folder << "\r\n"
                                                  << program << " \r\n";
  return 0;
}

void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// `count` empty files named F000000 ... in `folder`.
void Fill(const fs::path& folder, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06d", i);
    int fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
}

struct Command {
  std::vector<std::string> argv;
  fs::path cwd;
  std::vector<std::string> env;
};

// Nanoseconds from spawn to the end of waitpid; -1 when it failed.
long long TimeRun(const Command& c) {
  const kvybench::Ran ran = kvybench::SpawnAndWait(
      {.argv = c.argv, .env = c.env, .folder = c.cwd, .input_from_null = true});
  return ran.exit_code == 0 ? ran.ended_ns - ran.spawned_ns : -1;
}

struct Case {
  const char* name;
  Command command;
  std::vector<long long> ns;
};

double Ms(long long ns) {
  return static_cast<double>(ns) / 1e6;
}

double Median(std::vector<long long> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : Ms(v[v.size() / 2]);
}

void Report(const Case& c) {
  std::vector<long long> v = c.ns;
  std::sort(v.begin(), v.end());
  if (v.empty()) {
    std::printf("%-34s failed\n", c.name);
    return;
  }
  std::printf("%-34s median %8.3f ms   p10 %8.3f   p90 %8.3f   (n=%zu)\n", c.name,
              Ms(v[v.size() / 2]), Ms(v[v.size() / 10]), Ms(v[v.size() * 9 / 10]), v.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (fs::path(argv[0]).filename() == kStandInName) return RunAsMenuStandIn();
  const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
  const fs::path kvydos = fs::canonical("/proc/self/exe").parent_path() / "kvydos";
  const fs::path root = kvybench::MakeTempFolder("kvyscale.");
  if (root.empty()) return 1;

  // Drive C: with a small and a large folder, each holding the launch
  // script, a four-line batch file and the program.
  const fs::path small = root / "c" / "SMALL";
  const fs::path large = root / "c" / "LARGE";
  const auto dos_folder = [&](const fs::path& folder) {
    return folder == small ? std::string("C:\\SMALL") : std::string("C:\\LARGE");
  };
  const auto WriteLaunchScript = [&](const fs::path& folder) {
    Write(folder / "kvy20run.bat", "C:\r\ncd " + dos_folder(folder) + "\r\ntprog \r\n");
  };
  for (const fs::path& folder : {small, large}) {
    fs::create_directories(folder);
    const std::string dos = dos_folder(folder);
    WriteLaunchScript(folder);
    Write(folder / "four.bat",
          "@echo off\r\nif exist kvy20run.bat echo here\r\ncd " + dos + "\r\ntprog x\r\n");
    fs::copy_file("/bin/true", folder / "tprog");
    fs::copy_file("/proc/self/exe", folder / kStandInName);
    Write(folder / "folder", dos);
    Write(folder / "loop.bat", "@echo off\r\n:Start\r\nC:\r\ncd " + dos + "\r\n" + kStandInName +
                                   "\r\nif not exist kvy20run.bat goto End\r\n"
                                   "if exist kvy20run.bat call kvy20run\r\nC:\r\ncd " +
                                   dos + "\r\nif exist kvy20run.bat goto Start\r\n:End\r\n");
  }
  // kvy20run.bat, four.bat, tprog; and for the loop the stand-in, its three
  // small files and loop.bat: 3 (+6) entries
  Fill(small, 0);
  Fill(large, 99997);  // 100,000 (+6) entries
  std::printf("folders ready: %zu and %zu entries\n",
              static_cast<std::size_t>(std::distance(fs::directory_iterator(small), {})),
              static_cast<std::size_t>(std::distance(fs::directory_iterator(large), {})));

  // PATH of 200 folders of 200 entries; the program is in the last one.
  std::string path;
  for (int i = 0; i < 200; ++i) {
    const fs::path folder = root / "path" / ("p" + std::to_string(i));
    fs::create_directories(folder);
    Fill(folder, i == 199 ? 199 : 200);
    if (!path.empty()) path += ':';
    path += folder.string();
  }
  fs::copy_file("/bin/true", root / "path" / "p199" / "kvyprog");

  const std::string drives = "KVY_DRIVES=C=" + (root / "c").string();
  const std::vector<std::string> env{drives, "PATH=/usr/bin:/bin", "HOME=" + root.string()};
  const std::vector<std::string> long_path_env{drives, "PATH=" + path, "HOME=" + root.string()};
  std::vector<Case> cases = {
      {"launch script, 3 entries", {{kvydos.string(), "/C", "call", "kvy20run"}, small, env}, {}},
      {"launch script, 100,000 entries",
       {{kvydos.string(), "/C", "call", "kvy20run"}, large, env},
       {}},
      {"4-line batch, 3 entries", {{kvydos.string(), "FOUR"}, small, env}, {}},
      {"4-line batch, 100,000 entries", {{kvydos.string(), "FOUR"}, large, env}, {}},
      {"kvydos /C, 200x200 PATH", {{kvydos.string(), "/C", "kvyprog"}, small, long_path_env}, {}},
      {"sh -c, 200x200 PATH", {{"/bin/sh", "-c", "kvyprog"}, small, long_path_env}, {}},
  };
  // The loop cases: the whole run over kRounds rounds, counted per round.
  const auto loop = [&](const fs::path& folder) {
    return Command{{kvydos.string(), "LOOP"}, folder, env};
  };
  std::vector<Case> loops = {
      {"loop, launch script, 3 entries", loop(small), {}},
      {"loop, launch script, 100,000", loop(large), {}},
      {"loop, 4-line batch, 3 entries", loop(small), {}},
      {"loop, 4-line batch, 100,000", loop(large), {}},
  };
  const auto time_loop = [&](Case& c, const char* program) {
    Write(c.command.cwd / "program", program);
    Write(c.command.cwd / "rounds", std::to_string(kRounds));
    const long long ns = TimeRun(c.command);
    WriteLaunchScript(c.command.cwd);  // the loop leaves none, the cases above call it
    return ns >= 0 ? ns / kRounds : -1;
  };
  const char* loop_programs[] = {"tprog", "tprog", "four", "four"};

  for (Case& c : cases) TimeRun(c.command);  // warm the caches once
  for (std::size_t j = 0; j < loops.size(); ++j) time_loop(loops[j], loop_programs[j]);
  for (int i = 0; i < runs; ++i) {
    for (Case& c : cases) {
      long long ns = TimeRun(c.command);
      if (ns >= 0) c.ns.push_back(ns);
    }
    for (std::size_t j = 0; j < loops.size(); ++j) {
      const long long ns = time_loop(loops[j], loop_programs[j]);
      if (ns >= 0) loops[j].ns.push_back(ns);
    }
  }
  for (const Case& c : cases) Report(c);
  std::printf("per round of a %d-round loop (the stand-in menu started each round):\n", kRounds);
  for (const Case& c : loops) Report(c);
  auto ratio = [&](std::size_t a, std::size_t b) {
    double base = Median(cases[b].ns);
    return base > 0 ? Median(cases[a].ns) / base : 0.0;
  };
  std::printf("ratio launch script 100,000 / 3 entries: %.2f (goal <= 1.5)\n", ratio(1, 0));
  std::printf("ratio 4-line batch 100,000 / 3 entries:  %.2f (goal <= 1.5)\n", ratio(3, 2));
  std::printf("ratio kvydos /C / sh -c on the long PATH: %.2f (goal <= 2)\n", ratio(4, 5));
  const auto loop_ratio = [&](std::size_t a, std::size_t b) {
    const double base = Median(loops[b].ns);
    return base > 0 ? Median(loops[a].ns) / base : 0.0;
  };
  std::printf("ratio in the loop, launch script 100,000 / 3 entries: %.2f (goal <= 1.5)\n",
              loop_ratio(1, 0));
  std::printf("ratio in the loop, 4-line batch 100,000 / 3 entries:  %.2f (goal <= 1.5)\n",
              loop_ratio(3, 2));
  fs::remove_all(root);
  return 0;
}
