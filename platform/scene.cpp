#include "platform/scene.h"

#include <algorithm>

#include "platform/scene_manager.h"

namespace valcor {

// --- Controller ---------------------------------------------------------------------------------

Controller::Controller(Scene& scene) : scene_(scene) {}
Platform& Controller::platform() const { return scene_.platform(); }
SettingsStore& Controller::settings() const { return scene_.platform().settings; }
void Controller::log(const std::string& line) const { scene_.platform().log.line(line); }
void Controller::play(const std::string& clip) const { scene_.platform().audio.play(clip); }
void Controller::start_task(Task task) const { scene_.scheduler().start(std::move(task)); }
void Controller::load_scene(const std::string& name) const { scene_.manager().load(name); }
bool Controller::back_pressed() const { return scene_.back_pressed(); }
float Controller::screen_aspect() const { return scene_.platform().screen.aspect(); }
Node* Controller::object(const std::string& name) const { return scene_.root().find_descendant(name); }

void Controller::bind(const std::string& handler, std::function<void(const std::string&)> action) const {
    scene_.bind(handler, std::move(action));
}

void Controller::bind(const std::string& handler, std::function<void()> action) const {
    scene_.bind(handler, [action = std::move(action)](const std::string&) { action(); });
}

// --- Scene --------------------------------------------------------------------------------------

Scene::Scene(std::string name, Platform& platform, SceneManager& manager)
    : name_(std::move(name)), platform_(platform), manager_(manager), root_(std::make_unique<Node>("")),
      scheduler_(std::make_unique<Scheduler>(platform.clock)) {
    root_->size = platform.screen.canvas_size();
}

Scene::~Scene() {
    // Tasks first (they run on the controllers), then the controllers, then the objects.
    scheduler_.reset();
    controllers_.clear();
    handlers_.clear();
    root_.reset();
}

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
    return node.button || node.toggle || node.slider || node.input;
}

Node* Scene::hit_below(Node& node, Vec2 point) {
    if (!node.visible) return nullptr;
    if (node.scroll && !node.contains_world_point(point)) return nullptr;
    const auto order = node.draw_order();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (Node* found = hit_below(**it, point)) return found;
    const bool target = interactive(node) || node.blocks_taps || node.picture || node.fill;
    if (target && node.parent() && node.contains_world_point(point)) return &node;
    return nullptr;
}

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

void Scene::type_text(Node& input, const std::string& text) {
    if (!input.input) return;
    std::string kept;
    int count = 0;
    // Count characters, not bytes: a UTF-8 lead byte starts each one.
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++count;
        if (count > input.input->max_chars) break;
        kept += static_cast<char>(c);
    }
    input.input->text = kept;
    if (!input.input->handler.empty()) invoke(input.input->handler, kept);
}

void Scene::set_toggle(Node& toggle, bool on) {
    if (!toggle.toggle) return;
    toggle.toggle->on = on;
    if (!toggle.toggle->handler.empty()) invoke(toggle.toggle->handler, on ? "1" : "0");
}

void Scene::set_slider(Node& slider, float value) {
    if (!slider.slider) return;
    slider.slider->value = std::clamp(value, slider.slider->min, slider.slider->max);
    if (!slider.slider->handler.empty()) invoke(slider.slider->handler, number_text(slider.slider->value));
}

void Scene::start() {
    for (std::size_t i = 0; i < controllers_.size(); ++i) controllers_[i]->start();
}

void Scene::update() {
    root_->size = platform_.screen.canvas_size();
    for (std::size_t i = 0; i < controllers_.size(); ++i) controllers_[i]->update();
    scheduler_->run_frame();
}

void Scene::end_frame() {
    scheduler_->run_end_of_frame();
    back_pressed_ = false;
}

}  // namespace valcor
