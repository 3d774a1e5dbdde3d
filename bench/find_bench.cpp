// FindFirst/FindNext over a whole folder beside the host's own readdir plus
// stat of the same folder, at 1,000, 10,000 and 20,000 entries. The folders
// mix valid 8.3 names, long names that need short names (many sharing their
// first six letters, the hard case for numbering) and sub-folders.
//
// Then FindFirst of one literal name in a folder of 100,000 entries, after
// the first search (the folder's DOS view cached), beside one stat of that
// file. Goal: at most 10 times the stat. The folder is left to settle for
// three seconds after it is made, as any folder a user has not just changed.
//
// Run: build/release/bench_find_bench --benchmark_repetitions=10
// (the ratio of the two at the same size is the cost of the DOS view; the
// per-entry time should stay flat with size).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/dos.h"
#include "platform/internal.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
  fs::path base;
  std::map<int, fs::path> by_size;

  Folders() {
    std::string pattern = (fs::temp_directory_path() / "kvybench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    base = pattern;
  }
  ~Folders() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }

  const fs::path& Of(int entries) {
    auto it = by_size.find(entries);
    if (it != by_size.end()) return it->second;
    const fs::path folder = base / std::to_string(entries);
    fs::create_directories(folder);
    char name[64];
    for (int i = 0; i < entries; ++i) {
      switch (i % 10) {
        case 0:
          std::snprintf(name, sizeof name, "D%07d", i);
          fs::create_directory(folder / name);
          continue;
        case 1:
        case 2:
        case 3:
          std::snprintf(name, sizeof name, "Long file name %d.text", i);
          break;
        default:
          std::snprintf(name, sizeof name, "f%07d.dat", i);
      }
      std::ofstream(folder / name) << "x";
    }
    return by_size.emplace(entries, folder).first->second;
  }
};

Folders& TheFolders() {
  static Folders folders;
  return folders;
}

void UseAsDriveC(const fs::path& folder) {
  setenv("KVY_DRIVES", ("C=" + folder.string()).c_str(), 1);
  unsetenv("KVY_CWD");
  fs::current_path(folder);
  pc::internal::ResetDos();
}

void BM_FindFirstNext(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  UseAsDriveC(TheFolders().Of(entries));
  std::int64_t found = 0;
  for (auto _ : state) {
    pc::SearchRec rec;
    for (auto r = pc::FindFirst("C:\\*.*", pc::attr::kAnyFile, rec); r == pc::DosError::kOk;
         r = pc::FindNext(rec)) {
      ++found;
      benchmark::DoNotOptimize(rec.attr);
    }
  }
  if (found != static_cast<std::int64_t>(state.iterations()) * entries) {
    state.SkipWithError("not every entry was found");
  }
  state.SetItemsProcessed(found);
}

void BM_ReaddirStat(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const fs::path& folder = TheFolders().Of(entries);
  std::int64_t found = 0;
  for (auto _ : state) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    DIR* dir = fdopendir(fd);
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      struct stat st {};
      fstatat(fd, e->d_name, &st, 0);
      benchmark::DoNotOptimize(st.st_mode);
      ++found;
    }
    closedir(dir);
  }
  state.SetItemsProcessed(found);
}

constexpr int kHugeFolder = 100000;

// The huge folder, once settled.
const fs::path& SettledHugeFolder() {
  static const fs::path& folder = []() -> const fs::path& {
    const fs::path& f = TheFolders().Of(kHugeFolder);
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    return f;
  }();
  return folder;
}

void BM_FindFirstLiteral(benchmark::State& state) {
  UseAsDriveC(SettledHugeFolder());
  pc::SearchRec rec;
  int listed = 0;  // the first search: the whole folder, as the editor lists it
  for (auto r = pc::FindFirst("C:\\*.*", pc::attr::kAnyFile, rec); r == pc::DosError::kOk;
       r = pc::FindNext(rec)) {
    ++listed;
  }
  if (listed != kHugeFolder) state.SkipWithError("not every entry was found");
  for (auto _ : state) {
    if (pc::FindFirst("C:\\F0054325.DAT", pc::attr::kArchive, rec) != pc::DosError::kOk) {
      state.SkipWithError("not found");
      break;
    }
    benchmark::DoNotOptimize(rec.size);
  }
}

void BM_StatOne(benchmark::State& state) {
  const fs::path file = SettledHugeFolder() / "f0054325.dat";
  for (auto _ : state) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) {
      state.SkipWithError("not found");
      break;
    }
    benchmark::DoNotOptimize(st.st_size);
  }
}

BENCHMARK(BM_StatOne)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindFirstLiteral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaddirStat)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFirstNext)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
