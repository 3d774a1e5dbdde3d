// Process start to the first presented main screen of the real launcher,
// beside a bare SDL program that opens a 640x480 window and presents one
// frame (bench_bare_sdl_first_frame, beside this one), alternating runs.
// The child runs the launcher's whole menu run in a folder holding the
// driver file and the font, on the SDL device wrapped so that it prints the
// moment the main screen was presented and leaves. Needs a display (see
// run_sdl_benches.sh).
//
//   bench_menu_start_bench [runs]
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/sdl/sdl_device.h"
#include "run/run_flow.h"
#include "sdl_bench_util.h"

namespace {

// The SDL device, watching for the first presented frame of the main screen.
class WatchedDevice : public pc::Device {
 public:
  explicit WatchedDevice(std::unique_ptr<pc::Device> inner) : inner_(std::move(inner)) {}
  bool PointerPresent() override { return inner_->PointerPresent(); }
  bool OpenScreen(const pc::DisplaySettings& s, const pc::Framebuffer* f) override {
    return inner_->OpenScreen(s, f);
  }
  void CloseScreen() override { inner_->CloseScreen(); }
  pc::PointerState ReadPointer() override {
    const pc::PointerState p = inner_->ReadPointer();
    Check();
    return p;
  }
  void SetPointerVisible(bool v) override { inner_->SetPointerVisible(v); }
  bool KeyAvailable() override {
    const bool k = inner_->KeyAvailable();
    Check();
    return k;
  }
  int ReadKey() override { return inner_->ReadKey(); }
  void ToneOn(int hz) override { inner_->ToneOn(hz); }
  void ToneOff() override { inner_->ToneOff(); }
  pc::ClockTime TimeOfDay() override { return inner_->TimeOfDay(); }
  void SleepMs(int ms) override { inner_->SleepMs(ms); }

 private:
  // The main screen is complete once its last control (the page heading) is
  // drawn and the main loop polls: the title bar red, the background blue,
  // the frame on screen being the current picture.
  void Check() {
    const pc::Framebuffer& fb = pc::Screen();
    const auto stats = pc::FrameStats(*inner_);
    if (stats.frames == 0 || stats.generation != fb.generation) return;
    if (fb.At(100, 10) != 4 || fb.At(3, 100) != 1 || fb.At(200, 90) != 15) return;
    std::printf("%" PRId64 "\n", stats.presented_ns);
    std::fflush(stdout);
    _exit(0);
  }
  std::unique_ptr<pc::Device> inner_;
};

int Child(int argc, char** argv) {
  pc::SetCommandLine(argc, argv);
  static WatchedDevice device(pc::MakeSdlDevice());
  pc::UseDevice(&device);
  kvy::RunProgram();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], std::string(kvy::WrapperMarker).c_str()) == 0) {
    return Child(argc, argv);
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  namespace fs = std::filesystem;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path build = self.parent_path();
  char pattern[] = "/tmp/kvymenustart.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path folder = pattern;
  fs::copy_file(build / "LITT.CHR", folder / "LITT.CHR");
  std::ofstream(folder / "EGAVGA.BGI") << "KVY-VGA-DRIVER 1\nmode=window\nscale=1\n";
  setenv("KVY_DRIVES", ("C=" + folder.string()).c_str(), 1);
  unsetenv("KVY_CWD");
  fs::current_path(folder);

  std::vector<double> menu_ms, bare_ms;
  for (int i = 0; i < runs; ++i) {
    if (const double ms =
            kvybench::TimeToPrintedMoment({self.string(), std::string(kvy::WrapperMarker)});
        ms >= 0) {
      menu_ms.push_back(ms);
    }
    if (const double ms =
            kvybench::TimeToPrintedMoment({(build / "bench_bare_sdl_first_frame").string()});
        ms >= 0) {
      bare_ms.push_back(ms);
    }
  }
  fs::remove_all(folder);
  std::printf("process start to first presented frame, %d runs each:\n", runs);
  kvybench::PrintSpread("launcher: main screen", menu_ms, "ms");
  kvybench::PrintSpread("bare SDL program: one frame", bare_ms, "ms");
  if (!menu_ms.empty() && !bare_ms.empty()) {
    std::sort(menu_ms.begin(), menu_ms.end());
    std::sort(bare_ms.begin(), bare_ms.end());
    std::printf("ratio of medians: %.2f\n",
                menu_ms[menu_ms.size() / 2] / bare_ms[bare_ms.size() / 2]);
  }
  return menu_ms.empty() || bare_ms.empty() ? 1 : 0;
}
