/*
 * Checks the node tree, then the scenes and the manager built on it, with no window and no real
 * time. The tree tests work on bare nodes. The others register a function that builds scene "S",
 * then call load and apply_pending, after which current() gives the finished scene. A button there
 * names an action and an argument, and the handler bound to that action records what was pressed,
 * so the effect of a tap or of Enter is read from the record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/scene_manager.h"
#include "tests/platform/test_platform.h"

namespace valcor {
namespace {

// find looks at direct children only, which is why PlayerName is not found from the root;
// find_path goes down name by name and find_descendant searches at any depth. A path leaves out
// the root.
TEST(SceneGraph, FindsByNameAndPath) {
    Node root;
    Node& panel = root.add("PlayerPanel");
    Node& name = panel.add("PlayerName");
    panel.add("Avatar").add("Button");
    EXPECT_EQ(root.find("PlayerPanel"), &panel);
    EXPECT_EQ(root.find("PlayerName"), nullptr);
    EXPECT_EQ(root.find_path("PlayerPanel/PlayerName"), &name);
    EXPECT_EQ(root.find_path("PlayerPanel/Avatar/Button")->name, "Button");
    EXPECT_EQ(root.find_path("PlayerPanel/Missing"), nullptr);
    EXPECT_EQ(root.find_descendant("Button")->path(), "PlayerPanel/Avatar/Button");
}

// Local positions count from the parent's centre. The top right corner of a 450 by 800 root is at
// (225, 400), so an offset of (-40, -25) gives (185, 375).
TEST(SceneGraph, AnchoredPositionIsMeasuredFromTheAnchorPoint) {
    Node root;
    root.size = {450, 800};
    Node& corner = root.add("menuButton");
    corner.anchor = {1, 1};  // top right
    corner.set_anchored_position(-40, -25);
    EXPECT_EQ(corner.local_position(), (Vec3{185, 375, 0}));
    root.size = {1422, 800};  // the canvas widens: the object stays at the corner
    // Half of 1422 is 711, and 711 - 40 = 671: the anchored offset is what is kept, and the local
    // position follows from it.
    EXPECT_EQ(corner.local_position(), (Vec3{671, 375, 0}));
    corner.set_local_position(0, 0);
    EXPECT_EQ(corner.anchored_position(), (Vec2{-711, -400}));
}

// With true the card stays where it is in the world and its local position is recomputed; without
// it the local numbers are kept and the card may jump.
TEST(SceneGraph, ReparentingKeepsLocalOrWorldPosition) {
    Node root;
    Node& a = root.add("A");
    a.set_local_position(100, 0);
    Node& b = root.add("B");
    b.set_local_position(-50, 20);
    b.scale = 2;
    Node& card = a.add("Card0");
    card.set_local_position(10, 10);
    card.set_parent(b, true);
    // The card is at (100 + 10, 0 + 10) in the world. Under B, at (-50, 20) with scale 2, that
    // becomes ((110 + 50) / 2, (10 - 20) / 2) = (80, -5).
    EXPECT_EQ(card.world_position(), (Vec2{110, 10}));
    EXPECT_EQ(card.local_position(), (Vec3{80, -5, 0}));
    card.set_parent(a);
    EXPECT_EQ(card.local_position(), (Vec3{80, -5, 0}));
    EXPECT_EQ(a.children().size(), 1u);
    EXPECT_TRUE(b.children().empty());
}

TEST(SceneGraph, DrawOrderIsDepthThenSiblingOrder) {
    Node root;
    Node& first = root.add("first");
    Node& second = root.add("second");
    Node& behind = root.add("behind");
    behind.set_local_position(0, 0, 1);  // farther away: drawn first
    EXPECT_EQ(root.draw_order(), (std::vector<Node*>{&behind, &first, &second}));
    // Reorders among nodes of equal depth only: the farther node is still drawn first.
    first.set_as_last_sibling();
    EXPECT_EQ(root.draw_order(), (std::vector<Node*>{&behind, &second, &first}));
}

TEST(SceneGraph, AChildMovedInTheSiblingOrderKeepsTheOthersInTheirOrder) {
    struct Case {
        int from, to;
        const char* expected;
    };
    // The target index counts after the node has been taken out: moving b from 1 to 3 leaves
    // "acde", and inserting at 3 gives "acdbe". Targets beyond either end are clamped, so 99 means
    // last and -5 means first.
    const Case cases[] = {
        {1, 3, "acdbe"}, {3, 0, "dabce"}, {2, 2, "abcde"}, {0, 4, "bcdea"}, {4, 0, "eabcd"}, {1, 99, "acdeb"}, {3, -5, "dabce"},
    };
    for (const Case& c : cases) {
        Node root;
        for (const char* name : {"a", "b", "c", "d", "e"}) root.add(name);
        Node& moved = *root.children()[c.from];
        moved.set_sibling_index(c.to);
        std::string order;
        for (const auto& child : root.children()) order += child->name;
        EXPECT_EQ(order, c.expected) << c.from << " to " << c.to;
        EXPECT_EQ(moved.sibling_index(), static_cast<int>(order.find(moved.name)));
    }
}

struct TapScene : ::testing::Test {
    TestPlatform test;
    SceneManager manager{test.platform};
    std::vector<std::string> calls;

    // Builds the layout that the tap points rely on. "low" spans x from -50 to 50 and "high" from
    // 0 to 100, so they overlap between 0 and 50 with "high" on top. Each call replaces the scene,
    // so nodes taken from an earlier one must not be used afterwards.
    Scene& load() {
        manager.register_scene("S", [this](Scene& scene) {
            Node& low = scene.root().add("low");
            low.size = {100, 100};
            low.button = ButtonPart{"pressed", "low"};
            Node& high = scene.root().add("high");
            high.size = {100, 100};
            high.set_local_position(50, 0);
            high.button = ButtonPart{"pressed", "high"};
            Node& caption = high.add("caption");
            caption.size = {40, 40};
            // The fill gives the caption something to hit; having no button, it hands the tap to
            // its parent.
            caption.fill = Color{};
            Node& cover = scene.root().add("cover");
            cover.size = {60, 60};
            cover.set_local_position(-200, 0);
            cover.blocks_taps = true;
            Node& under = scene.root().add("under");
            under.size = {60, 60};
            under.set_local_position(-200, 0);
            under.button = ButtonPart{"pressed", "under"};
            // Added after the cover, this button would lie above it; index 0 puts it beneath, so
            // the cover is what the tap meets first.
            under.set_sibling_index(0);
            scene.bind("pressed", [this](const std::string& arg) { calls.push_back(arg); });
        });
        manager.load("S");
        manager.apply_pending();
        return *manager.current();
    }
};

TEST_F(TapScene, TopmostObjectTakesTheTapAndCaptionsPassItToTheirButton) {
    Scene& scene = load();
    scene.tap({20, 0});    // both buttons overlap here: the later sibling is on top
    scene.tap({-40, 0});   // only the lower one
    scene.tap({50, 0});    // the caption of the upper one
    scene.tap({-200, 0});  // a blocking panel covers a button
    scene.tap({300, 0});   // nothing
    EXPECT_EQ(calls, (std::vector<std::string>{"high", "low", "high"}));
    // A hidden node takes no taps, so the same point now reaches the lower button.
    scene.root().find("high")->visible = false;
    scene.tap({20, 0});
    EXPECT_EQ(calls.back(), "low");
}

// A press acts on release inside the object it began on; the pressed look follows the pointer.
TEST_F(TapScene, APressActsOnReleaseInsideTheSameObject) {
    // The points follow from the layout: "low" reaches 50 up and down, so (-40, 200) is off it,
    // and (80, 0) lies on "high" alone. A press that began on "low" lights and triggers neither
    // button there.
    struct Case {
        const char* what;
        std::vector<Vec2> path;  // down at the first point, moves through the others, up at the last
        std::vector<std::string> calls;
        bool pressed_at_end_of_moves;
    } cases[] = {
        {"stays put", {{-40, 0}, {-40, 0}}, {"low"}, true},
        {"wanders inside", {{-40, 0}, {-10, 30}, {-30, -40}}, {"low"}, true},
        {"drags off", {{-40, 0}, {-40, 200}}, {}, false},
        {"drags off and back", {{-40, 0}, {-40, 200}, {-45, 5}}, {"low"}, true},
        {"ends on another button", {{-40, 0}, {80, 0}}, {}, false},
        {"begins on nothing", {{300, 0}, {-40, 0}}, {}, false},
        {"a caption is its button", {{50, 0}, {60, 10}}, {"high"}, true},
    };
    for (const Case& c : cases) {
        Scene& scene = load();
        calls.clear();
        scene.pointer_down(c.path.front());
        EXPECT_TRUE(calls.empty()) << c.what << ": nothing acts on the press";
        // The last point is sent as a move before the release, so the pressed look can be checked
        // just before the pointer goes up.
        for (std::size_t i = 1; i < c.path.size(); ++i) scene.pointer_move(c.path[i]);
        const Node* low = scene.root().find("low");
        const Node* high = scene.root().find("high");
        EXPECT_EQ(low->pressed || high->pressed, c.pressed_at_end_of_moves) << c.what;
        scene.pointer_up(c.path.back());
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_FALSE(low->pressed || high->pressed) << c.what << ": the look ends with the press";
    }
}

TEST_F(TapScene, TheHoverLookFollowsTheMouse) {
    Scene& scene = load();
    Node& low = *scene.root().find("low");
    Node& high = *scene.root().find("high");
    // The result tells whether any look changed, so a second move within the same button gives
    // false.
    EXPECT_TRUE(scene.pointer_hover({-40, 0}));
    EXPECT_TRUE(low.hovered);
    EXPECT_FALSE(scene.pointer_hover({-30, 0})) << "nothing changed";
    scene.pointer_hover({80, 0});
    EXPECT_FALSE(low.hovered);
    EXPECT_TRUE(high.hovered);
    scene.pointer_hover({300, 0});
    EXPECT_FALSE(high.hovered);
    EXPECT_TRUE(calls.empty());
}

TEST_F(TapScene, UnknownSceneIsLoggedAndChangesNothing) {
    Scene& scene = load();
    manager.load("Nowhere");
    manager.apply_pending();
    // Comparing addresses shows that the running scene was kept, not rebuilt.
    EXPECT_EQ(manager.current(), &scene);
}

// The task belongs to the first scene's scheduler, and loading "S" again replaces that scene
// although the name is the same.
TEST_F(TapScene, LoadingASceneEndsThePreviousOneWithItsTasks) {
    Scene& scene = load();
    bool resumed = false;
    // Kept in a named local because the coroutine reaches its captures through the lambda object,
    // which must outlive the suspended task.
    auto task = [&]() -> Task {
        co_await wait(0.1);
        resumed = true;
    };
    scene.scheduler().start(task());
    manager.load("S");
    manager.apply_pending();
    // Twenty frames of 1/60 second make a third of a second, well past the 0.1 second wait, so a
    // task that had survived would have resumed.
    for (int i = 0; i < 20; ++i) {
        test.clock.advance(1 / 60.0);
        manager.frame();
        manager.end_frame();
    }
    EXPECT_FALSE(resumed);
}


// Enter presses the default button of the field being edited, else the topmost one a tap reaches.
TEST(EnterKey, PressesTheDefaultButtonThatATapWouldReach) {
    struct Case {
        const char* what;
        bool form_shown, popup_shown, edit_field;
        const char* pressed;  // empty: nothing
    };
    // "go" lies on the root, "submit" in the form drawn after it, and "ok" in the cover drawn
    // last. Editing the field favours its own panel, but not when the cover blocks that panel's
    // button, as the last case shows.
    const Case cases[] = {
        {"the screen's own", false, false, false, "go"},
        {"the field's panel's while it is edited", true, false, true, "submit"},
        {"the one drawn last when nothing is edited", true, false, false, "submit"},
        {"a pop-up's over everything beneath it", true, true, true, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlatform test;
        SceneManager manager{test.platform};
        std::vector<std::string> calls;
        manager.register_scene("S", [&](Scene& scene) {
            // Makes each button a default one and returns it, so that a caller can take the flag
            // back.
            const auto button = [&](Node& parent, const char* name, Vec2 at) -> Node& {
                Node& node = parent.add(name);
                node.size = {80, 40};
                node.set_local_position(at.x, at.y);
                node.button = ButtonPart{"pressed", name};
                node.default_button = true;
                return node;
            };
            button(scene.root(), "go", {0, -200});
            Node& form = scene.root().add("form");
            form.size = {300, 200};
            form.visible = c.form_shown;
            Node& field = form.add("field");
            field.size = {200, 40};
            field.input = InputPart{};
            button(form, "submit", {0, -60});
            // Drawn after "submit" in the same panel, so a choice that ignored the flag and took
            // the last button would press this one.
            button(form, "cancel", {90, -60}).default_button = false;
            Node& cover = scene.root().add("cover");
            // Large enough to lie over both "go" and "submit", so while it is shown a tap reaches
            // neither.
            cover.size = {2000, 2000};
            cover.blocks_taps = true;
            cover.visible = c.popup_shown;
            button(cover, "ok", {0, 0});
            scene.bind("pressed", [&](const std::string& arg) { calls.push_back(arg); });
        });
        manager.load("S");
        manager.apply_pending();
        Scene& scene = *manager.current();
        if (c.edit_field) scene.activate(*scene.root().find_path("form/field"), {});
        const Node* pressed = scene.press_enter();
        EXPECT_EQ(calls, std::vector<std::string>{c.pressed});
        // press_enter returns the node it pressed, or null when there was none.
        EXPECT_EQ(pressed ? pressed->name : "", c.pressed);
        EXPECT_EQ(scene.focused_input(), nullptr) << "Enter ends the editing";
    }
}

// The only default button is hidden, so no tap could reach it: Enter returns null and the handler
// does not run, yet the field still loses its focus.
TEST(EnterKey, WithNoDefaultButtonItOnlyEndsTheEditing) {
    TestPlatform test;
    SceneManager manager{test.platform};
    bool pressed = false;
    manager.register_scene("S", [&](Scene& scene) {
        Node& field = scene.root().add("field");
        field.size = {200, 40};
        field.input = InputPart{};
        Node& hidden = scene.root().add("hidden");
        hidden.size = {80, 40};
        hidden.button = ButtonPart{"pressed", ""};
        hidden.default_button = true;
        hidden.visible = false;
        scene.bind("pressed", [&](const std::string&) { pressed = true; });
    });
    manager.load("S");
    manager.apply_pending();
    Scene& scene = *manager.current();
    scene.activate(*scene.root().find("field"), {});
    EXPECT_EQ(scene.press_enter(), nullptr);
    EXPECT_FALSE(pressed);
    EXPECT_EQ(scene.focused_input(), nullptr);
}

}  // namespace
}  // namespace valcor
