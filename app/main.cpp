// Valcor: the window, or the headless driver with --headless.
#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/headless_app.h"
#include "app/options.h"
#include "app/window_app.h"
#include "build_settings.h"

using namespace valcor;

namespace {

std::string default_data_dir() {
    // SDL allocates this string and returns null on failure. It is copied into dir before being
    // freed.
    char* path = SDL_GetPrefPath("TamberGames", "Valcor");
    std::string dir = path ? path : "./valcor-data/";
    SDL_free(path);
    return dir;
}

// The command line wins over the environment, and the environment over the built-in address. An
// empty variable counts as unset.
std::string server_address(const AppOptions& options) {
    if (!options.server_url.empty()) return options.server_url;
    if (const char* env = std::getenv("VALCOR_SERVER"); env && *env) return env;
    return build::server_url;
}

}  // namespace

int main(int argc, char** argv) {
    AppOptions options;
    // Parsing stops at the first problem, so "--help --bogus" still prints to standard output and
    // returns 0, while "--bogus --help" never reaches the help flag and returns 2.
    if (const std::string problem = parse_options(argc, argv, options); !problem.empty() || options.help) {
        (options.help ? std::cout : std::cerr) << (problem.empty() ? "" : problem + "\n") << usage();
        return options.help ? 0 : 2;
    }
    const std::string data_dir = options.data_dir.empty() ? default_data_dir() : options.data_dir;
    std::error_code ignored;
    // The error_code overload reports failure without throwing, and the run goes on either way.
    std::filesystem::create_directories(data_dir, ignored);

    if (options.headless) {
        HeadlessApp app(options, data_dir, server_address(options));
        if (options.script == "-")
            return options.realtime ? run_realtime_interactive(app.driver, app.pacer, STDIN_FILENO, std::cout)
                                    : app.driver.run_interactive(std::cin, std::cout);
        std::ifstream script(options.script);
        // An unreadable script returns 2, like a bad command line; a command failing inside a
        // script returns 1.
        if (!script) {
            std::cerr << "cannot read script " << options.script << '\n';
            return 2;
        }
        return app.driver.run_script(script, std::cout, std::cerr, options.script);
    }

    // Declared before the app so that it is destroyed after it.
    RealClock clock;
    WindowApp app(data_dir, clock, server_address(options), options.seed);
    sdl::WindowOptions window;
    window.width = options.width;
    window.height = options.height;
    window.renderer = options.renderer;
    return app.run(window);
}
