/*
 * Runs one screen: it turns pointer and key input into calls of handlers bound by name, and steps
 * the controllers and tasks through each frame. Input is first resolved to a node by walking the
 * tree against its drawing order; activate() or a setter then changes the node's part and invoke()
 * runs its handler. A press lives in press_ from pointer_down to pointer_up, and the moves between
 * decide whether it ends as a tap or a drag. Controllers reach all services through their scene.
 */
#include "platform/scene.h"

#include <algorithm>
#include <cmath>

#include "platform/scene_manager.h"

namespace valcor {

// --- Controller ---------------------------------------------------------------------------------

Controller::Controller(Scene& scene) : scene_(scene) {}
Platform& Controller::platform() const { return scene_.platform(); }
SettingsStore& Controller::settings() const { return scene_.platform().settings; }
void Controller::log(const std::string& line) const { scene_.platform().log.line(line); }
void Controller::play(const std::string& clip) const { scene_.platform().audio.play(clip); }
void Controller::start_task(Task task) const { scene_.scheduler().start(std::move(task)); }
// This only files a request with the manager, so the calling controller is still alive when it
// returns.
void Controller::load_scene(const std::string& name) const { scene_.manager().load(name); }
bool Controller::back_pressed() const { return scene_.back_pressed(); }
float Controller::screen_aspect() const { return scene_.platform().screen.aspect(); }
Node* Controller::object(const std::string& name) const { return scene_.root().find_descendant(name); }

void Controller::bind(const std::string& handler, std::function<void(const std::string&)> action) const {
    scene_.bind(handler, std::move(action));
}

// Wraps the action so that it fits the one handler table; the argument is dropped.
void Controller::bind(const std::string& handler, std::function<void()> action) const {
    scene_.bind(handler, [action = std::move(action)](const std::string&) { action(); });
}

// --- Scene --------------------------------------------------------------------------------------

Scene::Scene(std::string name, Platform& platform, SceneManager& manager)
    : name_(std::move(name)), platform_(platform), manager_(manager), root_(std::make_unique<Node>("")),
      scheduler_(std::make_unique<Scheduler>(platform.clock)) {
    // Set before anything is placed: set_local_position() on an anchored child subtracts an offset
    // taken from the parent's size. With a canvas 800 wide, anchor x 1 means an offset of 400.
    root_->size = platform.screen.canvas_size();
}

Scene::~Scene() {
    // Tasks first (they run on the controllers), then the controllers, then the objects.
    scheduler_.reset();
    controllers_.clear();
    handlers_.clear();
    root_.reset();
}

// Binding a name again replaces its earlier action.
void Scene::bind(const std::string& handler, std::function<void(const std::string&)> action) {
    handlers_[handler] = std::move(action);
}

bool Scene::invoke(const std::string& handler, const std::string& argument) {
    auto it = handlers_.find(handler);
    if (it == handlers_.end()) {
        platform_.log.line("no handler bound for " + handler + " in scene " + name_);
        return false;
    }
    // Copy: the handler may rebind or end the scene's bindings while it runs.
    auto action = it->second;
    action(argument);
    return true;
}

static bool interactive(const Node& node) {
    return node.button || node.toggle || node.slider || node.input || node.drag;
}

// Children are tried last-drawn first, and before the node itself, so the first match is the one
// seen on top. A scrolling node rejects points outside its box before its children are asked,
// because they are clipped there.
Node* Scene::hit_below(Node& node, Vec2 point) {
    if (!node.visible) return nullptr;
    if (node.scroll && !node.contains_world_point(point)) return nullptr;
    const auto order = node.draw_order();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (Node* found = hit_below(**it, point)) return found;
    // A picture, a fill or blocks_taps makes a node a target even without a handler, so it covers
    // what lies beneath. The root has no parent and is never returned.
    const bool target = interactive(node) || node.blocks_taps || node.picture || node.fill;
    if (target && node.parent() && node.contains_world_point(point)) return &node;
    return nullptr;
}

// Only the topmost object and its ancestors are considered. If none of them is interactive the
// result is nullptr, even with a button underneath.
Node* Scene::hit(Vec2 point) {
    Node* topmost = hit_below(*root_, point);
    // Like a caption on a button, a plain object passes its tap to the nearest interactive parent.
    for (Node* at = topmost; at; at = at->parent())
        if (interactive(*at)) return at;
    return nullptr;
}

Node* Scene::tap(Vec2 point) {
    Node* node = hit(point);
    focused_input_ = nullptr;
    if (node) activate(*node, point);
    return node;
}

namespace {
// How far a press over a list may wander (in canvas units) and still count as a tap, not a drag.
constexpr float drag_threshold_units = 8;

// Content 500 high in a box of 300 can scroll by 200. Content that fits gives 0, which also keeps
// the clamp in scroll_by() valid. The node must have a scroll part.
float max_offset(const Node& node) { return std::max(0.0f, node.scroll->content_height - node.size.y); }

Node* scroll_below(Node& node, Vec2 point) {
    if (!node.visible) return nullptr;
    if (node.scroll && !node.contains_world_point(point)) return nullptr;
    const auto order = node.draw_order();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (Node* found = scroll_below(**it, point)) return found;
    // Inner lists were asked first. A list whose content fits is passed over, so an outer list can
    // take the scroll.
    if (node.scroll && max_offset(node) > 0) return &node;
    return nullptr;
}
}  // namespace

Node* Scene::scroll_at(Vec2 point) { return scroll_below(*root_, point); }

void Scene::scroll_by(Node& list, float units) {
    list.scroll->offset = std::clamp(list.scroll->offset + units, 0.0f, max_offset(list));
}

// At most one node carries the look, as the previous one is cleared first; nullptr just clears it.
void Scene::set_pressed(Node* node) {
    if (pressed_look_) pressed_look_->pressed = false;
    pressed_look_ = node;
    if (node) node->pressed = true;
}

void Scene::set_hovered(Node* node) {
    if (hovered_look_) hovered_look_->hovered = false;
    hovered_look_ = node;
    if (node) node->hovered = true;
}

// Picks one role for the press: drag, then slider, then tap or scroll. Only the last keeps both a
// list and a target, since the moves that follow settle which of them wins.
void Scene::pointer_down(Vec2 point) {
    Press press;
    press.start = press.last = point;
    Node* target = hit(point);
    if (target && target->drag) {
        press.drag = target;
    } else if (target && target->slider) {
        press.slider = target;
        tap(point);
    } else {
        press.list = scroll_at(point);
        press.target = target;
        set_pressed(target);
    }
    press_ = press;
}

bool Scene::pointer_move(Vec2 point) {
    if (!press_) return pointer_hover(point);
    Press& press = *press_;
    if (press.drag) {
        const float scale = press.drag->world_scale();
        const Vec2 by{point.x - press.last.x, point.y - press.last.y};
        press.last = point;
        if (scale <= 0 || (by.x == 0 && by.y == 0)) return false;
        // The step is divided by the node's world scale to give its own units: 30 canvas units to
        // the right at scale 2 are sent as 15.
        invoke(press.drag->drag->handler, std::to_string(by.x / scale) + "," + std::to_string(by.y / scale));
        return true;
    }
    if (press.slider) {
        Node& slider = *press.slider;
        const Vec2 centre = slider.world_position();
        const float width = slider.size.x * slider.world_scale();
        // The centre is the halfway mark: on a slider 200 wide centred at x 100, a pointer at 150
        // gives 50 / 200 + 0.5 = 0.75, and a range of 0 to 10 gives 7.5. A zero width falls back
        // to the minimum.
        const float share = width > 0 ? std::clamp((point.x - centre.x) / width + 0.5f, 0.0f, 1.0f) : 0;
        const SliderPart& part = *slider.slider;
        const float value = part.min + share * (part.max - part.min);
        // An unchanged value is skipped, so holding the pointer past an end does not repeat the
        // handler.
        if (value != part.value) set_slider(slider, value);
        return true;
    }
    // The distance is measured from the start, but scrolling uses only the latest step. From y
    // 100, a move to 105 does nothing; one to 109 passes the threshold and scrolls by 4, not 9.
    // Once set, dragging stays on even if the pointer comes back.
    if (press.list && (press.dragging || std::abs(point.y - press.start.y) >= drag_threshold_units)) {
        press.dragging = true;
        press.target = nullptr;
        set_pressed(nullptr);
        // Moving the finger up moves the content up, which is a larger offset.
        const float scale = press.list->world_scale();
        if (scale > 0) scroll_by(*press.list, (point.y - press.last.y) / scale);
        press.last = point;
        return true;
    }
    press.last = point;
    if (!press.target) return false;
    // Coming back over the target restores its pressed look, as the target is kept while the press
    // lasts.
    Node* under = press.target == hit(point) && press.target->active_in_hierarchy() ? press.target : nullptr;
    if (under == pressed_look_) return false;
    set_pressed(under);
    return true;
}

void Scene::pointer_up(Vec2 point) {
    if (!press_) return;
    const Press press = *press_;
    // The press is copied and cleared before anything is activated, so a handler run from here
    // finds no press in progress.
    press_.reset();
    set_pressed(nullptr);
    if (press.slider || press.drag || press.dragging) return;
    Node* under = hit(point);
    // A release that was no drag ends the editing even on empty space; activate() sets the focus
    // again if the target is a field.
    focused_input_ = nullptr;
    if (under && under == press.target) activate(*under, point);
}

bool Scene::pointer_hover(Vec2 point) {
    Node* under = hit(point);
    // Sliders, fields and draggable objects take presses but get no hover look.
    if (under && !under->button && !under->toggle) under = nullptr;
    if (under == hovered_look_) return false;
    set_hovered(under);
    return true;
}

// A node with several parts acts on the first of toggle, slider and button. Focus moves to the
// node if it has an input part and is dropped otherwise.
void Scene::activate(Node& node, Vec2 point) {
    focused_input_ = node.input ? &node : nullptr;
    if (node.toggle) {
        set_toggle(node, !node.toggle->on);
    } else if (node.slider) {
        const Vec2 centre = node.world_position();
        const float width = node.size.x * node.world_scale();
        const float share = width > 0 ? std::clamp((point.x - centre.x) / width + 0.5f, 0.0f, 1.0f) : 0;
        set_slider(node, node.slider->min + share * (node.slider->max - node.slider->min));
    } else if (node.button) {
        invoke(node.button->handler, node.button->argument);
    }
}

namespace {
// Collects parents before children and siblings in drawing order, so the last entry is the one
// drawn on top. A hidden node hides its whole subtree from the search.
void default_buttons_below(Node& node, std::vector<Node*>& found) {
    if (!node.visible) return;
    if (node.default_button && node.button) found.push_back(&node);
    for (Node* child : node.draw_order()) default_buttons_below(*child, found);
}

// The root counts as 1, which leaves 0 for two nodes that share no ancestor.
int depth_of(const Node* node) {
    int depth = 0;
    for (; node; node = node->parent()) ++depth;
    return depth;
}

// How deep the nearest object holding both lies; deeper is nearer.
int shared_depth(const Node& a, const Node& b) {
    // Walking up from a, the first ancestor also found above b is the deepest they share. A field
    // and a button in one panel under the root give 2; a button elsewhere under the root gives 1.
    for (const Node* up = &a; up; up = up->parent())
        for (const Node* other = &b; other; other = other->parent())
            if (up == other) return depth_of(up);
    return 0;
}
}  // namespace

Node* Scene::press_enter() {
    std::vector<Node*> candidates;
    default_buttons_below(*root_, candidates);
    // Only what a tap on it would reach: a pop-up over a screen keeps the screen's buttons away.
    std::erase_if(candidates, [&](Node* button) { return hit(button->world_position()) != button; });
    Node* chosen = nullptr;
    if (focused_input_) {
        int nearest = -1;
        // On a tie, >= lets the button drawn later win.
        for (Node* button : candidates)
            if (const int depth = shared_depth(*button, *focused_input_); depth >= nearest) nearest = depth, chosen = button;
    } else if (!candidates.empty()) {
        chosen = candidates.back();  // drawn last, so on top
    }
    focused_input_ = nullptr;
    if (chosen) activate(*chosen, chosen->world_position());
    return chosen;
}

void Scene::type_text(Node& input, const std::string& text) {
    if (!input.input) return;
    std::string kept;
    int count = 0;
    // Count characters, not bytes: a UTF-8 lead byte starts each one.
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx and do not count, so the cut falls before a
        // whole character. With max_chars 2, "aéb" keeps "aé", although that is three bytes.
        if ((c & 0xC0) != 0x80) ++count;
        if (count > input.input->max_chars) break;
        kept += static_cast<char>(c);
    }
    // Stored before the handler runs, so a handler that reads the field sees the new text.
    input.input->text = kept;
    if (!input.input->handler.empty()) invoke(input.input->handler, kept);
}

