/*
 * Decides whether a window draws through SDL's software renderer or an accelerated one, then opens
 * the window with it. The facts are gathered first, from the option, the environment and the
 * device directory; the choice is worked out from those facts alone, so equal facts give an equal
 * result and reason. Opening may still end with the other kind when the chosen one fails, so a
 * caller that needs to know asks the finished renderer.
 */
#include "platform/sdl/window_renderer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace valcor::sdl {

namespace {

std::string lower(std::string text) {
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which bytes above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An unset variable reads as empty, since building a std::string from null is undefined.
std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Read as Mesa reads its switches.
bool truthy(const std::string& value) {
    const std::string v = lower(value);
    return v == "1" || v == "true" || v == "yes" || v == "y";
}

// Looks for names that begin with "renderD": "renderD128" counts, "card0" does not. With the error
// code passed in, a missing or unreadable directory gives an empty walk and so false, not an
// exception. Other systems give no answer, which differs from false.
std::optional<bool> has_render_node() {
#if defined(__linux__) && !defined(__ANDROID__)
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
#else
    return std::nullopt;
#endif
}

// The explicit choice named by `value`, or none (auto, empty, or not a known name).
std::optional<RendererKind> named(const std::string& value) {
    const std::string v = lower(value);
    if (v == "software") return RendererKind::Software;
    if (v == "gpu") return RendererKind::Gpu;
    return std::nullopt;
}

}  // namespace

// "auto" is known here but named() gives none for it; choose_renderer() uses that difference to
// tell auto from a misspelling.
bool known_renderer_name(const std::string& name) {
    const std::string v = lower(name);
    return v == "software" || v == "gpu" || v == "auto";
}

const char* renderer_kind_name(RendererKind kind) { return kind == RendererKind::Software ? "software" : "gpu"; }

RendererFacts renderer_facts(const std::string& option) {
    RendererFacts facts;
    facts.option = option;
    facts.env = env_or_empty("VALCOR_RENDERER");
    facts.render_node = has_render_node();
    facts.libgl_always_software = env_or_empty("LIBGL_ALWAYS_SOFTWARE");
    facts.gallium_driver = env_or_empty("GALLIUM_DRIVER");
    facts.mesa_driver_override = env_or_empty("MESA_LOADER_DRIVER_OVERRIDE");
    return facts;
}

// With option "auto" and variable "software", the loop stops at the option and the variable is not
// consulted. With option "fast" and variable "gpu", the unknown word is passed over and the result
// is Gpu.
RendererChoice choose_renderer(const RendererFacts& facts) {
    std::string prefix;
    // The first one given decides; auto leaves it to the machine.
    for (const auto& [value, source] : {std::pair{&facts.option, "--renderer"}, std::pair{&facts.env, "VALCOR_RENDERER"}}) {
        if (value->empty()) continue;
        if (const auto kind = named(*value)) return {*kind, std::string(source) + "=" + *value};
        if (known_renderer_name(*value)) {
            prefix = std::string(source) + "=" + *value + ": ";
            break;
        }
        prefix += std::string(source) + "=" + *value + " is not software, gpu or auto, so ignored; ";
    }
    auto chosen = [&](RendererKind kind, const std::string& why) { return RendererChoice{kind, prefix + why}; };
    // The Mesa switches are tested before the render node, because they force software GL even on
    // a machine with a GPU.
    if (truthy(facts.libgl_always_software))
        return chosen(RendererKind::Software, "LIBGL_ALWAYS_SOFTWARE=" + facts.libgl_always_software + ": GL would be drawn in software");
    const std::string gallium = lower(facts.gallium_driver);
    if (gallium == "llvmpipe" || gallium == "softpipe")
        return chosen(RendererKind::Software, "GALLIUM_DRIVER=" + facts.gallium_driver + ": GL would be drawn in software");
    const std::string loader = lower(facts.mesa_driver_override);
    if (loader == "llvmpipe" || loader == "softpipe" || loader == "swrast" || loader == "kms_swrast")
        return chosen(RendererKind::Software,
                      "MESA_LOADER_DRIVER_OVERRIDE=" + facts.mesa_driver_override + ": GL would be drawn in software");
    // An unknown render node equals neither false nor true, so it passes both tests and ends at
    // the accelerated default.
    if (facts.render_node == false) return chosen(RendererKind::Software, "no GPU render node under /dev/dri");
    if (facts.render_node == true) return chosen(RendererKind::Gpu, "a GPU render node under /dev/dri");
    return chosen(RendererKind::Gpu, "the platform's accelerated renderer");
}

WindowTarget open_window_target(const char* title, int width, int height, Uint32 flags, RendererKind kind) {
    // Read once, when the window's first surface is made: without it SDL would put the surface
    // itself on a GL texture.
    if (kind == RendererKind::Software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    WindowTarget target;
    // A width or height below 1 is raised to 1.
    target.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(width, 1),
                                     std::max(height, 1), flags);
    if (!target.window) return target;
    const auto software = [&] {
        // By index, so that SDL_RENDER_DRIVER cannot swap another renderer in.
        int index = -1;
        for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info{};
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::string(info.name) == "software") index = i;
        }
        return SDL_CreateRenderer(target.window, index, SDL_RENDERER_SOFTWARE);
    };
    if (kind == RendererKind::Software) {
        target.renderer = software();
        // A video system whose windows have no surface of their own (Wayland): the accelerated one.
        if (!target.renderer) target.renderer = SDL_CreateRenderer(target.window, -1, SDL_RENDERER_ACCELERATED);
    } else {
        target.renderer = SDL_CreateRenderer(target.window, -1, SDL_RENDERER_ACCELERATED);
        if (!target.renderer) target.renderer = software();
    }
    // Neither kind opened, so the window is destroyed too: callers get both or nothing and need to
    // test only the window.
    if (!target.renderer) {
        SDL_DestroyWindow(target.window);
        target.window = nullptr;
    }
    return target;
}

// Null gives false, and so does a software renderer that draws into a plain surface, as it has no
// window.
bool draws_on_window_surface(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return renderer && SDL_RenderGetWindow(renderer) && SDL_GetRendererInfo(renderer, &info) == 0 &&
           (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

}  // namespace valcor::sdl
