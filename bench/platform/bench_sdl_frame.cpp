// Figures for the SDL backend:
//   bench_sdl_frame                 offscreen frame times of a busy table at phone and full-HD sizes
//   bench_sdl_frame --shot F.png    writes one frame of the busy table
//   xvfb-run -a -s "-screen 0 1920x2000x24" bench_sdl_frame --window
//                                   the busy table with three cards in flight, and with every card
//                                   moving, in a window at 1080x1920 and 1920x1080, beside the
//                                   offscreen frame at the same size; with the software renderer
//                                   and with the GPU one, each beside its own clear-only frame
//   xvfb-run -a bench_sdl_frame --idle 10
//                                   runs the window loop on a still scene and prints the CPU time used
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/scene_manager.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/window_renderer.h"
#include "platform/widgets.h"

using namespace valcor;

namespace {

// A table in play: 52 cards in hands, rows, deck and pile, panels with texts, and controls.
void build_table(Node& root) {
    // One back picture is shared by all face-down cards, and it also stands in for a face that
    // cannot be loaded.
    const PicturePtr back = asset_picture("cards/back.svg");
    // Maps an id to one of thirteen files, card_2 to card_14: id 20 gives 2 + 7, so card_9. Ids 13
    // apart share a picture.
    auto face = [](int id) { return asset_picture("cards/card_" + std::to_string(2 + id % 13) + ".svg"); };
    auto card = [&](Node& parent, const std::string& name, PicturePtr picture, Vec2 at) {
        Node& node = make_image(parent, name, picture ? picture : back, at, {80, 112});
        node.corner_radius = 6;
        return &node;
    };
    // Cards hang from this node and the controls from root, so moving the children of Table leaves
    // panels, labels and buttons in place.
    Node& table = make_node(root, "Table", {0, 0}, root.size);
    // Cards are 80 wide and 35 apart, so each one overlaps its neighbour and the renderer has
    // hidden parts to deal with.
    for (int i = 0; i < 12; ++i) card(table, "Hand" + std::to_string(i), face(i), {-190.0f + i * 35, -290});
    for (int i = 0; i < 12; ++i) card(table, "Opp" + std::to_string(i), back, {-190.0f + i * 35, 290});
    for (int i = 0; i < 3; ++i) {
        // Each face-up card is added after its face-down one and shifted by 4 and 6 units, so an
        // edge of the lower card still shows.
        card(table, "FD" + std::to_string(i), back, {-100.0f + i * 100, -150});
        card(table, "FU" + std::to_string(i), face(20 + i), {-96.0f + i * 100, -156});
        card(table, "OFD" + std::to_string(i), back, {-100.0f + i * 100, 150});
        card(table, "OFU" + std::to_string(i), face(30 + i), {-96.0f + i * 100, 156});
    }
    // Each card sits 0.6 further along both axes, so the twelfth is at -113.4, 6.6 and the deck
    // looks like a stack.
    for (int i = 0; i < 12; ++i) card(table, "Deck" + std::to_string(i), back, {-120.0f + i * 0.6f, i * 0.6f});
    // The two remainders repeat together after 12 cards, so no two cards of the pile share a
    // position.
    for (int i = 0; i < 12; ++i) card(table, "Pile" + std::to_string(i), face(40 + i), {60.0f + (i % 3) * 4, (i % 4) * 3.0f});
    Node* lifted = table.find("Hand3");
    lifted->outline = true;
    make_panel(root, "Status", {0, 370}, {430, 44}).text = TextPart{"Your turn... throw a card", 22};
    make_label(root, "PlayerName", "Talbin", {-150, -375}, {140, 30}, 20, theme::text, Align::Left);
    make_label(root, "Counts", "Hand 12  Deck 12\nPile 12", {140, -375}, {160, 50}, 16, theme::text_dim, Align::Right);
    make_button(root, "discardButton", "Discard", "Discard_Click", "", {120, -60}, {140, 50});
    make_toggle(root, "Sound", true, "", {-170, 220});
    make_slider(root, "Speed", 0.4f, 0, 1, "", {60, 220}, {200, 36});
    make_input(root, "Code", "Game code", "", {0, 60}, {240, 50});
}

// The floating-point duration keeps fractions of a millisecond, which many of these frames need.
double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Every card on the table moves every frame (the whole table changes); sizes do not.
void move_cards(Node& root, int frame) {
    // Works from the current position, so calls add up: x swings by 1.5 and is back after two
    // frames, while y gains 0.5 each time, 20 units over 40 frames.
    for (const auto& child : root.find("Table")->children()) {
        const Vec3 p = child->local_position();
        child->set_local_position(p.x + (frame % 2 ? 1.5f : -1.5f), p.y + 0.5f);
    }
}

// Cards in flight, as in a deal or a throw: three cards cross the table, over the others, while the
// rest of the table stands still.
void fly_cards(Node& root, int frame) {
    // Positions follow from the frame number alone, whatever the earlier calls did. Both nodes
    // must exist, so build_table has to come first.
    Node& table = *root.find("Table");
    for (int i = 0; i < 3; ++i) {
        Node* card = table.find("Deck" + std::to_string(11 - i));
        // Each card starts 7 frames ahead of the one before and wraps after 40. At frame 0 the
        // second card has t = 0.175 and stands at -74.5, -136.
        const float t = static_cast<float>((frame + 7 * i) % 40) / 40;
        card->set_local_position(-120.0f + t * 260, -250.0f + t * 480 + 30 * i);
    }
}

using Change = void (*)(Node&, int);

// Milliseconds per frame over `frames` frames, each after `change`; `whole` draws every frame whole,
// as a renderer that keeps nothing between frames would.
double offscreen_ms(sdl::Renderer& renderer, Node& root, const Screen& screen, Change change, int frames, bool whole) {
    // The clock covers the change as well as the drawing. A null change leaves the tree untouched,
    // which gives the steady figure.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        if (change) change(root, i);
        // Dropping what the renderer kept, before each draw, is what makes the frame a whole one.
        if (whole) renderer.invalidate();
        renderer.draw_offscreen(root, screen);
    }
    return milliseconds_since(start) / frames;
}

