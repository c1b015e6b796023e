// The reference for the window's figures: a bare SDL2 window with the renderer the game's window
// asks for, the same size, one frame cleared and presented. It says "first frame" on stderr after
// that frame and then idles in the event queue until it is closed or killed. With "textured", the
// frame also draws one small blended texture, scaled: what any drawing of pictures or text costs a
// software GL driver (it compiles its texturing shaders), and a bare clear does not.
//
//   bench_bare_window [textured] [width height]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool textured = argc >= 2 && std::strcmp(argv[1], "textured") == 0;
    if (textured) --argc, ++argv;
    const int width = argc >= 3 ? std::atoi(argv[1]) : 450, height = argc >= 3 ? std::atoi(argv[2]) : 800;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return 1;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return 1;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    SDL_SetRenderDrawColor(renderer, 20, 90, 50, 255);
    SDL_RenderClear(renderer);
    if (textured) {
        SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 64, 64);
        if (texture) {
            static Uint32 pixels[64 * 64];
            for (int i = 0; i < 64 * 64; ++i) pixels[i] = 0x80000000u | static_cast<Uint32>(i * 2654435761u >> 8);
            SDL_UpdateTexture(texture, nullptr, pixels, 64 * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
            const SDL_Rect dest{width / 4, height / 4, width / 2, height / 2};
            SDL_RenderCopy(renderer, texture, nullptr, &dest);
        }
    }
    SDL_RenderPresent(renderer);
    std::fprintf(stderr, "renderer %s\nfirst frame\n", info.name ? info.name : "?");
    for (bool open = true; open;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 500) && event.type == SDL_QUIT) open = false;
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
