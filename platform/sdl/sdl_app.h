#pragma once
// The SDL2 backend: window loop, scene renderer (window and offscreen), pictures, audio, system.
// Only the app's main() and the headless driver include this; game code sees the platform/ interfaces.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/node.h"
#include "platform/pictures.h"
#include "platform/platform.h"
#include "platform/scene_manager.h"
#include "platform/screen.h"
#include "platform/system.h"

struct SDL_Renderer;

namespace valcor::sdl {

class ArtCache;
class DrawContext;
class SdlPictureCodec;

// Draws a scene tree. The same drawing code serves a window's SDL_Renderer and an offscreen
// software renderer on an RGBA surface, which needs no window or video device.
class Renderer {
public:
    // Offscreen frames are handed to `codec` (when given) as what read_screen returns.
    explicit Renderer(SdlPictureCodec* codec = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The tree drawn at screen.width() x screen.height() pixels, as RGBA pixels. `focused` is the
    // input field that shows a caret.
    PicturePtr draw_offscreen(const Node& root, const Screen& screen, const Node* focused = nullptr);

    // Draws into a window's renderer without presenting it (the loop presents after the end of
    // the frame, so read_window() still sees the frame). A frame that would look exactly like the
    // one last drawn is skipped, unless invalidate() was called; returns whether it drew.
    bool draw(SDL_Renderer* target, const Node& root, const Screen& screen, const Node* focused = nullptr);
    // Presents what draw() drew; does nothing after a skipped frame.
    void present();
    // Writes the art that window frames rasterised to the cache on disk: the window loop calls it
    // once a frame has shown, so that no frame waits for the disk. Offscreen frames write their own.
    void store_art();
    // The next draw() draws even if nothing changed (the window was exposed, say), and the next
    // frame of either target is drawn whole.
    void invalidate();
    // A digest of everything that decides how the tree looks on this screen.
    static std::uint64_t fingerprint(const Node& root, const Screen& screen, const Node* focused);
    // The frame last drawn by draw(), read back from the window; nullptr before any.
    PicturePtr read_window();
    // Forgets the window renderer's textures (call before destroying that SDL_Renderer).
    void release_window();

    // A new scene is shown: what only the scenes before used is let go once it has drawn.
    void scene_changed();

    // True when the last window frame stood in a picture at a nearby size because of the per-frame
    // rasterising budget; the loop then draws another frame soon.
    bool wants_redraw() const;
    // Bytes of pictures and texts the window's and the offscreen targets keep.
    std::size_t cached_bytes() const;

private:
    std::unique_ptr<DrawContext> window_;
    std::unique_ptr<DrawContext> offscreen_;
    SdlPictureCodec* codec_;
    // Rasterised art kept between runs, beside the codec's temporary files.
    std::unique_ptr<ArtCache> art_;
    std::uint64_t last_fingerprint_ = 0;
    bool drew_ = false;
};

// Decoding (SVG via SDL_image at the exact size, PNG, JPEG), scaling and encoding of pictures.
class SdlPictureCodec final : public PictureCodec {
public:
    // Temporary files go to `temp_dir`; empty means $XDG_CACHE_HOME/valcor, else /tmp/valcor-cache-<uid>.
    explicit SdlPictureCodec(std::string temp_dir = {});

    PicturePtr render(const Picture& picture, int width, int height) override;
    std::optional<std::pair<int, int>> natural_size(const Picture& picture) override;
    std::string encode_png(const Picture& pixels) override;
    std::string encode_jpeg(const Picture& pixels, int quality) override;
    std::string write_temp_file(const std::string& name, const std::string& bytes) override;
    PicturePtr read_screen() override;

    // What read_screen returns: a fixed frame (the Renderer's offscreen draws set it), or a source
    // asked on demand (the window loop points it at the window; a driver may render offscreen).
    // A source takes precedence; an empty function removes it.
    void set_screen(PicturePtr frame) { screen_ = std::move(frame); }
    void set_screen_source(std::function<PicturePtr()> source) { screen_source_ = std::move(source); }
    const std::string& temp_dir() const { return temp_dir_; }

private:
    std::string temp_dir_;
    PicturePtr screen_;
    std::function<PicturePtr()> screen_source_;
};

// Short synthesized clips through SDL_mixer, the device opened when first needed; silent (after
// one log line) when no device opens.
class SdlAudio final : public Audio {
public:
    explicit SdlAudio(Log& log);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void play(const std::string& clip) override;
    bool has_device() const;

private:
    struct Device;
    Device& device() const;
    std::unique_ptr<Device> device_;
    Log& log_;
};

class SdlSystem final : public System {
public:
    void open_url(const std::string& url) override;
    void quit() override { quitting_ = true; }
    bool quitting() const override { return quitting_; }
    bool set_clipboard(const std::string& text) override;

private:
    bool quitting_ = false;
};

struct WindowOptions {
    int width = 450, height = 800;
    std::string title = "Valcor";
    // Called after every frame; benchmarks drive the scenes from it.
    std::function<void()> after_frame;
    // Seconds of platform.clock per second of wall time: the event queue waits in wall time, so a
    // benchmark's faster clock must not make the loop sleep as long as in play.
    double clock_rate = 1;
    // software, gpu or auto (also VALCOR_RENDERER); empty: auto. See window_renderer.h.
    std::string renderer;
};

// Opens a resizable window and runs the scenes until platform.system.quitting() or the window is
// closed; returns the process exit code (0, or 1 when no window could be opened).
//
// Each frame: platform.http.poll(); scenes.frame(); draw; scenes.end_frame(); present.
// Input: left clicks and finger taps tap the current scene; Escape and AC_BACK press back; typed
// text goes to the focused input (Backspace deletes a character, Return ends the editing); the
// wheel and vertical drags scroll the scroll part under the pointer; sliders follow drags.
// Renderer: chosen by choose_renderer (window_renderer.h), logged with the reason.
// Pacing: 60 frames per second while anything moves (per-frame waits, a pending scene load,
// HTTP in flight, a frame that needs refining, a drag); otherwise the loop sleeps in the event
// queue until the scheduler's next timed wake-up or an event, in slices of at most 500 ms.
// When platform.pictures is an SdlPictureCodec, its read_screen reads the window back.
int run_window(Platform& platform, SceneManager& scenes, Screen& screen, Renderer& renderer,
               const WindowOptions& options = {});

}  // namespace valcor::sdl