// For each size one tree and one renderer serve all the figures in turn, so the order matters: the
// first draw is cold, and the later ones profit from what it prepared.
void frame_times() {
    std::printf("offscreen frame of a busy table (60 nodes with SVG cards, texts, controls), ms per frame;\n");
    std::printf("each beside the same frame drawn whole (the reference: nothing kept from the frame before)\n");
    std::printf("%-10s %9s %9s %9s %11s %11s %11s %11s\n", "size", "first", "steady", "(whole)", "in flight", "(whole)",
                "all moving", "(whole)");
    for (const auto& [w, h] : {std::pair{450, 800}, std::pair{1080, 1920}}) {
        Screen screen;
        // The canvas size follows from the pixel size, so the pixels are set before the root takes
        // its size and the table is laid out.
        screen.set_pixels(w, h);
        Node root;
        root.size = screen.canvas_size();
        build_table(root);
        sdl::Renderer renderer;
        // The clock starts once the tree is built, so the first figure is the draw alone and not
        // the making of the nodes.
        auto start = std::chrono::steady_clock::now();
        renderer.draw_offscreen(root, screen);
        const double first = milliseconds_since(start);
        constexpr int frames = 40;
        const double steady = offscreen_ms(renderer, root, screen, nullptr, frames, false);
        const double steady_whole = offscreen_ms(renderer, root, screen, nullptr, frames, true);
        // The flying cards are left where their last frame put them, and the figures after this
        // one start from there.
        const double flying = offscreen_ms(renderer, root, screen, fly_cards, frames, false);
        const double flying_whole = offscreen_ms(renderer, root, screen, fly_cards, frames, true);
        const double moving = offscreen_ms(renderer, root, screen, move_cards, frames, false);
        const double moving_whole = offscreen_ms(renderer, root, screen, move_cards, frames, true);
        std::printf("%4dx%-5d %9.2f %9.2f %9.2f %11.2f %11.2f %11.2f %11.2f\n", w, h, first, steady, steady_whole, flying,
                    flying_whole, moving, moving_whole);
    }
    std::printf("(each offscreen frame includes reading the RGBA pixels back; a frame not kept by its reader\n"
                " is reused, so only what changed is converted)\n");
}

// Milliseconds per frame of the table offscreen, after a first frame that rasterises.
double offscreen_ms(int w, int h, Change change, int frames) {
    // Builds a table and renderer of its own, so the window's scene and its cached drawing are
    // neither used nor disturbed.
    Screen screen;
    screen.set_pixels(w, h);
    Node root;
    root.size = screen.canvas_size();
    build_table(root);
    sdl::Renderer renderer;
    renderer.draw_offscreen(root, screen);
    return offscreen_ms(renderer, root, screen, change, frames, false);
}

