/*
 * Checks how the renderer is chosen, using a table of made-up machine facts, so neither a window
 * nor a GPU is needed. Each row goes through choose_renderer, and both the kind and the wording of
 * the reason are compared. The rows pin down the precedence: option, then environment variable,
 * then signs of a software GL driver, then the render node.
 */
#include <gtest/gtest.h>

#include "platform/sdl/window_renderer.h"

namespace valcor::sdl {
namespace {

TEST(WindowRenderer, ChoosesByTheOverrideThenBySignsOfASoftwareGlDriverThenByTheRenderNode) {
    using K = RendererKind;
    struct Case {
        const char* what;
        RendererFacts facts;
        RendererKind kind;
        // Only a fragment of the reason, enough to show which rule decided; the rest of the
        // wording may change freely.
        const char* reason_has;
    };
    // The facts are, in order: the option, VALCOR_RENDERER, whether a render node exists,
    // LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER and MESA_LOADER_DRIVER_OVERRIDE. The render node has
    // three states: false leads to software, but nullopt, meaning the system cannot tell, leads to
    // the GPU. With "vulkan" and false, the unknown value is dropped and the missing node decides
    // for software.
    const Case cases[] = {
        {"a render node", {"", "", true, "", "", ""}, K::Gpu, "render node"},
        {"no render node", {"", "", false, "", "", ""}, K::Software, "no GPU render node"},
        {"a system that shows no render nodes", {"", "", std::nullopt, "", "", ""}, K::Gpu, "accelerated"},
        {"forced software by the variable", {"", "software", true, "", "", ""}, K::Software, "VALCOR_RENDERER=software"},
        {"forced gpu by the variable", {"", "gpu", false, "", "", ""}, K::Gpu, "VALCOR_RENDERER=gpu"},
        {"the variable in capitals", {"", "GPU", false, "", "", ""}, K::Gpu, "VALCOR_RENDERER=GPU"},
        {"the option before the variable", {"gpu", "software", false, "", "", ""}, K::Gpu, "--renderer=gpu"},
        {"the option auto leaves it to the machine", {"auto", "software", true, "", "", ""}, K::Gpu, "--renderer=auto: a GPU"},
        {"the variable auto", {"", "auto", false, "", "", ""}, K::Software, "VALCOR_RENDERER=auto: no GPU"},
        {"an unknown value is ignored, and says so", {"", "vulkan", false, "", "", ""}, K::Software, "vulkan is not software"},
        {"an unknown value, then a render node", {"", "fast", true, "", "", ""}, K::Gpu, "so ignored; a GPU"},
        {"LIBGL_ALWAYS_SOFTWARE=1 beside a render node", {"", "", true, "1", "", ""}, K::Software, "LIBGL_ALWAYS_SOFTWARE=1"},
        {"LIBGL_ALWAYS_SOFTWARE=true", {"", "", true, "true", "", ""}, K::Software, "LIBGL_ALWAYS_SOFTWARE"},
        {"LIBGL_ALWAYS_SOFTWARE=0", {"", "", true, "0", "", ""}, K::Gpu, "render node"},
        {"GALLIUM_DRIVER=llvmpipe", {"", "", true, "", "llvmpipe", ""}, K::Software, "GALLIUM_DRIVER=llvmpipe"},
        {"GALLIUM_DRIVER=softpipe", {"", "", std::nullopt, "", "softpipe", ""}, K::Software, "softpipe"},
        {"GALLIUM_DRIVER of a GPU", {"", "", true, "", "iris", ""}, K::Gpu, "render node"},
        {"MESA_LOADER_DRIVER_OVERRIDE=kms_swrast", {"", "", true, "", "", "kms_swrast"}, K::Software, "kms_swrast"},
        {"MESA_LOADER_DRIVER_OVERRIDE of a GPU", {"", "", true, "", "", "radeonsi"}, K::Gpu, "render node"},
        {"forced gpu over the software signs", {"", "gpu", false, "1", "llvmpipe", "swrast"}, K::Gpu, "VALCOR_RENDERER=gpu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RendererChoice choice = choose_renderer(c.facts);
        // Compared by name as strings, so a failure prints readable kinds.
        EXPECT_EQ(renderer_kind_name(choice.kind), std::string(renderer_kind_name(c.kind)));
        EXPECT_NE(choice.reason.find(c.reason_has), std::string::npos) << choice.reason;
    }
}

}  // namespace
}  // namespace valcor::sdl
