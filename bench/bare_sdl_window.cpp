// The baseline program for the whole-launcher figures: a bare SDL window of
// 640x480 times SCALE, filled blue and presented once, that then only waits
// in SDL_WaitEvent, until it is ended ("wait") or until a mouse button is
// released over it ("release"), and then exits with 0.
//
//   bench_bare_sdl_window wait|release [SCALE]
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const bool until_release = argc > 1 && std::strcmp(argv[1], "release") == 0;
  const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        640 * scale, 480 * scale, 0);
  if (window == nullptr) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0xAA));
  SDL_UpdateWindowSurface(window);
  for (SDL_Event event; SDL_WaitEvent(&event) != 0;) {
    if (event.type == SDL_QUIT) break;
    if (until_release && event.type == SDL_MOUSEBUTTONUP) break;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      SDL_UpdateWindowSurface(window);
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
