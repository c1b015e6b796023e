#pragma once
// The screens on the test platform: a scene manager with every front-end scene, and stand-ins
// for the tables and the lobby so that the ways into them can be seen.
#include <gtest/gtest.h>

#include <string>

#include "platform/scene_manager.h"
#include "screens/screen_scenes.h"
#include "tests/platform/test_platform.h"

namespace valcor::test {

struct ScreenTest : ::testing::Test {
    TestPlatform test;
    SceneManager manager{test.platform};
    MemoryStore& store = test.store;

    ScreenTest() {
        register_screen_scenes(manager);
        for (const char* name : {"Table", "Friends", "FriendsTable"}) manager.register_scene(name, [](Scene&) {});
    }

    Scene& open(const std::string& name) {
        manager.load(name);
        manager.apply_pending();
        return *manager.current();
    }
    void frame() {
        manager.frame();
        manager.end_frame();
        test.clock.advance(1.0 / 60);
    }
    // The scene the last action asked for (or the current one when it asked for none).
    std::string scene_name() {
        manager.apply_pending();
        return manager.current()->name();
    }
    template <class T>
    T& controller() {
        for (const auto& c : manager.current()->controllers())
            if (auto* found = dynamic_cast<T*>(c.get())) return *found;
        throw std::logic_error("no such controller");
    }
    Node& node(const std::string& name) {
        Node* found = manager.current()->root().find_descendant(name);
        if (!found) throw std::logic_error("no object " + name);
        return *found;
    }
    void press(const std::string& handler, const std::string& argument = "") {
        ASSERT_TRUE(manager.current()->invoke(handler, argument)) << handler;
    }
    void back() {
        manager.current()->press_back();
        frame();
    }
    void set_size(int width, int height) { test.screen.set_pixels(width, height); }
};

}  // namespace valcor::test
