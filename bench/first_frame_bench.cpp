// Process start to first presented frame: starts itself as a child that
// opens the SDL device and presents one frame, and the bare SDL program
// (bench_bare_sdl_first_frame, beside this one) that does the same, several
// times each, alternating. Each child prints the monotonic clock when its
// frame was presented; the figure is that minus the moment the child was
// spawned. Needs a display (see run_sdl_benches.sh).
//
//   bench_first_frame_bench [runs]
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/device.h"
#include "platform/sdl/sdl_device.h"
#include "sdl_bench_util.h"

namespace {

int Child() {
  const auto device = pc::MakeSdlDevice();
  static pc::Framebuffer fb;
  fb.pixels.fill(1);
  ++fb.generation;
  if (!device->PointerPresent() || !device->OpenScreen({false, 1}, &fb)) return 1;
  while (pc::FrameStats(*device).frames == 0) device->ReadPointer();
  std::printf("%" PRId64 "\n", pc::FrameStats(*device).presented_ns);
  std::fflush(stdout);
  return 0;
}

std::string Beside(const char* self, const char* name) {
  std::string path = self;
  const auto slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return Child();
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  const std::string bare = Beside(self, "bench_bare_sdl_first_frame");
  std::vector<double> device_ms;
  std::vector<double> bare_ms;
  for (int i = 0; i < runs; ++i) {
    if (const double ms = kvybench::TimeToPrintedMoment({self, "--child"}); ms >= 0)
      device_ms.push_back(ms);
    if (const double ms = kvybench::TimeToPrintedMoment({bare}); ms >= 0) bare_ms.push_back(ms);
  }
  std::printf("process start to first presented frame, %d runs each:\n", runs);
  kvybench::PrintSpread("SDL device (window surface)", device_ms, "ms");
  kvybench::PrintSpread("bare SDL program", bare_ms, "ms");
  return device_ms.empty() || bare_ms.empty() ? 1 : 0;
}
