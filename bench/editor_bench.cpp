// Opening the button editor on a folder of 10,000 entries: the drive probe,
// both list builds with their sorts, and the drawing of the dialog, the lists
// and the texts. Goal: under 50 ms.
//
// Runs on a device that shows nothing and answers no input, over a fixture
// folder made in the system's temporary folder and removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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
  setenv("KVY_DRIVES", ("C=" + fixture.string()).c_str(), 1);
  fs::current_path(fixture);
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