// Opens a window for each pair of size and renderer, times a bare clear in it, then both kinds of
// movement on a fresh table. Returns 1 as soon as video or a window is not to be had.
int window_frames() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    // The choice is just printed here; both kinds are measured whatever it says.
    const sdl::RendererChoice choice = sdl::choose_renderer(sdl::renderer_facts());
    std::printf("busy table: window (draw and present) beside offscreen, ms per frame, with each renderer\n");
    std::printf("(the game's window would take %s: %s)\n", sdl::renderer_kind_name(choice.kind), choice.reason.c_str());
    std::printf("%-10s %-10s %-11s %10s %10s %10s\n", "size", "renderer", "frames", "window", "drawing", "offscreen");
    // 120 frames are three full crossings of the flying cards, which repeat every 40, so no part
    // of the flight weighs more than another.
    constexpr int frames = 120;
    for (const auto& [w, h] : {std::pair{1080, 1920}, std::pair{1920, 1080}}) {
        for (const sdl::RendererKind kind : {sdl::RendererKind::Software, sdl::RendererKind::Gpu}) {
            const sdl::WindowTarget opened =
                sdl::open_window_target("bench", w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI, kind);
            if (!opened.window) {
                std::fprintf(stderr, "no %s window: %s\n", sdl::renderer_kind_name(kind), SDL_GetError());
                return 1;
            }
            SDL_Renderer* target = opened.renderer;
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(target, &info);
            const char* name = info.name ? info.name : "?";
            int pw = 0, ph = 0;
            // The output can differ from the size asked for, on a high-density display for one.
            // The scene and the offscreen figure both use the real pixels, so they stay
            // comparable.
            SDL_GetRendererOutputSize(target, &pw, &ph);
            {
                // The reference: a frame that only clears the window and shows all of it.
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < frames; ++i) {
                    // Events are drained and dropped in every frame, so the queue does not grow
                    // while no regular window loop is running. The timed loop below does the same,
                    // which keeps the two figures alike.
                    for (SDL_Event event; SDL_PollEvent(&event);) {}
                    SDL_SetRenderDrawColor(target, 20, 90, 50, 255);
                    SDL_RenderClear(target);
                    SDL_RenderPresent(target);
                }
                std::printf("%4dx%-5d %-10s %-11s %10.2f\n", pw, ph, name, "clear only", milliseconds_since(start) / frames);
            }
            for (const auto& [what, change] : {std::pair{"in flight", Change{fly_cards}}, std::pair{"all moving", Change{move_cards}}}) {
                Screen screen;
                screen.set_pixels(pw, ph);
                Node root;
                root.size = screen.canvas_size();
                build_table(root);
                double drawing = 0;
                sdl::Renderer renderer;
                // Three untimed frames take the cost of first drawing the pictures and texts out
                // of the average.
                for (int i = 0; i < 3; ++i) {
                    renderer.draw(target, root, screen);
                    renderer.present();
                }
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < frames; ++i) {
                    for (SDL_Event event; SDL_PollEvent(&event);) {}
                    change(root, i);
                    // The inner clock covers the draw alone, while the outer one also takes in
                    // events, the change and present. The gap between the two columns is therefore
                    // mostly the cost of showing the frame.
                    const auto before = std::chrono::steady_clock::now();
                    renderer.draw(target, root, screen);
                    drawing += milliseconds_since(before);
                    renderer.present();
                }
                // Taken before the printing below, whose arguments run a whole offscreen
                // measurement that must not count here.
                const double total = milliseconds_since(start) / frames;
                std::printf("%4dx%-5d %-10s %-11s %10.2f %10.2f %10.2f\n", pw, ph, name, what, total, drawing / frames,
                            offscreen_ms(pw, ph, change, 40));
                // The renderer lets go of the window while the target still exists; the target is
                // destroyed after both movements are done.
                renderer.release_window();
            }
            // The SDL renderer belongs to the window, so it goes first.
            SDL_DestroyRenderer(target);
            SDL_DestroyWindow(opened.window);
        }
    }
    std::printf("(window: draw and present of one frame; drawing: the draw alone; clear only: a frame that\n"
                " clears the whole window and shows it, the least a whole frame costs; software draws into the\n"
                " window's surface and shows only the rectangles that changed, gpu into a canvas texture copied\n"
                " to the window)\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return 0;
}

// Draws one frame at the screen's default size, with no window and no video start-up.
int shot(const std::string& path) {
    Screen screen;
    Node root;
    root.size = screen.canvas_size();
    build_table(root);
    sdl::Renderer renderer;
    sdl::SdlPictureCodec codec;
    const PicturePtr frame = renderer.draw_offscreen(root, screen, root.find_path("Code"));
    // A missing frame becomes an empty text, which travels on as the sign of failure: the output
    // file is still created, but empty, and the exit code is 1.
    const std::string png = frame ? codec.encode_png(*frame) : std::string();
    std::ofstream(path, std::ios::binary) << png;
    return png.empty() ? 1 : 0;
}

