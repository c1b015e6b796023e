/*
 * Builds the window's services, gathers them in one platform, and runs the scenes on that platform
 * until the window closes.
 */
#include "app/window_app.h"

#include <filesystem>

#include "app/scenes.h"

namespace valcor {

// Members initialise in the order the header declares them, so log exists before audio, picker,
// ads and share take it.
WindowApp::WindowApp(const std::string& data_dir, const Clock& clock, const std::string& server_url,
                     std::optional<std::uint64_t> seed, bool quiet_log)
    : log((std::filesystem::path(data_dir) / "valcor.log").string(), quiet_log),
      settings((std::filesystem::path(data_dir) / "settings.db").string()),
      http(curl_options_on(clock)),
      audio(log),
      picker(pictures, log),
      ads(http, pictures, system, log, server_url),
      share(system, log),
      platform{log, settings, audio, pictures, screen, http, system, clock, server_url, seed},
      scenes(platform),
      renderer(&pictures) {
    if (!settings.error().empty()) log.line(settings.error());
    // These three are not among the values platform is initialised with, so they are set before
    // any scene is registered.
    platform.picker = &picker;
    platform.ads = &ads;
    platform.share = &share;
    register_all_scenes(scenes);
}

int WindowApp::run(const sdl::WindowOptions& window) {
    screen.set_pixels(window.width, window.height);
    // The pixel size is already set here, so the menu loads against the window's dimensions.
    scenes.load("Menu");
    scenes.apply_pending();
    return sdl::run_window(platform, scenes, screen, renderer, window);
}

}  // namespace valcor
