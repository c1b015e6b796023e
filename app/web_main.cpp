// Valcor in the browser: the game on the page's canvas, and the driver's commands for the page's
// script (window.valcor.run with ?driver=1 in the address).
#include <sstream>

#include "app/driver_commands.h"
#include "app/scenes.h"
#include "platform/web/web_app.h"

using namespace valcor;

namespace {

struct WebGame {
    web::WebApp app;
    int frames_to_pass = 0;
    // `wait` and `back` let time pass in the page: the answer waits for those frames.
    DriverCommands commands{app.platform, app.scenes, [this](int frames) { frames_to_pass = frames; },
                            [this](Node&, const Screen&) { return app.pictures.read_screen(); }};

    WebGame() {
        register_all_scenes(app.scenes);
        app.page.set_driver([this](const std::string& line) {
            frames_to_pass = 0;
            std::ostringstream out;
            std::string error;
            const bool ok = commands.run(line, out, error);
            out << (ok ? "ok" : "error: " + error) << '\n';
            return web::Page::DriverAnswer{out.str(), frames_to_pass};
        });
    }
};

}  // namespace

int main() {
    // The game lives as long as the page; the runtime stays up after main returns.
    static WebGame game;
    game.app.start("Menu");
    return 0;
}
