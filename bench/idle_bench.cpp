// Idle cost of the SDL device: a program polling the mouse driver as fast as
// it can on an unchanging screen, for a given time (10 s by default), and the
// CPU time that costs as a share of one core. Needs a display (run it under
// Xvfb, see run_sdl_benches.sh).
//
//   bench_idle_bench [seconds] [pointer|pass]
// "pointer" polls function 3 only (MouseButtonDown in a loop); "pass" also
// asks for a key and the time of day each round, as the main screen does.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/sdl/sdl_device.h"
#include "sdl_bench_util.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const bool whole_pass = argc > 2 && std::strcmp(argv[2], "pass") == 0;
  const auto device = pc::MakeSdlDevice();
  pc::UseDevice(device.get());
  if (!device->PointerPresent() || !device->OpenScreen({false, 1}, &pc::Screen())) {
    std::fputs("idle_bench: no display\n", stderr);
    return 1;
  }
  for (auto& p : pc::Screen().pixels) p = 1;
  ++pc::Screen().generation;
  pc::MouseInterrupt(0);
  pc::MouseInterrupt(1);

  const std::int64_t start = kvybench::NowNs();
  const std::int64_t end = start + static_cast<std::int64_t>(seconds * 1e9);
  const double cpu_start = kvybench::CpuSeconds();
  // Also measured from one second on, when the device has settled into its
  // longest waits.
  const std::int64_t settled_at = start + 1'000'000'000;
  double cpu_settled = -1;
  long polls = 0;
  long presses = 0;
  for (std::int64_t now = start; now < end; now = kvybench::NowNs()) {
    if (cpu_settled < 0 && now >= settled_at) cpu_settled = kvybench::CpuSeconds();
    const pc::MouseRegs r = pc::MouseInterrupt(3);
    if (r.bx == 1) ++presses;
    if (whole_pass) {
      if (device->KeyAvailable()) device->ReadKey();
      device->TimeOfDay();
    }
    ++polls;
  }
  const double wall = double(kvybench::NowNs() - start) / 1e9;
  const double cpu = kvybench::CpuSeconds() - cpu_start;
  std::printf("SDL device idle (%s): %.3f s CPU in %.2f s = %.2f %% of one core, %ld rounds\n",
              whole_pass ? "pointer+key+clock" : "pointer only", cpu, wall, 100.0 * cpu / wall,
              polls);
  if (cpu_settled >= 0 && wall > 1.0) {
    std::printf("  after the first second: %.2f %% of one core\n",
                100.0 * (kvybench::CpuSeconds() - cpu_settled) / (wall - 1.0));
  }
  (void)presses;
  return 0;
}
