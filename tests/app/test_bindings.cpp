// Every scene, loaded headless: each button, switch, slider and text field names a handler that a
// controller of that scene has bound, and each scene change a button asks for names a known scene.
// The overlays that services put over a scene later (picture picker, share sheet) are checked too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_app.h"
#include "build_settings.h"

namespace valcor {
namespace {

struct Binding {
    std::string path, handler, argument;
};

void collect(const Node& node, std::vector<Binding>& out) {
    if (node.button) out.push_back({node.path(), node.button->handler, node.button->argument});
    if (node.toggle && !node.toggle->handler.empty()) out.push_back({node.path(), node.toggle->handler, ""});
    if (node.slider && !node.slider->handler.empty()) out.push_back({node.path(), node.slider->handler, ""});
    if (node.input && !node.input->handler.empty()) out.push_back({node.path(), node.input->handler, ""});
    for (const auto& child : node.children()) collect(*child, out);
}

// The unresolved bindings of the scene, one line each.
std::vector<std::string> unresolved(Scene& scene, const SceneManager& scenes) {
    std::vector<Binding> bindings;
    collect(scene.root(), bindings);
    std::vector<std::string> faults;
    for (const Binding& b : bindings) {
        if (!scene.has_handler(b.handler))
            faults.push_back(scene.name() + ": " + b.path + " calls \"" + b.handler + "\", which nothing binds");
        else if (b.handler == "Change_Scene" && !scenes.knows(b.argument))
            faults.push_back(scene.name() + ": " + b.path + " opens unknown scene \"" + b.argument + "\"");
    }
    return faults;
}

bool has_object(Scene& scene, const std::string& name) { return scene.root().find_descendant(name) != nullptr; }

struct Bindings : ::testing::Test {
    std::filesystem::path dir;
    std::unique_ptr<HeadlessApp> app;

    void SetUp() override {
        char pattern[] = "/tmp/valcor-bindings-XXXXXX";
        dir = mkdtemp(pattern);
        // One picture in the picker's folder, so that the crop step can be reached.
        std::filesystem::create_directories(dir / "pictures");
        std::filesystem::copy_file(std::filesystem::path(build::assets_dir) / "ui/person.svg", dir / "pictures" / "photo.svg");
        setenv("XDG_PICTURES_DIR", (dir / "pictures").c_str(), 1);
        AppOptions options;
        options.headless = true;
        app = std::make_unique<HeadlessApp>(options, (dir / "data").string(), "http://127.0.0.1:1");
    }
    void TearDown() override {
        app.reset();
        unsetenv("XDG_PICTURES_DIR");
        std::filesystem::remove_all(dir);
    }
    // Loads a scene and runs its first frames, in which controllers may bind from their start.
    Scene& open(const std::string& name) {
        app->scenes.load(name);
        app->driver.step_frames(2);
        Scene* scene = app->scenes.current();
        EXPECT_TRUE(scene && scene->name() == name) << name << " sent the user on at once; its bindings are unchecked";
        return *scene;
    }
    void run(const std::string& line) {
        std::ostringstream out;
        std::string error;
        ASSERT_TRUE(app->driver.run(line, out, error)) << line << ": " << error;
    }
};

TEST_F(Bindings, EveryObjectOfEverySceneCallsABoundHandler) {
    const std::vector<std::string> names = app->scenes.scene_names();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Scene& scene = open(name);
        if (scene.name() != name) continue;
        for (const std::string& fault : unresolved(scene, app->scenes)) ADD_FAILURE() << fault;
    }
}

TEST_F(Bindings, OverlaysPutOverASceneCallBoundHandlers) {
    struct Case {
        const char* what;
        const char* scene;
        std::function<void(Scene&)> show;
        const char* shown;  // an object of the overlay, to know it is there
    };
    const Case cases[] = {
        {"picture picker's folder view", "Profile", [this](Scene&) { run("press browse_and_crop"); }, "PickerCell0"},
        {"picture picker's crop view", "Profile",
         [this](Scene&) {
             run("press browse_and_crop");
             run("press Picker_Choose 0");
         },
         "PickerUse"},
        {"share sheet with a picture", "Friends",
         [this](Scene& scene) {
             app->share.share(scene, {std::string(build::assets_dir) + "/ui/person.svg", "Play Valcor...", "Code", "https://x"},
                              [](ShareResult, const std::string&) {});
         },
         "ShareFolder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene& scene = open(c.scene);
        c.show(scene);
        app->driver.step_frames(2);
        ASSERT_EQ(app->scenes.current(), &scene);
        ASSERT_TRUE(has_object(scene, c.shown));
        for (const std::string& fault : unresolved(scene, app->scenes)) ADD_FAILURE() << fault;
    }
}

}  // namespace
}  // namespace valcor
