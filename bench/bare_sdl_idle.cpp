// The baseline for the idle cost: a bare SDL program with a 640x480 window
// that only waits for events for the given time (10 s by default).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "sdl_bench_util.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  if (window == nullptr) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0xAA));
  SDL_UpdateWindowSurface(window);

  const std::int64_t start = kvybench::NowNs();
  const std::int64_t end = start + static_cast<std::int64_t>(seconds * 1e9);
  const double cpu_start = kvybench::CpuSeconds();
  for (std::int64_t now = start; now < end; now = kvybench::NowNs()) {
    SDL_Event event;
    SDL_WaitEventTimeout(&event, static_cast<int>((end - now) / 1'000'000) + 1);
  }
  const double wall = double(kvybench::NowNs() - start) / 1e9;
  const double cpu = kvybench::CpuSeconds() - cpu_start;
  std::printf("bare SDL waiting in SDL_WaitEvent: %.3f s CPU in %.2f s = %.2f %% of one core\n",
              cpu, wall, 100.0 * cpu / wall);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
