// The reference for the window's figures: a bare SDL2 window with the renderer the game's window
// takes (the same choice, VALCOR_RENDERER included), the same size, one frame cleared and presented.
// It says "renderer NAME (why)" and "first frame" on stderr after that frame and then idles in the
// event queue until it is closed or killed. With "textured", the frame also draws one small blended
// texture, scaled: what any drawing of pictures or text costs a software GL driver (it compiles its
// texturing shaders), and a bare clear does not.
//
//   bench_bare_window [textured] [width height]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/window_renderer.h"

using namespace valcor::sdl;

int main(int argc, char** argv) {
    const bool textured = argc >= 2 && std::strcmp(argv[1], "textured") == 0;
    if (textured) --argc, ++argv;
    const int width = argc >= 3 ? std::atoi(argv[1]) : 450, height = argc >= 3 ? std::atoi(argv[2]) : 800;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    const RendererChoice choice = choose_renderer(renderer_facts());
    const WindowTarget target =
        open_window_target("bare", width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI, choice.kind);
    if (!target.window) return 1;
    SDL_Window* window = target.window;
    SDL_Renderer* renderer = target.renderer;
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
    std::fprintf(stderr, "renderer %s (%s)\nfirst frame\n", info.name ? info.name : "?", choice.reason.c_str());
    for (bool open = true; open;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 500) && event.type == SDL_QUIT) open = false;
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
