/*
 * Opens an SDL window and runs it until it closes or the system is quitting, giving 0 after a
 * normal end and 1 when video or the window cannot start. Each turn of the loop draws a frame,
 * then handles events while it waits; the handlers change the scene or set flags, and their
 * results decide how soon the next frame comes. Mouse and finger positions become canvas points
 * first and go to whichever scene is current. With nothing moving, the loop sleeps in the event
 * queue.
 */
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/window_renderer.h"

namespace valcor::sdl {

namespace {

constexpr double frame_seconds = 1.0 / 60;
// The longest idle sleep, so a still window goes on polling HTTP and stepping its scenes about
// twice a second.
constexpr double idle_slice_seconds = 0.5;
constexpr float wheel_step_units = 48;
// Removes one whole UTF-8 code point, not one byte: continuation bytes look like 10xxxxxx, so the
// loop walks back to the lead byte. For "é" (C3 A9) it steps from index 1 to 0 and erases both
// bytes; stopping at one would leave invalid text.
void erase_last_character(std::string& text) {
    if (text.empty()) return;
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.erase(end);
}

class WindowLoop {
public:
    WindowLoop(Platform& platform, SceneManager& scenes, Screen& screen, Renderer& renderer)
        : platform_(platform), scenes_(scenes), screen_(screen), renderer_(renderer) {}

    int run(const WindowOptions& options);

private:
    void frame();
    void wait_for_next_frame(double frame_start);
    bool busy() const;
    // Returns true when the event may change what is drawn.
    bool handle(const SDL_Event& event);
    void sync_size();
    void sync_text_input();
    Vec2 canvas_point(float window_x, float window_y) const;
    // The scene follows the press; the window only turns events into points.
    bool pointer_down(Vec2 point);
    bool pointer_move(Vec2 point);
    bool pointer_up(Vec2 point);
    bool key_down(const SDL_KeyboardEvent& key);
    void type(const std::string& text);

