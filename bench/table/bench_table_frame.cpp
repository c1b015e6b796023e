// Frame times of the table against the computer in a busy game: a 14-card hand against seven, rows,
// deck and pile, at phone and desktop sizes. Each frame is the controller's update with its tasks
// and the layout, then the offscreen draw (which includes reading the pixels back).
//
//   bench_table_frame [frames]
//   xvfb-run -a -s "-screen 0 2400x2400x24" bench_table_frame [frames] --window [--shots DIR]
//       also draws every frame into a window of the same size and presents it ("window mean":
//       draw and present), beside the offscreen draw; with --shots, writes the offscreen and the
//       window frame of the still table and of one frame with cards in flight to DIR; the window
//       takes the renderer the game's window would (VALCOR_RENDERER=software|gpu forces one)
//
// "still" frames wait on the user's turn with a card selected; "moving" frames run the user's
// throw, the draw, and the computer's answer with its flights, until the user's turn comes back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>

#include <fstream>
#include <memory>

#include "app/headless_app.h"
#include "platform/sdl/window_renderer.h"

using namespace valcor;

namespace {

using Steady = std::chrono::steady_clock;

std::string card_list(const std::vector<int>& ids) {
    std::string text;
    for (int id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// Card ids run 2 to Ace in each suit of 13; the pile is topped by a 7.
std::string busy_game() {
    std::vector<int> rest(52);
    std::iota(rest.begin(), rest.end(), 0);
    const std::vector<int> pile{1, 15, 3, 18};
    std::erase_if(rest, [&](int id) { return std::find(pile.begin(), pile.end(), id) != pile.end(); });
    const auto take = [&](std::size_t count) {
        std::vector<int> taken(rest.begin(), rest.begin() + static_cast<long>(count));
        rest.erase(rest.begin(), rest.begin() + static_cast<long>(count));
        return taken;
    };
    const auto deck = take(8), pfd = take(3), pfu = take(3), ofd = take(3), ofu = take(3), hand = take(14),
               opp = take(7);
    std::ostringstream out;
    out << "<opponent>Talbin</opponent>\n<state>4</state>\n<deck>" << card_list(deck) << "</deck>\n<pile>"
        << card_list(pile) << "</pile>\n<playerfacedowncards>" << card_list(pfd)
        << "</playerfacedowncards>\n<playerfaceupcards>" << card_list(pfu)
        << "</playerfaceupcards>\n<computer1facedowncards>" << card_list(ofd)
        << "</computer1facedowncards>\n<computer1faceupcards>" << card_list(ofu)
        << "</computer1faceupcards>\n<playerhand>" << card_list(hand) << "</playerhand>\n<computer1hand>"
        << card_list(opp) << "</computer1hand>\n<cleared>" << card_list(rest) << "</cleared>\n";
    return out.str();
}

struct FrameTimes {
    std::vector<double> update_ms, draw_ms, window_ms;
};

// A window beside the offscreen frames, drawn by a renderer of its own.
struct Window {
    Window(int width, int height, sdl::RendererKind kind) {
        const sdl::WindowTarget opened = sdl::open_window_target("bench_table_frame", width, height, SDL_WINDOW_ALLOW_HIGHDPI, kind);
        window = opened.window;
        target = opened.renderer;
    }
    ~Window() {
        renderer.release_window();
        if (target) SDL_DestroyRenderer(target);
        if (window) SDL_DestroyWindow(window);
    }
    SDL_Window* window = nullptr;
    SDL_Renderer* target = nullptr;
    sdl::Renderer renderer;
};

void run(HeadlessApp& app, const std::string& command) {
    std::ostringstream out;
    std::string error;
    if (!app.driver.run(command, out, error)) {
        std::fprintf(stderr, "bench_table_frame: %s: %s\n", command.c_str(), error.c_str());
        std::exit(1);
    }
}

void write_png(HeadlessApp& app, const PicturePtr& frame, const std::string& path) {
    if (frame) std::ofstream(path, std::ios::binary) << app.pictures.encode_png(*frame);
}

// One frame; with `shots`, also writes it as drawn offscreen and in the window, when the window drew
// it with every picture at its size, and says whether the window drawn over its frame before looks
// as drawn whole. Returns
// whether it shot.
bool frame(HeadlessApp& app, FrameTimes& times, Window* window, const std::string& shots = {}) {
    const auto start = Steady::now();
    app.driver.step_frames(1);
    const auto updated = Steady::now();
    Scene* scene = app.scenes.current();
    const PicturePtr offscreen = app.renderer.draw_offscreen(scene->root(), app.screen, scene->focused_input());
    const auto drawn = Steady::now();
    times.update_ms.push_back(std::chrono::duration<double, std::milli>(updated - start).count());
    times.draw_ms.push_back(std::chrono::duration<double, std::milli>(drawn - updated).count());
    if (!window) {
        write_png(app, shots.empty() ? nullptr : offscreen, shots + "_offscreen.png");
        return !shots.empty();
    }
    for (SDL_Event event; SDL_PollEvent(&event);) {}
    const bool drew = window->renderer.draw(window->target, scene->root(), app.screen, scene->focused_input());
    // A frame that stood in a moving picture at a size already made would be exact when drawn again.
    const bool shoot = drew && !shots.empty() && !window->renderer.wants_redraw();
    if (shoot) {
        const PicturePtr shown = window->renderer.read_window();
        write_png(app, offscreen, shots + "_offscreen.png");
        write_png(app, shown, shots + "_window.png");
        window->renderer.invalidate();
        window->renderer.draw(window->target, scene->root(), app.screen, scene->focused_input());
        const PicturePtr whole = window->renderer.read_window();
        std::size_t differing = 0;
        for (std::size_t i = 0; shown && whole && i < shown->rgba().size(); ++i) differing += shown->rgba()[i] != whole->rgba()[i];
        std::printf("  %s: the window's frame differs from its whole redraw in %zu bytes\n", shots.c_str(), differing);
    }
    window->renderer.present();
    times.window_ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - drawn).count());
    return shoot;
}

double mean(const std::vector<double>& v) { return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / v.size(); }
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void print(const char* size, const char* kind, const FrameTimes& t) {
    std::printf("%-10s %-7s %6zu %12.3f %12.3f %12.2f %12.2f %12.2f", size, kind, t.update_ms.size(),
                mean(t.update_ms), worst(t.update_ms), mean(t.draw_ms), median(t.draw_ms), worst(t.draw_ms));
    if (!t.window_ms.empty()) std::printf(" %12.2f %12.2f", mean(t.window_ms), median(t.window_ms));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    int still_frames = 60;
    bool with_window = false;
    std::string shots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--window") {
            with_window = true;
        } else if (arg == "--shots" && i + 1 < argc) {
            shots = argv[++i];
        } else {
            still_frames = std::max(1, std::atoi(argv[i]));
        }
    }
    if (with_window && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "bench_table_frame: no video: %s\n", SDL_GetError());
        return 1;
    }
    const sdl::RendererChoice choice = sdl::choose_renderer(sdl::renderer_facts());
    std::printf("busy table against the computer, per frame (ms)\n");
    if (with_window) std::printf("window renderer: %s (%s)\n", sdl::renderer_kind_name(choice.kind), choice.reason.c_str());
    std::printf("%-10s %-7s %6s %12s %12s %12s %12s %12s%s\n", "size", "frames", "count", "update mean", "update max",
                "draw mean", "draw median", "draw max", with_window ? "  window mean window median" : "");
    for (const char* size : {"360x640", "450x800", "1080x2400", "1920x1080"}) {
        int width = 0, height = 0;
        std::sscanf(size, "%dx%d", &width, &height);
        const std::filesystem::path data = std::filesystem::temp_directory_path() /
                                           ("valcor-bench-table-" + std::to_string(::getpid()) + "-" + size);
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        AppOptions options;
        options.width = width;
        options.height = height;
        options.seed = 7;
        {
            HeadlessApp app(options, data.string(), "http://127.0.0.1:9");
            app.log.set_quiet(true);
            run(app, "setting current_game text \"" + [] {
                std::string escaped;
                for (char c : busy_game()) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
                return escaped;
            }() + "\"");
            run(app, "scene Table");
            run(app, "wait 0.5");
            run(app, "tap card 24");
            run(app, "wait 0.2");
            std::unique_ptr<Window> window = with_window ? std::make_unique<Window>(width, height, choice.kind) : nullptr;
            if (window && !window->target) {
                std::fprintf(stderr, "bench_table_frame: no window: %s\n", SDL_GetError());
                return 1;
            }
            // The first frames rasterise the pictures at this size; the figures are of the frames after.
            FrameTimes warm_up;
            for (int i = 0; i < 5; ++i) frame(app, warm_up, window.get());
            FrameTimes still;
            for (int i = 0; i < still_frames; ++i) frame(app, still, window.get());
            print(size, "still", still);
            if (!shots.empty()) {
                FrameTimes shot;
                window ? window->renderer.invalidate() : void();
                frame(app, shot, window.get(), shots + "/table_still_" + size);
            }

            run(app, "press Discard_Click");
            FrameTimes moving;
            // The throw, the draw and the computer's whole answer: about six seconds of play.
            bool shot = shots.empty();
            for (int i = 0; i < 360; ++i)
                if (frame(app, moving, window.get(), shot || i < 40 ? "" : shots + "/table_flight_" + size)) shot = true;
            print(size, "moving", moving);
        }
        std::filesystem::remove_all(data);
    }
    return 0;
}
