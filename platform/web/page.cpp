#include "platform/web/page.h"

#include <algorithm>
#include <cmath>

#include "platform/web/page_bridge.h"

namespace valcor::web {

namespace {

// How far a press may wander (in canvas units) and still count as a tap rather than a drag.
constexpr float drag_threshold_units = 8;
constexpr float frames_per_second = 60;

float max_offset(const Node& node) { return std::max(0.0f, node.scroll->content_height - node.size.y); }

// The topmost visible scroll part under the point that has anything to scroll.
Node* scroll_at(Node& node, Vec2 point) {
    if (!node.visible) return nullptr;
    if (node.scroll && !node.contains_world_point(point)) return nullptr;
    const auto order = node.draw_order();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (Node* found = scroll_at(**it, point)) return found;
    if (node.scroll && max_offset(node) > 0) return &node;
    return nullptr;
}

void scroll_by(Node& node, float units) {
    node.scroll->offset = std::clamp(node.scroll->offset + units, 0.0f, max_offset(node));
}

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
        if (answer_->frames_left <= 0 && platform_.clock.now() >= answer_->due) {
            const std::string text = std::move(answer_->text);
            answer_.reset();
            valcor_js_driver_answer(text.c_str());
        }
    }
    if (platform_.system.quitting()) {
        stopped_ = true;
        schedule(-1);
        return;
    }
    if (busy()) return schedule(0);
    Scene* scene = scenes_.current();
    const double wake = scene ? scene->scheduler().next_wake_time() : -1;
    if (wake < 0) return schedule(-1);
    const double seconds = wake - platform_.clock.now();
    schedule(std::max(1, static_cast<int>(std::ceil(seconds * 1000))));
}

bool Page::busy() const {
    Scene* scene = const_cast<SceneManager&>(scenes_).current();
    if (scene && scene->scheduler().has_per_frame_waits()) return true;
    if (!scenes_.pending().empty() || platform_.http.busy() || answer_) return true;
    return press_ && press_->dragging;
}

void Page::schedule(int milliseconds) {
    if (stopped_ && milliseconds >= 0) return;
    valcor_js_request_frame(milliseconds);
}

void Page::sync_text_input() {
    Scene* scene = scenes_.current();
    const Node* focused = scene ? scene->focused_input() : nullptr;
    if (focused == keyboard_for_) return;
    keyboard_for_ = focused;
    valcor_js_text_input(focused != nullptr, focused && focused->input ? focused->input->text.c_str() : "");
}

Node* Page::node_of(const Press& press, const std::string& path) const {
    if (path.empty() || press.scene != const_cast<SceneManager&>(scenes_).current()) return nullptr;
    return press.scene->root().find_path(path);
}

void Page::pointer(PointerPhase phase, float x, float y) {
    Scene* scene = scenes_.current();
    if (!scene || stopped_) return;
    const Vec2 point = platform_.screen.to_canvas(x, y);
    switch (phase) {
        case PointerPhase::Down: {
            Press press;
            press.scene = scene;
            press.start = press.last = point;
            Node* target = scene->hit(point);
            if (target) press.target_path = target->path();
            if (target && target->slider) {
                // A slider follows the finger from the first touch.
                press.slider_path = press.target_path;
                scene->tap(point);
            } else if (Node* scroll = scroll_at(scene->root(), point)) {
                press.scroll_path = scroll->path();
            }
            press_ = press;
            break;
        }
        case PointerPhase::Move: {
            if (!press_) return;
            Press& press = *press_;
            if (Node* slider = node_of(press, press.slider_path)) {
                const Vec2 centre = slider->world_position();
                const float width = slider->size.x * slider->world_scale();
                const float share = width > 0 ? std::clamp((point.x - centre.x) / width + 0.5f, 0.0f, 1.0f) : 0;
                const SliderPart& part = *slider->slider;
                const float value = part.min + share * (part.max - part.min);
                if (value != part.value) press.scene->set_slider(*slider, value);
                break;
            }
            Node* scroll = node_of(press, press.scroll_path);
            if (!scroll) return;
            if (!press.dragging && std::abs(point.y - press.start.y) < drag_threshold_units) return;
            press.dragging = true;
            // Moving the finger up moves the content up, which is a larger offset.
            const float scale = scroll->world_scale();
            if (scale > 0) scroll_by(*scroll, (point.y - press.last.y) / scale);
            press.last = point;
            break;
        }
        case PointerPhase::Up: {
            if (!press_) return;
            const Press press = *press_;
            press_.reset();
            if (press.scene != scene || press.dragging || !press.slider_path.empty()) break;
            // A tap is a release over the object that was pressed (or over nothing, as pressed).
            Node* now = scene->hit(point);
            const std::string now_path = now ? now->path() : std::string();
            if (now_path == press.target_path) scene->tap(point);
            scenes_.apply_pending();
            break;
        }
        case PointerPhase::Cancel: press_.reset(); break;
    }
    // The keyboard opens inside the touch's own event, which browsers require.
    sync_text_input();
    schedule(0);
}

void Page::wheel(float x, float y, float pixels) {
    Scene* scene = scenes_.current();
    if (!scene) return;
    if (Node* scroll = scroll_at(scene->root(), platform_.screen.to_canvas(x, y))) {
        scroll_by(*scroll, pixels / platform_.screen.units_scale());
        schedule(0);
    }
}

void Page::back() {
    if (Scene* scene = scenes_.current()) scene->press_back();
    schedule(0);
}

void Page::resize(int width, int height) {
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
    if (answer.frames <= 0) {
        valcor_js_driver_answer(answer.text.c_str());
    } else {
        answer_ = PendingAnswer{std::move(answer.text), answer.frames, platform_.clock.now() + answer.frames / frames_per_second};
    }
    schedule(0);
}

}  // namespace valcor::web
