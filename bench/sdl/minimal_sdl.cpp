// The benchmark's reference: the smallest SDL2 program that opens quorvix's window (960 x 720,
// resizable) with the renderer quorvix chose and presents a 320 x 200 streaming picture, enlarged
// to the window by the renderer, at a given rate.
//
// qx_sdl_bench_minimal SECONDS PRESENTS_PER_SECOND [software|accelerated]
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: qx_sdl_bench_minimal SECONDS PRESENTS_PER_SECOND [software|accelerated]\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const double rate = std::atof(argv[2]);
  const bool software = argc == 4 && std::strcmp(argv[3], "software") == 0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "qx_sdl_bench_minimal: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Quorvix minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // SDL's own drawing, its window surface going to the display directly, as quorvix does where OpenGL is
  // only emulated on the processor.
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(
                   window, -1, software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
             : nullptr;
  if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) {
    std::fprintf(stderr, "qx_sdl_bench_minimal: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  static std::uint32_t pixels[320 * 200];

  const Uint64 frequency = SDL_GetPerformanceFrequency();
  const Uint64 start = SDL_GetPerformanceCounter();
  const Uint64 end = start + static_cast<Uint64>(seconds * static_cast<double>(frequency));
  const Uint64 period = rate > 0 ? static_cast<Uint64>(static_cast<double>(frequency) / rate) : end - start + 1;
  Uint64 next = start;
  long presents = 0;
  for (;;) {
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now >= end) break;
    if (now >= next) {
      pixels[presents % (320 * 200)] ^= 0x00FFFFFFu;  // a changing picture
      SDL_UpdateTexture(texture, nullptr, pixels, 320 * 4);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
      ++presents;
      next += period;
      if (next < now) next = now + period;
    }
    const Uint64 wake = next < end ? next : end;
    const Uint64 left = wake > now ? wake - now : 0;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(left * 1000 / frequency) + 1) && event.type == SDL_QUIT) break;
    while (SDL_PollEvent(&event)) {
    }
  }
  std::fprintf(stderr, "qx_sdl_bench_minimal: %ld presents\n", presents);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
