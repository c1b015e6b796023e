#pragma once
// The page's loop: frames on demand only (an animation frame while anything moves, a timer for the
// next timed wake-up of a task, nothing at all when the game waits for the user), the pointer
// (a tap fires on release over the object that was pressed), the back key, the keyboard of a
// focused field, the canvas size, the screen wake lock and the driver's commands.
#include <functional>
#include <optional>
#include <string>

#include "platform/scene_manager.h"
#include "platform/web/canvas_renderer.h"
#include "platform/web/web_codec.h"

namespace valcor::web {

class Page {
public:
    Page(Platform& platform, SceneManager& scenes, CanvasRenderer& renderer, WebPictureCodec& codec);

    // Runs one driver command; its answer text (output, then "ok" or "error: ...") is given after
    // `frames` frames and as many 60ths of a second.
    struct DriverAnswer {
        std::string text;
        int frames = 0;
    };
    using Driver = std::function<DriverAnswer(const std::string& line)>;
    void set_driver(Driver driver) { driver_ = std::move(driver); }

    // The first frame; the page asks for the others.
    void start();
    void frame();

    // From the page's events, in canvas pixels (the device's, not CSS pixels).
    // Hover is a mouse moving with no button held; Leave, the mouse leaving the page.
    enum class PointerPhase { Down = 0, Move = 1, Up = 2, Cancel = 3, Hover = 4, Leave = 5 };
    void pointer(PointerPhase phase, float x, float y);
    void wheel(float x, float y, float pixels);
    void back();
    // The Enter key: the default button of the field being edited, or the topmost one in reach.
    void enter();
    void resize(int width, int height);
    void text_edited(const std::string& text);
    void text_done();
    // Something outside the scene changed how the frame looks: a picture loaded, the tab came back.
    void redraw();
    // An answer arrived (a fetch, the share sheet, the photo picker): a frame soon takes it in.
    void wake() { schedule(0); }
    void run_driver(const std::string& line);

private:
    struct PendingAnswer {
        std::string text;
        int frames_left = 0;
        double due = 0;
    };

    bool busy() const;
    void after_frame();
    void schedule(int milliseconds);
    void sync_text_input();
    // A point no object covers.
    static constexpr Vec2 nowhere{1e9f, 1e9f};

    Platform& platform_;
    SceneManager& scenes_;
    CanvasRenderer& renderer_;
    WebPictureCodec& codec_;
    Driver driver_;
    Node empty_root_;
    std::optional<PendingAnswer> answer_;
    const Node* keyboard_for_ = nullptr;
    bool awake_ = false;
    bool stopped_ = false;
};

}  // namespace valcor::web
