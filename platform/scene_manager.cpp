/*
 * Keeps scene builders by name and swaps the live scene for another. load() only notes a name;
 * apply_pending() makes the swap at either end of a frame, so a controller asking for a scene is
 * not destroyed inside its own call.
 */
#include "platform/scene_manager.h"

namespace valcor {

void SceneManager::register_scene(const std::string& name, SceneBuilder builder) {
    builders_[name] = std::move(builder);
}

std::vector<std::string> SceneManager::scene_names() const {
    std::vector<std::string> names;
    for (const auto& [name, builder] : builders_) names.push_back(name);
    return names;
}

void SceneManager::load(const std::string& name) {
    if (!knows(name)) {
        platform_.log.line("unknown scene " + name + "; staying on " + (current_ ? current_->name() : "none"));
        return;
    }
    // A later request before the swap replaces this one.
    pending_ = name;
}

void SceneManager::apply_pending() {
    // A builder or start() may call load() itself, and the loop then swaps again.
    while (!pending_.empty()) {
        const std::string name = std::move(pending_);
        pending_.clear();
        current_.reset();  // the old scene ends with all its objects and tasks before the new one starts
        current_ = std::make_unique<Scene>(name, platform_, *this);
        ++started_;
        // load() has already checked the name, so at() finds it.
        builders_.at(name)(*current_);
        platform_.log.line("scene " + name);
        current_->start();
    }
}

void SceneManager::frame() {
    apply_pending();
    if (current_) current_->update();
}

void SceneManager::end_frame() {
    if (current_) current_->end_frame();
    apply_pending();
}

}  // namespace valcor
