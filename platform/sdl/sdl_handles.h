/*
 * Ties SDL objects to unique_ptr lifetimes through one stateless deleter, whose overload is picked
 * by the pointer's type.
 */
#pragma once
// Owning handles for SDL objects.
#include <SDL.h>

#include <memory>

namespace valcor::sdl {

struct SdlDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    // This also frees the renderer's remaining textures, so every TexturePtr made from it must be
    // reset or destroyed first.
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;

}  // namespace valcor::sdl
