#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace valcor {

// Builds a scene's objects and controllers.
using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
public:
    explicit SceneManager(Platform& platform) : platform_(platform) {}

    void register_scene(const std::string& name, SceneBuilder builder);
    bool knows(const std::string& name) const { return builders_.count(name) > 0; }
    std::vector<std::string> scene_names() const;

    // Asks for a scene; it replaces the current one when the frame ends. An unknown name is logged
    // and changes nothing.
    void load(const std::string& name);
    // Replaces the current scene now if a load is pending.
    void apply_pending();
    Scene* current() { return current_.get(); }
    // How many scenes have started; a renderer lets go of what the scenes before used when it
    // changes (a new scene may take the old one's address).
    int started() const { return started_; }
    const std::string& pending() const { return pending_; }

    // One frame: the controllers' update and the due tasks; then, after drawing, end_frame.
    void frame();
    void end_frame();

private:
    Platform& platform_;
    std::map<std::string, SceneBuilder> builders_;
    std::unique_ptr<Scene> current_;
    std::string pending_;
    int started_ = 0;
};

}  // namespace valcor
