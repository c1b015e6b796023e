#pragma once
// One screen: its object tree, its tasks and its controllers. Ending the scene destroys all three.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fields.h"
#include "platform/node.h"
#include "platform/platform.h"
#include "platform/scheduler.h"

namespace valcor {

class Scene;
class SceneManager;

// Base of every screen controller. The scene calls start() once, update() every frame, and the
// bound handlers when the user presses a button.
class Controller {
public:
    explicit Controller(Scene& scene);
    virtual ~Controller() = default;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    virtual void start() {}
    virtual void update() {}
    // Public game fields for the headless driver.
    virtual void fields(FieldWriter&) const {}

protected:
    Scene& scene() const { return scene_; }
    Platform& platform() const;
    SettingsStore& settings() const;
    void log(const std::string& line) const;
    void play(const std::string& clip) const;
    void start_task(Task task) const;
    void load_scene(const std::string& name) const;
    bool back_pressed() const;
    float screen_aspect() const;
    // Finds a scene object by name anywhere in the scene (first match, depth first).
    Node* object(const std::string& name) const;
    // Binds a handler name that buttons of the scene call.
    void bind(const std::string& handler, std::function<void(const std::string&)> action) const;
    void bind(const std::string& handler, std::function<void()> action) const;

private:
    Scene& scene_;
};

class Scene {
public:
    Scene(std::string name, Platform& platform, SceneManager& manager);
    ~Scene();

    const std::string& name() const { return name_; }
    Platform& platform() { return platform_; }
    SceneManager& manager() { return manager_; }
    Node& root() { return *root_; }
    Scheduler& scheduler() { return *scheduler_; }

    template <class T, class... Args>
    T& add_controller(Args&&... args) {
        auto controller = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& ref = *controller;
        controllers_.push_back(std::move(controller));
        return ref;
    }
    const std::vector<std::unique_ptr<Controller>>& controllers() const { return controllers_; }

    void bind(const std::string& handler, std::function<void(const std::string&)> action);
    bool has_handler(const std::string& handler) const { return handlers_.count(handler) > 0; }
    // Calls a bound handler; an unbound name is logged and does nothing.
    bool invoke(const std::string& handler, const std::string& argument);

    // Input, in canvas units. Returns the object that took the tap, if any.
    Node* tap(Vec2 point);
    // A pointer as the backends report it. A press on a button, switch or field acts on release
    // inside the same object and shows a pressed look meanwhile; moving off drops the look and a
    // release there does nothing. A press on a slider sets its value and drags it; over a list that
    // scrolls, a press that moves becomes a drag and taps nothing; an object with a drag part follows
    // the pointer.
    void pointer_down(Vec2 point);
    // Returns whether anything drawn changed.
    bool pointer_move(Vec2 point);
    void pointer_up(Vec2 point);
    // A mouse moving with no button held: the hover look follows it.
    bool pointer_hover(Vec2 point);
    bool pointer_dragging() const { return press_ && press_->dragging; }
    // The topmost list under the point that has anything to scroll, and scrolling it within its bounds.
    Node* scroll_at(Vec2 point);
    static void scroll_by(Node& list, float units);
    // Acts on an object as a tap on it would: flips a switch, presses a button, focuses a field.
    void activate(Node& node, Vec2 point);
    // The interactive object a tap at the point reaches (topmost first), or nullptr.
    Node* hit(Vec2 point);
    void type_text(Node& input, const std::string& text);
    void set_toggle(Node& toggle, bool on);
    void set_slider(Node& slider, float value);
    // The Enter key: presses the default button nearest the field being edited, else the topmost
    // default button that a tap could reach; with none, it ends the editing. Returns the button.
    Node* press_enter();
    void press_back() { back_pressed_ = true; }
    bool back_pressed() const { return back_pressed_; }
    Node* focused_input() const { return focused_input_; }

    // Frame steps, driven by the SceneManager.
    void start();
    void update();
    void end_frame();

private:
    Node* hit_below(Node& node, Vec2 point);
    void set_pressed(Node* node);
    void set_hovered(Node* node);

    // The press being followed. Objects live as long as their scene, so pointers stay valid.
    struct Press {
        Node* target = nullptr;  // the button, switch or field that acts on release
        Node* slider = nullptr;
        Node* drag = nullptr;
        Node* list = nullptr;
        Vec2 start{}, last{};
        bool dragging = false;
    };
    std::optional<Press> press_;
    Node* pressed_look_ = nullptr;
    Node* hovered_look_ = nullptr;

    std::string name_;
    Platform& platform_;
    SceneManager& manager_;
    // Declared so that the controllers die first, then the tasks, then the objects they point to.
    std::unique_ptr<Node> root_;
    std::unique_ptr<Scheduler> scheduler_;
    std::vector<std::unique_ptr<Controller>> controllers_;
    std::map<std::string, std::function<void(const std::string&)>> handlers_;
    bool back_pressed_ = false;
    Node* focused_input_ = nullptr;
};

}  // namespace valcor
