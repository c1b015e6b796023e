// Valcor: the window, or the headless driver with --headless.
#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/headless_driver.h"
#include "app/options.h"
#include "app/scenes.h"
#include "build_settings.h"
#include "platform/net/curl_http_client.h"
#include "platform/sdl/sdl_app.h"
#include "platform/store/sqlite_settings_store.h"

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

    // Headless runs log to the file only, so a script's own output stays readable.
    Log log((std::filesystem::path(data_dir) / "valcor.log").string(), options.headless);
    SqliteSettingsStore settings((std::filesystem::path(data_dir) / "settings.db").string());
    if (!settings.error().empty()) log.line(settings.error());
    sdl::SdlPictureCodec pictures;
    Screen screen;
    screen.set_pixels(options.width, options.height);
    CurlHttpClient http;
    sdl::SdlSystem system;

    if (options.headless) {
        RecordingAudio audio;
        VirtualClock clock;
        Platform platform{log, settings, audio, pictures, screen, http, system, clock, server_address(options),
                          options.seed};
        SceneManager scenes(platform);
        register_all_scenes(scenes);
        sdl::Renderer renderer(&pictures);
        DriverHooks hooks;
        hooks.draw = [&](Node& root, const Screen& shown) {
            Scene* scene = scenes.current();
            return renderer.draw_offscreen(root, shown, scene ? scene->focused_input() : nullptr);
        };
        pictures.set_screen_source([&]() -> PicturePtr {
            Scene* scene = scenes.current();
            return scene ? renderer.draw_offscreen(scene->root(), screen, scene->focused_input()) : nullptr;
        });
        if (options.realtime) {
            const auto start = std::chrono::steady_clock::now();
            hooks.before_frame = [start](double time) {
                std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(time)));
            };
        }
        HeadlessDriver driver(platform, scenes, clock, std::move(hooks));
        if (options.script == "-") return driver.run_interactive(std::cin, std::cout);
        std::ifstream script(options.script);
        if (!script) {
            std::cerr << "cannot read script " << options.script << '\n';
            return 2;
        }
        return driver.run_script(script, std::cout, std::cerr, options.script);
    }

    sdl::SdlAudio audio(log);
    RealClock clock;
    Platform platform{log, settings, audio, pictures, screen, http, system, clock, server_address(options),
                      options.seed};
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
