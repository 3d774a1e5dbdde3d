// The cost of painting the whole main screen, on a device that only holds
// the picture (as the headless test device does), and of the main loop's
// clock check when the minute has not changed. Goal: DrawMainScreen under
// 1 ms. The driver file and small font are taken from beside this program
// (the build folder).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "kit/services.h"
#include "kit/widgets.h"
#include "menu/main_screen.h"
#include "platform/graph.h"
#include "platform/machine.h"
#include "quiet_device.h"
#include "store/store.h"

namespace {

using kvybench::QuietDevice;

// A machine with graphics on and a full page of captions, in a scratch folder
// holding the driver file and the small font.
class Screen {
 public:
  Screen() {
    folder_ = std::filesystem::temp_directory_path() / "kvy_menu_bench";
    std::filesystem::create_directories(folder_);
    const auto build = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (const char* name : {"EGAVGA.BGI", "LITT.CHR"}) {
      std::filesystem::copy_file(build / name, folder_ / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::current_path(folder_);
    pc::UseDevice(&device_);
    int driver = pc::kVgaDriver, mode = pc::kVgaHiMode;
    pc::InitGraph(driver, mode, "");
    kvy::RaisedText = 1;
    kvy::RaisedTextOffset = 4;
    kvy::MouseShow();
    for (int k = 0; k <= kvy::kHeadingEntry; ++k) {
      kvy::PageBuffer.Entries[k].Name.Assign("A caption of 24 letters!");
    }
  }
  ~Screen() {
    pc::CloseGraph();
    pc::UseDevice(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  QuietDevice device_;
  std::filesystem::path folder_;
};

void BM_DrawMainScreen(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    kvy::DrawMainScreen();
    benchmark::DoNotOptimize(pc::Screen().pixels.data());
  }
}
BENCHMARK(BM_DrawMainScreen)->Unit(benchmark::kMicrosecond);

// The pass of the main loop when nothing changed: the clock compared.
void BM_UpdateClockUnchanged(benchmark::State& state) {
  Screen screen;
  kvy::DrawMainScreen();
  for (auto _ : state) kvy::UpdateClock();
}
BENCHMARK(BM_UpdateClockUnchanged);

}  // namespace

BENCHMARK_MAIN();