    Platform& platform_;
    SceneManager& scenes_;
    Screen& screen_;
    Renderer& renderer_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_renderer_ = nullptr;
    // Drawn when there is no current scene, so the renderer gets a valid root either way.
    Node empty_root_;
    // The finger being followed, from its press to its release. Other fingers and mouse movement
    // are ignored meanwhile, so one gesture is never mixed from two sources.
    std::optional<SDL_FingerID> finger_;
    bool closed_ = false;
    bool urgent_ = false;  // a resize: draw at once
    // True from a successful draw until store_art() has returned; the picture source then reads
    // the window instead of drawing the tree again.
    bool drawn_unpresented_ = false;
    bool awake_ = false;
    bool presented_once_ = false;
    // The last scenes_.started() count seen; a different one makes frame() tell the renderer that
    // the scene changed.
    int scenes_started_ = 0;
    std::function<void()> after_frame_;
    double clock_rate_ = 1;
};

int WindowLoop::run(const WindowOptions& options) {
    // Set before video starts: SDL would otherwise hold the screen saver off from the start, while
    // here frame() switches it as the screen asks.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Fingers are read as fingers; without this each tap would also arrive as a mouse click.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // Makes Android's back button arrive as SDLK_AC_BACK, which key_down() handles, rather than
    // leave the app.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // SDL counts subsystem starts, so each return after this succeeds needs the matching
    // SDL_QuitSubSystem.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        platform_.log.line(std::string("window: cannot start video: ") + SDL_GetError());
        return 1;
    }
    const RendererChoice choice = choose_renderer(renderer_facts(options.renderer));
    const WindowTarget target = open_window_target(options.title.c_str(), options.width, options.height,
                                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI, choice.kind);
    if (!target.window) {
        platform_.log.line(std::string("window: cannot open: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    WindowPtr window(target.window);
    RendererPtr renderer(target.renderer);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer.get(), &info);
    const bool on_surface = draws_on_window_surface(renderer.get());
    // A mismatch between the kind chosen and the kind opened means the fallback was taken, and the
    // log line says so.
    const char* fell_back = choice.kind == RendererKind::Gpu && on_surface        ? "; no accelerated renderer opened"
                            : choice.kind == RendererKind::Software && !on_surface ? "; the window has no surface to draw on"
                                                                                   : "";
    platform_.log.line(std::string("window: renderer ") + (info.name ? info.name : "?") + " (" + choice.reason +
                       fell_back + ")");
    window_ = window.get();
    sdl_renderer_ = renderer.get();
    after_frame_ = options.after_frame;
    // wait_for_next_frame() divides by this, so zero or a negative rate becomes 1.
    clock_rate_ = options.clock_rate > 0 ? options.clock_rate : 1;
    SDL_StopTextInput();  // desktop SDL starts with text input on; it follows the focused field
    awake_ = !screen_.keeps_awake();  // forces the first sync below

    // Another kind of picture codec gives null here and runs without a screen source.
    auto* codec = dynamic_cast<SdlPictureCodec*>(&platform_.pictures);
    if (codec) {
        // Inside the frame the window still holds it; at any other time draw the tree afresh.
        codec->set_screen_source([this] {
            if (drawn_unpresented_) return renderer_.read_window();
            Scene* scene = scenes_.current();
            return renderer_.draw_offscreen(scene ? scene->root() : empty_root_, screen_,
                                            scene ? scene->focused_input() : nullptr);
        });
    }

    while (true) {
        const double frame_start = platform_.clock.now();
        frame();
        // Checked on both sides of the wait: a quit during the frame does not sleep first, and a
        // close during the wait draws no further frame.
        if (closed_ || platform_.system.quitting()) break;
        wait_for_next_frame(frame_start);
        if (closed_ || platform_.system.quitting()) break;
    }

    // The source captures this loop, which is gone soon after run() returns, so the codec must let
    // go of it here.
    if (codec) codec->set_screen_source({});
    SDL_StopTextInput();
    SDL_EnableScreenSaver();
    // The order matters: what the renderer made for this window goes first, then the SDL renderer,
    // then its window, and the video subsystem last, since each depends on the one after it.
    renderer_.release_window();
    renderer.reset();
    window.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return 0;
}

// One full turn: size and screen saver, network, scenes, drawing, presenting, then text input.
// urgent_ is cleared first, since this frame is the one a resize asked for.
void WindowLoop::frame() {
    urgent_ = false;
    sync_size();
    if (screen_.keeps_awake() != awake_) {
        awake_ = screen_.keeps_awake();
        awake_ ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
    }
    platform_.http.poll();
    scenes_.frame();
    if (scenes_.started() != scenes_started_) {
        scenes_started_ = scenes_.started();
        renderer_.scene_changed();
    }
    // Fetched after scenes_.frame(), so a scene put in place during that call is the one drawn.
    Scene* scene = scenes_.current();
    drawn_unpresented_ = renderer_.draw(sdl_renderer_, scene ? scene->root() : empty_root_, screen_,
                                        scene ? scene->focused_input() : nullptr);
    scenes_.end_frame();
    renderer_.present();
    if (drawn_unpresented_ && !presented_once_) {
        presented_once_ = true;
        // Start-up is measured up to this line.
        platform_.log.line("window: first frame");
    }
    renderer_.store_art();
    drawn_unpresented_ = false;
    // Runs after the scenes have stepped, so text input follows the focus as this frame left it.
    sync_text_input();
    if (after_frame_) after_frame_();
}

// True while frames must keep coming at full rate: a task waits on each frame, a scene change is
// pending, a request is running, the renderer wants another draw, or a drag is under way.
bool WindowLoop::busy() const {
    const Scene* scene = scenes_.current();
    if (scene && const_cast<Scene*>(scene)->scheduler().has_per_frame_waits()) return true;
    if (!scenes_.pending().empty() || platform_.http.busy() || renderer_.wants_redraw()) return true;
    return scene && scene->pointer_dragging();
}

// Say a frame starts at 10.000 and is done at 10.004, so earliest is about 10.017. If idle, the
// deadline is 10.504; a task due at 10.2 brings it to 10.2, and one due at 10.01 is held to
// 10.017. An event at 10.3 that changes something ends the wait at once, as earliest has passed.
void WindowLoop::wait_for_next_frame(double frame_start) {
    // Never more than 60 frames a second; while something moves, exactly that. Otherwise sleep
    // in the event queue until an event, the next timed wake-up of a task, or the end of a slice.
    const double earliest = frame_start + frame_seconds;
    const bool moving = busy();
    double deadline = earliest;
    if (!moving) {
        const double now = platform_.clock.now();
        deadline = now + idle_slice_seconds;
        if (Scene* scene = scenes_.current()) {
            const double wake = scene->scheduler().next_wake_time();
            // A negative wake time means no task is waiting on the clock.
            if (wake >= 0) deadline = std::min(deadline, wake);
        }
        deadline = std::max(deadline, earliest);
    }
    // What is queued is handled before the next frame, however late this one ran.
    bool woken = false;
    for (SDL_Event event; SDL_PollEvent(&event);)
        if (handle(event) && !moving) woken = true;
    // A close or a resize ends the wait at once, even before earliest.
    while (!closed_ && !urgent_) {
        const double now = platform_.clock.now();
        if (now >= deadline || (woken && now >= earliest)) break;
        const double until = woken ? earliest : deadline;
        // Clock seconds become real milliseconds: at rate 2 the wait is half as long. Rounding up,
        // 11.67 to 12, avoids waking just short of the moment and looping again.
        const int timeout_ms = std::max(1, static_cast<int>(std::ceil((until - now) * 1000 / clock_rate_)));
        SDL_Event event;
        // A timeout goes back to the top, where the clock, not SDL's timer, decides whether the
        // wait is over.
        if (!SDL_WaitEventTimeout(&event, timeout_ms)) continue;
        bool changed = handle(event);
        while (SDL_PollEvent(&event)) changed = handle(event) || changed;
        if (changed && !moving) woken = true;
    }
}

// Sizes are in pixels of the drawable. A zero size is ignored, so the screen keeps its last usable
// one.
void WindowLoop::sync_size() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_renderer_, &w, &h);
    if (w > 0 && h > 0 && (w != screen_.width() || h != screen_.height())) screen_.set_pixels(w, h);
}

// Calls SDL only when its state differs from the focus, so an open on-screen keyboard is not
// started again each frame.
void WindowLoop::sync_text_input() {
    Scene* scene = scenes_.current();
    Node* focused = scene ? scene->focused_input() : nullptr;
    if (focused && !SDL_IsTextInputActive()) {
        SDL_StartTextInput();
    } else if (!focused && SDL_IsTextInputActive()) {
        SDL_StopTextInput();
    }
}

Vec2 WindowLoop::canvas_point(float window_x, float window_y) const {
    // Events come in window points; on a high-density display the drawable has more pixels.
    int ww = 0, wh = 0;
    // With a window 800 points wide and a screen of 1600 pixels, sx is 2 and x = 100 becomes pixel
    // 200, which to_canvas() then maps. A zero window size falls back to a scale of 1.
    SDL_GetWindowSize(window_, &ww, &wh);
    const float sx = ww > 0 ? static_cast<float>(screen_.width()) / ww : 1;
    const float sy = wh > 0 ? static_cast<float>(screen_.height()) / wh : 1;
    return screen_.to_canvas(window_x * sx, window_y * sy);
}

bool WindowLoop::pointer_down(Vec2 point) {
    Scene* scene = scenes_.current();
    if (!scene) return false;
    scene->pointer_down(point);
    return true;
}

bool WindowLoop::pointer_move(Vec2 point) {
    Scene* scene = scenes_.current();
    return scene && scene->pointer_move(point);
}

bool WindowLoop::pointer_up(Vec2 point) {
    Scene* scene = scenes_.current();
    if (!scene) return false;
    scene->pointer_up(point);
    return true;
}

void WindowLoop::type(const std::string& text) {
    Scene* scene = scenes_.current();
    Node* focused = scene ? scene->focused_input() : nullptr;
    // type_text() is given the whole new text, so typed and pasted characters go at the end of
    // what is there.
    if (focused && focused->input) scene->type_text(*focused, focused->input->text + text);
}

// Returns whether the key may change the picture. Plain characters are not added here; they come
// as SDL_TEXTINPUT events.
bool WindowLoop::key_down(const SDL_KeyboardEvent& key) {
    Scene* scene = scenes_.current();
    if (!scene) return false;
    Node* focused = scene->focused_input();
    switch (key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            // A held key repeats; acting on the first press alone keeps one long press from going
            // back through several screens.
            if (!key.repeat) scene->press_back();
            return true;
        case SDLK_BACKSPACE:
            if (focused && focused->input) {
                std::string text = focused->input->text;
                erase_last_character(text);
                scene->type_text(*focused, text);
            }
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (!key.repeat) scene->press_enter();
            return true;
        case SDLK_v:
            if (focused && (key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
                char* pasted = SDL_GetClipboardText();
                std::string text = pasted ? pasted : "";
                // SDL allocated the clipboard text, so it is copied first and then freed with
                // SDL's own function.
                SDL_free(pasted);
                // Line breaks become spaces, so the pasted text stays on one line.
                std::replace(text.begin(), text.end(), '\n', ' ');
                type(text);
            }
            return true;
        default: return false;
    }
}

bool WindowLoop::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: closed_ = true; return true;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    // A new size or pixel density: the window's surface or canvas is made anew, empty.
                    sync_size();
                    renderer_.invalidate();
                    urgent_ = true;
                    return true;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                    // The window lost what it showed: draw it again even if the scene is unchanged.
                    renderer_.invalidate();
                    return true;
                case SDL_WINDOWEVENT_LEAVE:
                    // The mouse left: no hover look stays behind (a held button keeps its press).
                    if (Scene* scene = scenes_.current(); scene && !finger_) return scene->pointer_hover({1e9f, 1e9f});
                    return false;
                case SDL_WINDOWEVENT_CLOSE: closed_ = true; return true;
                default: return false;
            }
        case SDL_MOUSEBUTTONDOWN:
            // Mouse events that SDL makes from touches are dropped, as the finger events already
            // carry them.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return false;
            return pointer_down(canvas_point(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        case SDL_MOUSEMOTION:
            // With no button held this moves the hover look.
            if (event.motion.which == SDL_TOUCH_MOUSEID || finger_) return false;
            return pointer_move(canvas_point(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT || finger_) return false;
            return pointer_up(canvas_point(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        case SDL_MOUSEWHEEL: {
            Scene* scene = scenes_.current();
            if (!scene) return false;
            const Vec2 point = canvas_point(static_cast<float>(event.wheel.mouseX), static_cast<float>(event.wheel.mouseY));
            Node* scroll = scene->scroll_at(point);
            if (!scroll) return false;
            // A flipped wheel reports the opposite sign, which is undone here. One step up gives
            // 1, so the offset changes by -48.
            const float steps = event.wheel.preciseY * (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
            // The wheel turned up shows what lies above: a smaller offset.
            Scene::scroll_by(*scroll, -steps * wheel_step_units);
            return true;
        }
        case SDL_FINGERDOWN: {
            if (finger_) return false;
            finger_ = event.tfinger.fingerId;
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            // Finger positions run from 0 to 1 across the window: 0.5 in a window 800 wide is
            // point 400, which canvas_point() scales like a mouse position.
            return pointer_down(canvas_point(event.tfinger.x * ww, event.tfinger.y * wh));
        }
        case SDL_FINGERMOTION: {
            if (!finger_ || *finger_ != event.tfinger.fingerId) return false;
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            return pointer_move(canvas_point(event.tfinger.x * ww, event.tfinger.y * wh));
        }
        case SDL_FINGERUP: {
            if (!finger_ || *finger_ != event.tfinger.fingerId) return false;
            finger_.reset();
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            return pointer_up(canvas_point(event.tfinger.x * ww, event.tfinger.y * wh));
        }
        case SDL_KEYDOWN: return key_down(event.key);
        case SDL_TEXTINPUT: type(event.text.text); return true;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // The textures are gone with the device; make them again.
            renderer_.release_window();
            renderer_.invalidate();
            return true;
        default: return false;
    }
}

}  // namespace

// Blocks until the window closes. The four objects are held by reference and must outlive the
// call.
int run_window(Platform& platform, SceneManager& scenes, Screen& screen, Renderer& renderer,
               const WindowOptions& options) {
    return WindowLoop(platform, scenes, screen, renderer).run(options);
}

}  // namespace valcor::sdl
