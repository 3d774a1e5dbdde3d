// SavePage beside the plainest safe save of the same 157,500 bytes: write a
// temporary file, fsync it, rename it over the data file, fsync the folder.
// Both run in the same process on the same folder (a fresh folder below the
// current one, so on the disk the program would use; KVY_BENCH_DIR to choose
// another). SavePage also runs in a folder of 100,000 other entries beside
// the same save in a folder of three (kvy20.dat, kvy20.cfg, KVY.BAT).
// Goals: SavePage at most 1.3 times the plain save, and at most 1.3 times
// its own cost in the small folder when the folder is huge.
//
// Run: build/release/bench_save_bench --benchmark_repetitions=10
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

fs::path MakeFolder() {
  const char* base = std::getenv("KVY_BENCH_DIR");
  std::string pattern =
      ((base != nullptr ? fs::path(base) : fs::current_path()) / "kvybench.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

struct Folder {
  explicit Folder(int others = 0) : path(MakeFolder()) {
    // Other entries: 8.3 names, and long names that need short names.
    char name[64];
    for (int i = 0; i < others; ++i) {
      if (i % 4 == 0) {
        std::snprintf(name, sizeof name, "Long file name %d.text", i);
      } else {
        std::snprintf(name, sizeof name, "f%07d.dat", i);
      }
      const int fd = open((path / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
    if (others == 0) {
      for (const char* entry : {"kvy20.cfg", "KVY.BAT"}) {
        const int fd = open((path / entry).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 && write(fd, "\0\0\0\0", 4) == 4) close(fd);
      }
    }
  }
  void Use() const {
    setenv("KVY_DRIVES", ("C=" + path.string()).c_str(), 1);
    unsetenv("KVY_CWD");
    fs::current_path(path);
    pc::internal::ResetDos();
  }
  ~Folder() {
    std::error_code ec;
    fs::current_path(path.parent_path(), ec);
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// Each folder is made once and kept to the end of the run: removing 100,000
// files between runs would slow the next runs' file creation on some file
// systems and measure that instead.
const Folder& FolderWith(int others) {
  static std::map<int, std::unique_ptr<Folder>> folders;
  auto& f = folders[others];
  if (!f) f = std::make_unique<Folder>(others);
  return *f;
}

void BM_SavePage(benchmark::State& state) {
  FolderWith(static_cast<int>(state.range(0))).Use();
  kvy::ResetStore();
  kvy::OpenStore();
  int n = 0;
  for (auto _ : state) {
    kvy::PageBuffer.Entries[0].Name.Assign(std::to_string(++n));
    kvy::SavePage();
  }
  state.SetBytesProcessed(state.iterations() * kvy::kDataFileSize);
}

void BM_PlainWriteFsyncRename(benchmark::State& state) {
  // Its own small folder, or the huge one (what the file system itself costs there).
  const Folder& folder = FolderWith(static_cast<int>(state.range(0)));
  folder.Use();
  const std::vector<char> bytes(kvy::kDataFileSize, 'x');
  const int dirfd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY);
  for (auto _ : state) {
    const int fd = open("plain.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        fsync(fd) != 0 || close(fd) != 0 || rename("plain.tmp", "plain.dat") != 0 ||
        fsync(dirfd) != 0) {
      state.SkipWithError("plain save failed");
      break;
    }
  }
  close(dirfd);
  state.SetBytesProcessed(state.iterations() * kvy::kDataFileSize);
}

}  // namespace

BENCHMARK(BM_PlainWriteFsyncRename)
    ->Arg(-1)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SavePage)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