void Scene::set_toggle(Node& toggle, bool on) {
    if (!toggle.toggle) return;
    toggle.toggle->on = on;
    // The handler runs even when the state did not change. An empty name is skipped here, since
    // invoke() would log it as unbound.
    if (!toggle.toggle->handler.empty()) invoke(toggle.toggle->handler, on ? "1" : "0");
}

void Scene::set_slider(Node& slider, float value) {
    if (!slider.slider) return;
    // Clamping needs min to be no greater than max.
    slider.slider->value = std::clamp(value, slider.slider->min, slider.slider->max);
    if (!slider.slider->handler.empty()) invoke(slider.slider->handler, number_text(slider.slider->value));
}

void Scene::start() {
    // The index and the size are read afresh on each turn, so a controller added by another's
    // start() is started too and a growing vector does no harm.
    for (std::size_t i = 0; i < controllers_.size(); ++i) controllers_[i]->start();
}

void Scene::update() {
    // Refreshed each frame because anchored children take their place from the parent's size.
    root_->size = platform_.screen.canvas_size();
    // The controllers see the steps of the frames that did not run as taken.
    scheduler_->catch_up();
    for (std::size_t i = 0; i < controllers_.size(); ++i) controllers_[i]->update();
    scheduler_->run_frame();
}

void Scene::end_frame() {
    scheduler_->run_end_of_frame();
    // Cleared last, so one press of back is seen by the controllers and tasks of the whole frame.
    back_pressed_ = false;
}

}  // namespace valcor
