// The page's events into the game: the functions the page's script calls. Each does nothing
// before the app has started.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/web/web_app.h"

using valcor::web::current_app;

extern "C" {

EMSCRIPTEN_KEEPALIVE void valcor_frame() {
    if (auto* app = current_app()) app->page.frame();
}

// The script's numbers must match PointerPhase, from 0 for Down to 5 for Leave; another value
// reaches no case in pointer().
EMSCRIPTEN_KEEPALIVE void valcor_pointer(int phase, float x, float y) {
    if (auto* app = current_app()) app->page.pointer(static_cast<valcor::web::Page::PointerPhase>(phase), x, y);
}

EMSCRIPTEN_KEEPALIVE void valcor_wheel(float x, float y, float pixels) {
    if (auto* app = current_app()) app->page.wheel(x, y, pixels);
}

EMSCRIPTEN_KEEPALIVE void valcor_back() {
    if (auto* app = current_app()) app->page.back();
}

EMSCRIPTEN_KEEPALIVE void valcor_resize(int width, int height) {
    if (auto* app = current_app()) app->page.resize(width, height);
}

EMSCRIPTEN_KEEPALIVE void valcor_enter() {
    if (auto* app = current_app()) app->page.enter();
}

EMSCRIPTEN_KEEPALIVE void valcor_text_edited(const char* text) {
    if (auto* app = current_app()) app->page.text_edited(text);
}

EMSCRIPTEN_KEEPALIVE void valcor_text_done() {
    if (auto* app = current_app()) app->page.text_done();
}

EMSCRIPTEN_KEEPALIVE void valcor_redraw() {
    if (auto* app = current_app()) app->page.redraw();
}

// arrived() only stores the answer; the frame that wake() asks for polls it into its call. The
// body is copied by length, so it may hold NUL bytes, while the error text ends at its NUL.
EMSCRIPTEN_KEEPALIVE void valcor_http_done(int id, int status, const char* body, int length, const char* error) {
    auto* app = current_app();
    if (!app) return;
    app->http.arrived(id, status, std::string(body, static_cast<std::size_t>(length)), error);
    app->page.wake();
}

EMSCRIPTEN_KEEPALIVE void valcor_image_picked(const char* name, const std::uint8_t* rgba, int width, int height) {
    auto* app = current_app();
    // Checked before the copy, since a negative side would turn into a huge std::size_t below.
    if (!app || width <= 0 || height <= 0) return;
    // Four bytes a pixel, so 2 x 3 copies 24. The cast comes first to keep the product out of int,
    // which 30000 x 30000 x 4 would overflow.
    std::vector<std::uint8_t> pixels(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
    app->picker.picked(name, valcor::Picture::pixels(width, height, std::move(pixels)));
    app->page.wake();
}

EMSCRIPTEN_KEEPALIVE void valcor_image_not_picked(const char* error) {
    auto* app = current_app();
    if (!app) return;
    app->picker.not_picked(error);
    // An idle game has no frame coming, so without this the outcome would wait for the next event.
    app->page.wake();
}

EMSCRIPTEN_KEEPALIVE void valcor_share_done(int outcome) {
    auto* app = current_app();
    if (!app) return;
    app->share.answered(outcome);
    app->page.wake();
}

// The answer is no return value: valcor_js_driver_answer() carries it, perhaps some frames later.
EMSCRIPTEN_KEEPALIVE void valcor_driver_run(const char* line) {
    if (auto* app = current_app()) app->page.run_driver(line);
}
}
