// Valcor: the window, or the headless driver with --headless.
#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "ads/house_ads.h"
#include "ads/in_app_share_sheet.h"
#include "app/headless_app.h"
#include "app/options.h"
#include "app/scenes.h"
#include "build_settings.h"
#include "platform/net/curl_http_client.h"
#include "platform/sdl/sdl_app.h"
#include "platform/store/sqlite_settings_store.h"
#include "screens/gallery_picker.h"

using namespace valcor;

namespace {

std::string default_data_dir() {
    char* path = SDL_GetPrefPath("TamberGames", "Valcor");
    std::string dir = path ? path : "./valcor-data/";
    SDL_free(path);
    return dir;
}

std::string server_address(const AppOptions& options) {
    if (!options.server_url.empty()) return options.server_url;
    if (const char* env = std::getenv("VALCOR_SERVER"); env && *env) return env;
    return build::server_url;
}

}  // namespace

int main(int argc, char** argv) {
    AppOptions options;
    if (const std::string problem = parse_options(argc, argv, options); !problem.empty() || options.help) {
        (options.help ? std::cout : std::cerr) << (problem.empty() ? "" : problem + "\n") << usage();
        return options.help ? 0 : 2;
    }
    const std::string data_dir = options.data_dir.empty() ? default_data_dir() : options.data_dir;
    std::error_code ignored;
    std::filesystem::create_directories(data_dir, ignored);

    if (options.headless) {
        HeadlessApp app(options, data_dir, server_address(options));
        if (options.script == "-")
            return options.realtime ? run_realtime_interactive(app.driver, app.pacer, STDIN_FILENO, std::cout)
                                    : app.driver.run_interactive(std::cin, std::cout);
        std::ifstream script(options.script);
        if (!script) {
            std::cerr << "cannot read script " << options.script << '\n';
            return 2;
        }
        return app.driver.run_script(script, std::cout, std::cerr, options.script);
    }

    Log log((std::filesystem::path(data_dir) / "valcor.log").string());
    SqliteSettingsStore settings((std::filesystem::path(data_dir) / "settings.db").string());
    if (!settings.error().empty()) log.line(settings.error());
    sdl::SdlPictureCodec pictures;
    Screen screen;
    screen.set_pixels(options.width, options.height);
    CurlHttpClient http;
    sdl::SdlSystem system;
    sdl::SdlAudio audio(log);
    RealClock clock;
    Platform platform{log, settings, audio, pictures, screen, http, system, clock, server_address(options),
                      options.seed};
    GalleryPicker picker(pictures, log);
    platform.picker = &picker;
    HouseAdService ads(http, pictures, system, log, platform.server_url);
    platform.ads = &ads;
    InAppShareSheet share(system, log);
    platform.share = &share;
    SceneManager scenes(platform);
    register_all_scenes(scenes);
    scenes.load("Menu");
    scenes.apply_pending();
    sdl::Renderer renderer(&pictures);
    sdl::WindowOptions window;
    window.width = options.width;
    window.height = options.height;
    return sdl::run_window(platform, scenes, screen, renderer, window);
}
