// Click to screen: xdotool clicks into the SDL device's window while a loop
// polls the mouse driver as the program does; on each press the loop draws
// (as a button's press look would) and the time until that drawing is on the
// screen is taken from the device's frame record. Each click comes after half
// a second of quiet, so the device is in its longest idle wait when it
// arrives. Needs a display and xdotool (see run_sdl_benches.sh).
//
//   bench_click_bench [clicks]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/sdl/sdl_device.h"
#include "sdl_bench_util.h"

namespace {

// Polls the driver for `ms` milliseconds.
void PollFor(int ms) {
  const std::int64_t end = kvybench::NowNs() + std::int64_t{ms} * 1'000'000;
  while (kvybench::NowNs() < end) pc::MouseInterrupt(3);
}

double Ms(std::int64_t ns) {
  return double(ns) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int clicks = argc > 1 ? std::atoi(argv[1]) : 30;
  const auto device = pc::MakeSdlDevice();
  pc::UseDevice(device.get());
  pc::Framebuffer& fb = pc::Screen();
  if (!device->PointerPresent() || !device->OpenScreen({false, 1}, &fb)) {
    std::fputs("click_bench: no display\n", stderr);
    return 1;
  }
  pc::MouseInterrupt(0);
  PollFor(300);
  // Put the pointer in the window once; every click then lands there.
  const pid_t mover = kvybench::Spawn({"xdotool", "search", "--name", "^Klonvy v2.21$", "mousemove",
                                       "--window", "%1", "320", "240"});
  if (mover < 0) {
    std::fputs("click_bench: xdotool not found\n", stderr);
    return 1;
  }
  int status = 0;
  while (waitpid(mover, &status, WNOHANG) == 0) pc::MouseInterrupt(3);

  std::vector<double> to_screen;       // xdotool started -> drawing on the screen
  std::vector<double> seen_to_screen;  // press read -> drawing on the screen
  std::vector<double> start_to_seen;   // xdotool started -> press read
  std::uint8_t colour = 1;
  for (int i = 0; i < clicks; ++i) {
    PollFor(500);
    const std::int64_t started = kvybench::NowNs();
    const pid_t clicker = kvybench::Spawn({"xdotool", "click", "--delay", "0", "1"});
    if (clicker < 0) return 1;
    std::int64_t seen = 0;
    while (seen == 0 && kvybench::NowNs() - started < 2'000'000'000) {
      if (pc::MouseInterrupt(3).bx == 1) seen = kvybench::NowNs();
    }
    if (seen != 0) {
      colour = static_cast<std::uint8_t>(colour % 15 + 1);
      for (int y = 200; y < 280; ++y) {
        for (int x = 250; x < 390; ++x) fb.pixels[y * pc::kScreenWidth + x] = colour;
      }
      const std::uint64_t drawn = ++fb.generation;
      while (pc::FrameStats(*device).generation < drawn) pc::MouseInterrupt(3);
      const std::int64_t shown = pc::FrameStats(*device).presented_ns;
      to_screen.push_back(Ms(shown - started));
      seen_to_screen.push_back(Ms(shown - seen));
      start_to_seen.push_back(Ms(seen - started));
    }
    while (waitpid(clicker, &status, WNOHANG) == 0) pc::MouseInterrupt(3);
  }

  // xdotool's own start (connecting to the server) is part of the first
  // figure; measured alone here with a command that sends nothing.
  std::vector<double> xdotool_alone;
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (int i = 0; i < 10; ++i) {
    const std::int64_t started = kvybench::NowNs();
    const pid_t p = kvybench::Spawn({"xdotool", "getmouselocation"}, null_fd);
    while (waitpid(p, &status, WNOHANG) == 0) pc::MouseInterrupt(3);
    xdotool_alone.push_back(Ms(kvybench::NowNs() - started));
  }
  close(null_fd);
  std::printf("%d clicks (press and release at once), each after 500 ms idle:\n", clicks);
  kvybench::PrintSpread("press read -> changed pixels presented", seen_to_screen, "ms");
  kvybench::PrintSpread("xdotool started -> press read", start_to_seen, "ms");
  kvybench::PrintSpread("xdotool started -> changed pixels presented", to_screen, "ms");
  kvybench::PrintSpread("xdotool alone (start to exit, no input)", xdotool_alone, "ms");
  return to_screen.size() == static_cast<std::size_t>(clicks) ? 0 : 1;
}
