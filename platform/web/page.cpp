/*
 * Runs the game one frame at a time and decides after each when the next is due. frame() delivers
 * HTTP answers, advances the scenes, draws, and ends in after_frame(), which asks for an animation
 * frame, a timer or nothing. Input handlers act on the current scene at once and leave the drawing
 * to the frame they ask for through schedule(). Once stopped_ is set, frame() returns at once and
 * schedule() asks for no more frames.
 */
#include "platform/web/page.h"

#include <algorithm>
#include <cmath>

#include "platform/web/page_bridge.h"

namespace valcor::web {

namespace {

constexpr float frames_per_second = 60;

}  // namespace

Page::Page(Platform& platform, SceneManager& scenes, CanvasRenderer& renderer, WebPictureCodec& codec)
    : platform_(platform), scenes_(scenes), renderer_(renderer), codec_(codec) {}

void Page::start() { frame(); }

void Page::frame() {
    if (stopped_) return;
    if (platform_.screen.keeps_awake() != awake_) {
        awake_ = platform_.screen.keeps_awake();
        valcor_js_keep_awake(awake_);
    }
    // Polled before the scenes run, so an answer that has arrived can be used in this frame rather
    // than the next.
    platform_.http.poll();
    scenes_.frame();
    Scene* scene = scenes_.current();
    renderer_.draw(scene ? scene->root() : empty_root_, platform_.screen, scene ? scene->focused_input() : nullptr);
    scenes_.end_frame();
    after_frame();
}

void Page::after_frame() {
    sync_text_input();
    if (answer_) {
        if (answer_->frames_left > 0) --answer_->frames_left;
        // Both the frame count and the time must be reached: 30 frames are due after 0.5 s, yet
        // pass in 0.25 s on a 120 Hz display.
        if (answer_->frames_left <= 0 && platform_.clock.now() >= answer_->due) {
            const std::string text = std::move(answer_->text);
            // Cleared before the script hears the answer, so a command sent from inside that call
            // is not refused as still running.
            answer_.reset();
            valcor_js_driver_answer(text.c_str());
        }
    }
    if (platform_.system.quitting()) {
        stopped_ = true;
        // A negative delay passes schedule() even when stopped, which lets this cancel a frame
        // already asked for.
        schedule(-1);
        return;
    }
    if (busy()) return schedule(0);
    Scene* scene = scenes_.current();
    const double wake = scene ? scene->scheduler().next_wake_time() : -1;
    if (wake < 0) return schedule(-1);
    const double seconds = wake - platform_.clock.now();
    // Rounded up so the timer is not set short of the wake-up: 12.3 ms becomes 13. An overdue
    // wake-up gives 1, as a negative number would cancel the frame instead.
    schedule(std::max(1, static_cast<int>(std::ceil(seconds * 1000))));
}

bool Page::busy() const {
    Scene* scene = const_cast<SceneManager&>(scenes_).current();
    if (scene && scene->scheduler().has_per_frame_waits()) return true;
    if (!scenes_.pending().empty() || platform_.http.busy() || answer_) return true;
    return scene && scene->pointer_dragging();
}

void Page::schedule(int milliseconds) {
    if (stopped_ && milliseconds >= 0) return;
    valcor_js_request_frame(milliseconds);
}

// Compares fields by address alone, so the script hears of a change of field, not of each edit to
// its text.
void Page::sync_text_input() {
    Scene* scene = scenes_.current();
    const Node* focused = scene ? scene->focused_input() : nullptr;
    if (focused == keyboard_for_) return;
    keyboard_for_ = focused;
    valcor_js_text_input(focused != nullptr, focused && focused->input ? focused->input->text.c_str() : "");
}

void Page::pointer(PointerPhase phase, float x, float y) {
    Scene* scene = scenes_.current();
    if (!scene || stopped_) return;
    // The scene follows the press (a tap acts on release inside the same object); the page only
    // turns events into points.
    const Vec2 point = platform_.screen.to_canvas(x, y);
    bool changed = true;
    switch (phase) {
        case PointerPhase::Down: scene->pointer_down(point); break;
        case PointerPhase::Move: changed = scene->pointer_move(point); break;
        case PointerPhase::Up:
            scene->pointer_up(point);
            // Applied here rather than left to a later frame, so sync_text_input() below looks at
            // the scene the tap led to.
            scenes_.apply_pending();
            break;
        // Released nowhere: the press ends without acting, and no hover look stays behind.
        case PointerPhase::Cancel: scene->pointer_up(nowhere); break;
        case PointerPhase::Hover: changed = scene->pointer_hover(point); break;
        case PointerPhase::Leave: changed = scene->pointer_hover(nowhere); break;
    }
    // The keyboard opens inside the touch's own event, which browsers require.
    sync_text_input();
    if (changed) schedule(0);
}

void Page::wheel(float x, float y, float pixels) {
    Scene* scene = scenes_.current();
    if (!scene) return;
    if (Node* list = scene->scroll_at(platform_.screen.to_canvas(x, y))) {
        Scene::scroll_by(*list, pixels / platform_.screen.units_scale());
        schedule(0);
    }
}

void Page::enter() {
    if (Scene* scene = scenes_.current()) {
        scene->press_enter();
        scenes_.apply_pending();
    }
    sync_text_input();
    schedule(0);
}

void Page::back() {
    if (Scene* scene = scenes_.current()) scene->press_back();
    schedule(0);
}

void Page::resize(int width, int height) {
    // The size is set first because the codec is given the width and height the screen reports
    // afterwards.
    platform_.screen.set_pixels(width, height);
    codec_.set_screen_size(platform_.screen.width(), platform_.screen.height());
    redraw();
}

void Page::text_edited(const std::string& text) {
    Scene* scene = scenes_.current();
    Node* focused = scene ? scene->focused_input() : nullptr;
    if (focused && focused->input) scene->type_text(*focused, text);
    schedule(0);
}

void Page::text_done() {
    // Acting on the root, which is no field, ends the editing as a tap elsewhere would.
    if (Scene* scene = scenes_.current(); scene && scene->focused_input()) scene->activate(scene->root(), {});
    sync_text_input();
    schedule(0);
}

void Page::redraw() {
    renderer_.invalidate();
    schedule(0);
}

void Page::run_driver(const std::string& line) {
    if (!driver_ || answer_) {
        valcor_js_driver_answer(driver_ ? "error: a command is still running\n" : "error: no driver in this page\n");
        return;
    }
    DriverAnswer answer = driver_(line);
    // With no frames to wait for, the answer goes out inside this call; otherwise after_frame()
    // counts it down, and busy() keeps frames coming until then.
    if (answer.frames <= 0) {
        valcor_js_driver_answer(answer.text.c_str());
    } else {
        answer_ = PendingAnswer{std::move(answer.text), answer.frames, platform_.clock.now() + answer.frames / frames_per_second};
    }
    schedule(0);
}

}  // namespace valcor::web
