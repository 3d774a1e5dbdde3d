// The baseline for the first frame: a bare SDL program that opens a 640x480
// window, fills its surface and presents it once, then prints the monotonic
// clock (nanoseconds) at that moment. bench_first_frame_bench starts it.
#include <SDL.h>

#include <cinttypes>
#include <cstdio>

#include "sdl_bench_util.h"

int main() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  if (window == nullptr) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0xAA));
  SDL_UpdateWindowSurface(window);
  std::printf("%" PRId64 "\n", kvybench::NowNs());
  std::fflush(stdout);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
