// Opening the button editor on a folder of 10,000 entries: the drive probe,
// both list builds with their sorts, and the drawing of the dialog, the lists
// and the texts. Goal: under 50 ms.
//
// Then the editor opening as the program's first opening (nothing of the
// folders known yet) on a folder of 100,000 entries, beside one readdir and
// stat pass over that folder (goal: at most 1.3 times), and the same with 23
// more drives whose roots hold 10,000 entries each, beside one readdir of
// those roots (goal: the drives add at most 1.3 times their readdir).
//
// Runs on a device that shows nothing and answers no input, over a fixture
// folder made in the system's temporary folder and removed at the end; the
// fixture is left to settle for three seconds, as folders a user has not
// just changed. Run: build/release/bench_editor_bench --benchmark_repetitions=10
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "editor/editor_dialog.h"
#include "kit/services.h"
#include "platform/device.h"
#include "platform/graph.h"
#include "platform/internal.h"
#include "platform/machine.h"
#include "quiet_device.h"

namespace {

namespace fs = std::filesystem;

using kvybench::QuietDevice;

QuietDevice device;
fs::path fixture;

// 5,000 sub-folders and 5,000 programs (.exe, .com and .bat in turn) in
// C:\BIG, the driver and font files in C:\ beside it.
void MakeFixture() {
  std::string pattern = (fs::temp_directory_path() / "kvybench.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  fixture = pattern;
  const fs::path big = fixture / "BIG";
  fs::create_directories(big);
  const char* exts[] = {".EXE", ".COM", ".BAT"};
  for (int i = 0; i < 5000; ++i) {
    const std::string n = std::to_string(10000 + (i * 7919) % 5000);
    fs::create_directory(big / ("D" + n));
    std::ofstream(big / ("P" + n + exts[i % 3])) << "x";
  }
  const fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
  for (const char* name : {"EGAVGA.BGI", "LITT.CHR"}) {
    std::error_code ec;
    fs::copy_file(exe_dir / name, fixture / name, ec);
  }
  // 100,000 entries: a tenth folders, the rest programs and other files.
  const fs::path huge = fixture / "HUGE";
  fs::create_directories(huge);
  const char* kinds[] = {".EXE", ".COM", ".BAT", ".DAT", ".TXT", ".EXE", ".DOC", ".BAT", ".SYS"};
  for (int i = 0; i < 100000; ++i) {
    const std::string n = std::to_string(100000 + i);
    if (i % 10 == 0) {
      fs::create_directory(huge / ("D" + n));
    } else {
      const std::string name = (i % 7 == 0 ? "Long program name " + n : "P" + n) + kinds[i % 9];
      close(open((huge / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
  }
  // The roots of drives D: to Z:, 10,000 files each.
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const fs::path root = fixture / "drives" / std::string(1, letter);
    fs::create_directories(root);
    for (int i = 0; i < 10000; ++i) {
      close(open((root / ("F" + std::to_string(i) + ".DAT")).c_str(),
                 O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
  }
  setenv("KVY_DRIVES", ("C=" + fixture.string()).c_str(), 1);
  fs::current_path(fixture);
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
}

std::string AllDrives() {
  std::string map = "C=" + fixture.string();
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    map +=
        ";" + std::string(1, letter) + "=" + (fixture / "drives" / std::string(1, letter)).string();
  }
  return map;
}

// The program's first opening of the editor on C:\HUGE.
void OpenEditorFirstTime(benchmark::State& st, bool all_drives) {
  setenv("KVY_DRIVES", all_drives ? AllDrives().c_str() : ("C=" + fixture.string()).c_str(), 1);
  kvy::ButtonEntry entry;
  entry.Directory.Assign("C:\\HUGE");
  for (auto _ : st) {
    pc::internal::ResetDos();  // nothing known of any folder, as at program start
    kvy::EditorState state;
    kvy::OpenButtonEditor(state, entry);
    benchmark::DoNotOptimize(state.Browser.FileCount);
    if (state.Browser.FileCount != kvy::ListCapacity ||
        state.Browser.DriveCount != (all_drives ? 26 : 3)) {
      st.SkipWithError("the lists were not filled");
      break;
    }
  }
  setenv("KVY_DRIVES", ("C=" + fixture.string()).c_str(), 1);
  pc::internal::ResetDos();
}
void OpenEditorOnHugeFolder(benchmark::State& st) {
  OpenEditorFirstTime(st, false);
}
void OpenEditorOnHugeFolderWith23Drives(benchmark::State& st) {
  OpenEditorFirstTime(st, true);
}

// One readdir of a folder, and a stat of each entry when asked.
std::int64_t ReaddirPass(const fs::path& folder, bool with_stat) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fdopendir(fd);
  std::int64_t n = 0;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (with_stat) {
      struct stat s {};
      fstatat(fd, e->d_name, &s, AT_SYMLINK_NOFOLLOW);
      benchmark::DoNotOptimize(s.st_mode);
    }
    ++n;
  }
  closedir(dir);
  return n;
}

void ReaddirStatHugeFolder(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(ReaddirPass(fixture / "HUGE", true));
}
void Readdir23DriveRoots(benchmark::State& st) {
  for (auto _ : st) {
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
      benchmark::DoNotOptimize(ReaddirPass(fixture / "drives" / std::string(1, letter), false));
    }
  }
}

void OpenEditorOnBigFolder(benchmark::State& st) {
  kvy::ButtonEntry entry;
  entry.Directory.Assign("C:\\BIG");
  for (auto _ : st) {
    kvy::EditorState state;
    kvy::OpenButtonEditor(state, entry);
    benchmark::DoNotOptimize(state.Browser.FileCount);
    if (state.Browser.DirCount != kvy::ListCapacity ||
        state.Browser.FileCount != kvy::ListCapacity) {
      st.SkipWithError("the lists were not filled");
      break;
    }
  }
}
BENCHMARK(OpenEditorOnBigFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(ReaddirStatHugeFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenEditorOnHugeFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(Readdir23DriveRoots)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenEditorOnHugeFolderWith23Drives)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  MakeFixture();
  pc::UseDevice(&device);
  pc::internal::ResetDos();
  int driver = pc::kVgaDriver, mode = pc::kVgaHiMode;
  pc::InitGraph(driver, mode, "");
  if (!pc::GraphicsOn()) return 1;
  pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
  kvy::MouseShow();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::error_code ec;
  fs::current_path(fs::temp_directory_path(), ec);
  fs::remove_all(fixture, ec);
  return 0;
}
