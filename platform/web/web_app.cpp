/*
 * Builds the one object that holds the browser's services, the scenes and the loop, and sets it
 * going. Its members take references to each other, so the order they are declared in the struct
 * matters: pictures, log, http and system must exist before the picker, the ads and the share
 * sheet that use them. The start call sizes the page before it loads the first scene.
 */
#include "platform/web/web_app.h"

#include <cstdlib>

#include "platform/web/page_bridge.h"

namespace valcor::web {

namespace {

WebApp* the_app = nullptr;

// A seed in the address (?seed=N) makes the shuffles repeat, as --seed does.
std::optional<std::uint64_t> seed_parameter() {
    const std::string text = page_parameter("seed");
    char* end = nullptr;
    const unsigned long long seed = std::strtoull(text.c_str(), &end, 10);
    // strtoull stops at the first character it cannot use, so "12" gives 12 and "12x" gives no
    // seed. Empty text needs its own test because it also ends at '\0'.
    if (text.empty() || *end != '\0') return std::nullopt;
    return seed;
}

}  // namespace

std::string page_origin() {
    char origin[512] = {};
    const int length = valcor_js_origin(origin, sizeof origin);
    return std::string(origin, static_cast<std::size_t>(std::max(0, length)));
}

std::string page_parameter(const std::string& name) {
    char value[256] = {};
    const int length = valcor_js_parameter(name.c_str(), value, sizeof value);
    return std::string(value, static_cast<std::size_t>(std::max(0, length)));
}

WebApp::WebApp()
    : http(page_origin()),
      picker(pictures, log),
      ads(http, pictures, system, log, page_origin()),
      share(system, log),
      platform{log, settings, audio, pictures, screen, http, system, clock, page_origin(), seed_parameter()},
      scenes(platform),
      page(platform, scenes, renderer, pictures) {
    if (!settings.error().empty()) log.line(settings.error());
    platform.picker = &picker;
    platform.ads = &ads;
    platform.share = &share;
}

void WebApp::start(const std::string& scene) {
    the_app = this;
    int width = 0, height = 0;
    valcor_js_canvas_size(&width, &height);
    page.resize(width, height);
    scenes.load(scene);
    scenes.apply_pending();
    page.start();
}

WebApp* current_app() { return the_app; }

}  // namespace valcor::web
