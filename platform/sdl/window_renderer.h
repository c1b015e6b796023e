#pragma once
// Which renderer a window draws with, and opening the window with it.
//
// Where the machine has no GPU, SDL's OpenGL renderer runs on a software rasteriser that loads
// LLVM and compiles shaders at start: slower to start, heavier, and slower per frame than SDL's own
// software renderer drawing straight into the window's surface. So the window takes the software
// renderer there, and the accelerated one elsewhere. It depends on SDL alone, so that the
// benchmarks' bare window makes the same choice.
#include <SDL.h>

#include <optional>
#include <string>

namespace valcor::sdl {

enum class RendererKind { Software, Gpu };

// What the choice is made from.
struct RendererFacts {
    std::string option;  // the --renderer option: software, gpu, auto; empty when not given
    std::string env;     // VALCOR_RENDERER, the same values
    // A GPU render node under /dev/dri; unknown where the system does not show GPUs so.
    std::optional<bool> render_node;
    std::string libgl_always_software;  // LIBGL_ALWAYS_SOFTWARE
    std::string gallium_driver;         // GALLIUM_DRIVER
    std::string mesa_driver_override;   // MESA_LOADER_DRIVER_OVERRIDE
};

struct RendererChoice {
    RendererKind kind = RendererKind::Gpu;
    std::string reason;  // for the log
};

// True for the values an explicit choice may take: software, gpu, auto.
bool known_renderer_name(const std::string& name);

// The facts of this process and machine, with `option` from the command line.
RendererFacts renderer_facts(const std::string& option = {});

// An explicit choice (the option before the variable) wins; else software where the GL driver would
// be a software rasteriser, the accelerated renderer elsewhere.
RendererChoice choose_renderer(const RendererFacts& facts);

const char* renderer_kind_name(RendererKind kind);

// A window with a renderer of `kind`. Software: SDL's software renderer on the window's surface,
// which keeps its pixels between presents, with no GL behind the surface either (the accelerated
// renderer where windows have no surface). Gpu: the accelerated renderer (SDL's software one when
// there is none). draws_on_window_surface() tells which it took. Both null, with SDL_GetError, on failure.
struct WindowTarget {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};
WindowTarget open_window_target(const char* title, int width, int height, Uint32 flags, RendererKind kind);

// True when `renderer` is SDL's software renderer on a window's surface.
bool draws_on_window_surface(SDL_Renderer* renderer);

}  // namespace valcor::sdl
