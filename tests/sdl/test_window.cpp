/*
 * Runs the real window loop against scripted scenes. A controller performs one step per frame: a
 * step pushes synthetic SDL events or changes the scene tree, and a later step checks what the
 * loop made of it, so the order of the steps matters. When the steps run out the controller quits,
 * which lets run_window return and the test go on to its final checks. The first test covers
 * input, the second compares frames of a software window with offscreen drawings of the same tree.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/scene_manager.h"
#include "platform/sdl/sdl_app.h"
#include "platform/widgets.h"
#include "tests/platform/test_platform.h"

// The system's video driver keeps allocations for the life of the process; under the sanitizers
// the leak checker would report them as ours.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace valcor {
namespace {

// Runs one step per frame; a task waiting on every frame keeps the loop at full pace.
class Steps final : public Controller {
public:
    Steps(Scene& scene, std::vector<std::function<void(Scene&)>> steps) : Controller(scene), steps_(std::move(steps)) {}
    void start() override { start_task(keep_going()); }
    void update() override {
        // The index moves on before the step's body runs. Quitting waits for the update after the
        // last step, so the last step still gets its whole frame.
        if (next_ < steps_.size()) {
            steps_[next_++](scene());
        } else {
            platform().system.quit();
        }
    }

private:
    Task keep_going() {
        while (true) co_await next_frame();
    }
    std::vector<std::function<void(Scene&)>> steps_;
    std::size_t next_ = 0;
};

// Canvas units are pixels at 450 x 800: canvas (x, y) is window point (225 + x, 400 - y).
void push_click(float x, float y) {
    // SDL_PushEvent copies the event into the queue, so one struct serves for both press and
    // release. Canvas (0, 300) becomes window point (225, 100).
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = static_cast<int>(225 + x);
    event.button.y = static_cast<int>(400 - y);
    SDL_PushEvent(&event);
    event.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&event);
}

// Presses, moves in four equal parts and releases, all queued at once. From canvas (0, -150) with
// down_by 60 the pointer goes from window y 550 through 565, 580 and 595 to 610; a positive
// down_by moves down the screen.
void push_drag(float x, float y, float down_by) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = static_cast<int>(225 + x);
    event.button.y = static_cast<int>(400 - y);
    SDL_PushEvent(&event);
    for (int step = 1; step <= 4; ++step) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.state = SDL_BUTTON_LMASK;
        motion.motion.x = event.button.x;
        // Measured from the press point each time, so rounding does not add up and the last motion
        // ends exactly where the release happens.
        motion.motion.y = event.button.y + static_cast<int>(down_by * step / 4);
        SDL_PushEvent(&motion);
    }
    event.type = SDL_MOUSEBUTTONUP;
    event.button.y += static_cast<int>(down_by);
    SDL_PushEvent(&event);
}

void push_key(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

void push_text(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event holds a fixed array; longer text would be cut to fit, with its terminator kept.
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    SDL_PushEvent(&event);
}

void push_wheel(float x, float y, int clicks) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = clicks;
    event.wheel.preciseY = static_cast<float>(clicks);
    event.wheel.mouseX = static_cast<int>(225 + x);
    event.wheel.mouseY = static_cast<int>(400 - y);
    SDL_PushEvent(&event);
}

void push_finger_tap(float x, float y) {
    SDL_Event event{};
    event.type = SDL_FINGERDOWN;
    event.tfinger.fingerId = 7;
    // SDL gives touch positions as fractions of the window, not pixels: canvas (0, 300) is (0.5,
    // 0.125).
    event.tfinger.x = (225 + x) / 450;
    event.tfinger.y = (400 - y) / 800;
    SDL_PushEvent(&event);
    event.type = SDL_FINGERUP;
    SDL_PushEvent(&event);
}

// The window loop's tests each run one window on a real clock, offscreen unless a video driver is set.
class WindowLoop : public ::testing::Test {
protected:
    // Declared first so that its constructor sets the variable before any other member is built
    // and before SDL starts video. A driver chosen by the caller is left alone.
    struct OffscreenUnlessSet {
        OffscreenUnlessSet() {
            if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
    } video_driver;
    Log log{"/dev/null", true};
    MemoryStore store;
    RecordingAudio audio;
    sdl::SdlPictureCodec pictures;
    Screen screen;
    NoHttp http;
    TestSystem system;
    RealClock clock;
    // Built from the members above, so it has to stay below them, and scenes below it.
    Platform platform{log, store, audio, pictures, screen, http, system, clock, "", std::nullopt};
    SceneManager scenes{platform};
};

TEST_F(WindowLoop, TurnsInputIntoTapsTextBackAndScrolling) {
    int taps = 0, list_taps = 0;
    bool back_seen = false;
    // Two readings of the same frame: one taken while the step runs, one after the frame is drawn.
    PicturePtr during_frame, after_drawing;
    auto list = [](Scene& scene) { return scene.root().find_path("List"); };
    auto field = [](Scene& scene) { return scene.root().find_path("Name"); };
    const std::vector<std::function<void(Scene&)>> steps = {
        [&](Scene& scene) {
            EXPECT_EQ(screen.width(), 450);
            EXPECT_EQ(screen.height(), 800);
            during_frame = scene.platform().pictures.read_screen();
            // The coroutine takes its objects as parameters and captures nothing: the lambda is a
            // temporary that is gone once this statement ends, while the task is still waiting for
            // the end of the frame.
            scene.scheduler().start([](Scene& s, PicturePtr& shot) -> Task {
                co_await end_of_frame();
                shot = s.platform().pictures.read_screen();
            }(scene, after_drawing));
            push_click(0, 300);
        },
        [&](Scene&) {
            EXPECT_EQ(taps, 1);
            // Lands on the middle of the Name input, which should take the focus.
            push_click(0, 150);
        },
        [&](Scene& scene) {
            EXPECT_EQ(scene.focused_input(), field(scene));
            push_text("H\xC3\xA9");  // "Hé"
            push_text("llo");
            // The field holds "Héllo" here; three backspaces remove o, l and l.
            push_key(SDLK_BACKSPACE);
            push_key(SDLK_BACKSPACE);
            push_key(SDLK_BACKSPACE);
        },
        [&](Scene& scene) {
            EXPECT_EQ(field(scene)->input->text, "H\xC3\xA9") << "backspace removes whole characters";
            EXPECT_TRUE(SDL_IsTextInputActive());
            // The é is two bytes in UTF-8, so one backspace must take both and leave "H". Return
            // then ends the editing.
            push_key(SDLK_BACKSPACE);
            push_key(SDLK_RETURN);
        },
        [&](Scene& scene) {
            EXPECT_EQ(field(scene)->input->text, "H");
            EXPECT_EQ(scene.focused_input(), nullptr);
            // Sent only after Return has cleared the focus, so it arrives with no field being
            // edited.
            push_key(SDLK_ESCAPE);
        },
        [&](Scene& scene) {
            // Read during the step and kept, since the test body checks it after the loop has
            // ended.
            back_seen = scene.back_pressed();
            EXPECT_FALSE(SDL_IsTextInputActive());
            push_wheel(0, -150, -1);
        },
        [&](Scene& scene) {
            EXPECT_FLOAT_EQ(list(scene)->scroll->offset, 48);
            // Twenty more clicks at 48 each would reach 1008, far past the end, so this tests the
            // upper limit.
            push_wheel(0, -150, -20);
            push_wheel(0, 300, -1);  // not over the list
        },
        [&](Scene& scene) {
            EXPECT_FLOAT_EQ(list(scene)->scroll->offset, 300) << "held at content height less the view";
            // Dragging down by 60 pulls the content down with the pointer: the offset falls from
            // 300 to 240.
            push_drag(0, -150, 60);
        },
        [&](Scene& scene) {
            EXPECT_FLOAT_EQ(list(scene)->scroll->offset, 240);
            EXPECT_EQ(list_taps, 0) << "a drag is no tap";
            // Back to the top, where the row lies at -150 + 30.
            list(scene)->scroll->offset = 0;
        },
        [&](Scene&) { push_click(0, -120); },
        [&](Scene&) {
            EXPECT_EQ(list_taps, 1) << "a press that stays put taps on release";
            // Aimed at the Tap button again, so taps should go from 1 to 2 by way of touch.
            push_finger_tap(0, 300);
        },
        [&](Scene&) { EXPECT_EQ(taps, 2); },
    };
    scenes.register_scene("Test", [&](Scene& scene) {
        Node& root = scene.root();
        make_button(root, "Tap", "Tap", "Tapped", "", {0, 300}, {200, 80});
        make_input(root, "Name", "Name", "", {0, 150}, {300, 60}, 12);
        Node& scroll = make_node(root, "List", {0, -150}, {300, 200});
        // Offset 0 and a content height of 500. With a view 200 high the offset can reach 500 -
        // 200 = 300.
        scroll.scroll = ScrollPart{0, 500};
        make_button(scroll, "Row", "Row", "RowTapped", "", {0, 30}, {280, 60});
        scene.bind("Tapped", [&](const std::string&) { ++taps; });
        scene.bind("RowTapped", [&](const std::string&) { ++list_taps; });
        scene.add_controller<Steps>(steps);
    });
    scenes.load("Test");
    scenes.apply_pending();

    sdl::Renderer renderer(&pictures);
    ASSERT_EQ(sdl::run_window(platform, scenes, screen, renderer), 0);
    EXPECT_TRUE(system.quitting());
    EXPECT_TRUE(back_seen);
    for (const PicturePtr& shot : {during_frame, after_drawing}) {
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->width(), 450);
        EXPECT_EQ(shot->height(), 800);
    }
    // The window's own frame shows the button where the offscreen one does.
    const auto at = [](const Picture& p, int x, int y) { return p.rgba()[(static_cast<std::size_t>(y) * p.width() + x) * 4 + 2]; };
    // Pixel (140, 100) is canvas (-85, 300), inside the button's left edge at -100. The lambda
    // picks byte 2 of the pixel, its blue.
    EXPECT_EQ(at(*during_frame, 140, 100), at(*after_drawing, 140, 100));
    // Without this the equality above would also hold if both pictures showed bare felt there.
    EXPECT_NE(at(*after_drawing, 140, 100), theme::felt.b);
}


// The game's window, found among the windows of this process.
SDL_Window* valcor_window() {
    // SDL numbers windows from 1 and gives null for an id not in use, so gaps are passed over. The
    // result is null if no window has the title.
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* window = SDL_GetWindowFromID(id); window && std::string(SDL_GetWindowTitle(window)) == "Valcor")
            return window;
    return nullptr;
}

// Drawing in software straight into the window's surface, the loop redraws only what changed; once
// the window is resized it takes the new surface and draws it whole, and frames drawn in part after
// that still show exactly the scene.
TEST_F(WindowLoop, ASoftwareWindowShowsTheWholeSceneBeforeAndAfterAResize) {
    struct Shot {
        const char* when;
        PicturePtr window, offscreen;
    };
    std::vector<Shot> shots;
    // The window's frame, read at the end of this frame, beside the same tree drawn offscreen now.
    const auto shoot = [&](Scene& scene, const char* when) {
        // The offscreen picture is drawn from the tree as it stands now, so a step must make its
        // change before it calls shoot.
        shots.push_back({when, nullptr, scene.platform().pictures.read_screen()});
        // The task keeps a reference into the vector until the frame ends. Another push_back could
        // move the elements, so a step may take only one shot.
        scene.scheduler().start([](Scene& s, PicturePtr& into) -> Task {
            co_await end_of_frame();
            into = s.platform().pictures.read_screen();
        }(scene, shots.back().window));
    };
    const auto fly = [](Scene& scene, float x, float y) { scene.root().find_path("Flying")->set_local_position(x, y); };
    // The empty steps each spend a frame: the first lets a whole frame be drawn before anything is
    // redrawn in part, the other gives the loop time to take up the new window size.
    const std::vector<std::function<void(Scene&)>> steps = {
        [&](Scene&) {},
        [&](Scene& scene) {
            fly(scene, 40, -60);
            shoot(scene, "a card moved");
        },
        [&](Scene& scene) {
            scene.root().find_path("Status")->text->text = "Your turn";
            shoot(scene, "a text changed");
        },
        [&](Scene&) {
            SDL_Window* window = valcor_window();
            // A failed ASSERT leaves only this lambda; the loop goes on, and the width check two
            // steps later fails as well.
            ASSERT_TRUE(window);
            SDL_SetWindowSize(window, 640, 480);
        },
        [&](Scene&) {},
        [&](Scene& scene) {
            EXPECT_EQ(screen.width(), 640);
            shoot(scene, "after the resize");
        },
        [&](Scene& scene) {
            // A partial redraw has to repaint both the place the card left and the place it
            // reached.
            fly(scene, -90, 20);
            shoot(scene, "a card moved at the new size");
        },
    };
    scenes.register_scene("Cards", [&](Scene& scene) {
        Node& root = scene.root();
        root.fill = theme::felt;
        // Centres run from -150 to 100 in steps of 50 while cards are 80 wide, so neighbours
        // overlap by 30 and drawing order shows in the pixels.
        for (int i = 0; i < 6; ++i)
            make_image(root, "Card" + std::to_string(i), asset_picture("cards/card_" + std::to_string(3 + i) + ".svg"),
                       {-150.0f + i * 50, -200}, {80, 112});
        make_image(root, "Flying", asset_picture("cards/back.svg"), {0, 0}, {80, 112});
        make_panel(root, "Status", {0, 300}, {400, 50}).text = TextPart{"Waiting", 22};
        scene.add_controller<Steps>(steps);
    });
    scenes.load("Cards");
    scenes.apply_pending();

    sdl::Renderer renderer(&pictures);
    sdl::WindowOptions options;
    // Asks for the software path explicitly, so the test does not depend on the machine's GPU.
    options.renderer = "software";
    ASSERT_EQ(sdl::run_window(platform, scenes, screen, renderer, options), 0);
    // One shot for each of the four shoot calls, two before the resize and two after.
    ASSERT_EQ(shots.size(), 4u);
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.when);
        // The window picture stays null if its task never got past the end of the frame, so this
        // must come before the pictures are used.
        ASSERT_TRUE(shot.window && shot.offscreen);
        EXPECT_EQ(shot.window->width(), shot.offscreen->width());
        EXPECT_EQ(shot.window->height(), shot.offscreen->height());
        // The colours; a window's surface has no alpha of its own to read back.
        std::size_t differing = 0;
        // Counts differing colour bytes, not pixels, and skips every fourth byte, the alpha. One
        // total replaces a failure message per byte.
        for (std::size_t i = 0; i < shot.window->rgba().size(); ++i)
            differing += i % 4 != 3 && shot.window->rgba()[i] != shot.offscreen->rgba()[i];
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_EQ(shots.back().window->width(), 640);
}

}  // namespace
}  // namespace valcor