// Adds user and system time of the whole process, all threads included. With 1.6 s and 0.7 s it
// gives 1 + 0 + 1,300,000 / 1e6 = 2.3. Callers use the difference of two readings.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads find nothing and writes are dropped, so a measuring run neither depends on stored settings
// nor leaves any behind.
class NullStore final : public SettingsStore {
public:
    int get_int(const std::string&) const override { return 0; }
    std::string get_text(const std::string&) const override { return {}; }
    void set_int(const std::string&, int) override {}
    void set_text(const std::string&, const std::string&) override {}
    bool has(const std::string&) const override { return false; }
    void remove(const std::string&) override {}
    void flush() override {}
};

// Answers at once with an empty result and is never busy, so no network work mixes into the CPU
// figure.
class NullHttp final : public HttpClient {
public:
    HttpCallPtr get(const std::string&) override { return std::make_shared<HttpCall>(HttpCall{true, {}}); }
    HttpCallPtr post_multipart(const std::string&, const std::vector<FormPart>&) override { return get(""); }
    void poll() override {}
    bool busy() const override { return false; }
};

// Quits after a while, by a timed wait as any game task would wait.
class QuitLater final : public Controller {
public:
    QuitLater(Scene& scene, double seconds) : Controller(scene), seconds_(seconds) {}
    // The wait runs as a task beside the frames, so start returns at once and the loop goes on
    // until the time is up.
    void start() override { start_task(quit_later()); }
    void update() override {
        // The first frames open the window and rasterise every picture; the idle cost is after them.
        if (++frames == 3) settled_cpu = cpu_seconds(), settled_at = platform().clock.now();
    }
    // Counted by update and read by idle after the loop has ended, which is why these fields are
    // public.
    int frames = 0;
    // CPU and clock readings taken together at the third frame; both stay 0 if the loop ends
    // before it.
    double settled_cpu = 0, settled_at = 0;

private:
    // Suspends for the given time and then asks the system to quit, which lets run_window return.
    Task quit_later() {
        co_await wait(seconds_);
        platform().system.quit();
    }
    double seconds_;
};

// Sets up a platform with no stored settings and no network, runs the real window loop on a table
// that does not change, and reports the CPU time as a share of wall time.
int idle(double seconds) {
    Log log("/dev/null", false);  // to stderr only
    NullStore store;
    RecordingAudio audio;
    sdl::SdlPictureCodec pictures;
    Screen screen;
    NullHttp http;
    sdl::SdlSystem system;
    RealClock clock;
    Platform platform{log, store, audio, pictures, screen, http, system, clock, "", std::nullopt};
    SceneManager scenes(platform);
    // Filled in when the scene is built, through the callback below. The scene manager owns the
    // controller, so this pointer is good while scenes lives and the scene stays loaded.
    QuitLater* controller = nullptr;
    scenes.register_scene("Still", [&](Scene& scene) {
        build_table(scene.root());
        controller = &scene.add_controller<QuitLater>(seconds);
    });
    scenes.load("Still");
    // Puts the scene in place before the first CPU reading, so building the table is not charged
    // to the loop.
    scenes.apply_pending();
    sdl::Renderer renderer(&pictures);
    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    // Blocks until the controller's quit or until the window is closed by hand; its status becomes
    // the exit code.
    const int status = sdl::run_window(platform, scenes, screen, renderer);
    const double wall = milliseconds_since(start) / 1000;
    const double cpu = cpu_seconds() - cpu_before;
    std::printf("window loop on a still table: %.2f s wall, %.3f s CPU (%.2f%%), %d frames\n", wall, cpu,
                100 * cpu / wall, controller ? controller->frames : 0);
    // The readings are taken at frame 3, so at least one more frame is required before a settled
    // share is printed.
    if (controller && controller->frames > 3) {
        // Uses the same clock the controller read through the platform, as times from two
        // different clocks could not be subtracted.
        const double idle_wall = clock.now() - controller->settled_at;
        const double idle_cpu = cpu_seconds() - controller->settled_cpu;
        std::printf("after the first 3 frames: %.2f s wall, %.3f s CPU (%.2f%%)\n", idle_wall, idle_cpu,
                    100 * idle_cpu / idle_wall);
    }
    return status;
}

}  // namespace

// The first argument picks the mode. Anything not matched, including --shot without a path, falls
// through to the offscreen figures.
int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--shot") == 0) return shot(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "--window") == 0) return window_frames();
    // Without a number the idle run lasts 10 seconds.
    if (argc >= 2 && std::strcmp(argv[1], "--idle") == 0) return idle(argc >= 3 ? std::atof(argv[2]) : 10);
    frame_times();
    return 0;
}
