// SavePage beside the plainest safe save of the same 157,500 bytes: write a
// temporary file, fsync it, rename it over the data file, fsync the folder.
// Both run in the same process on the same folder (a fresh folder below the
// current one, so on the disk the program would use; KVY_BENCH_DIR to choose
// another). Goal: SavePage at most 1.5 times the plain save.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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
  Folder() : path(MakeFolder()) {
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

void BM_SavePage(benchmark::State& state) {
  Folder folder;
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
  Folder folder;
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

BENCHMARK(BM_PlainWriteFsyncRename)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SavePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
