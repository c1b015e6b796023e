// Figures for the game's window, each printed beside a bare SDL2 window with the same renderer
// (bench_bare_window, beside this program). Run under Xvfb:
//
//   xvfb-run -a build/bench_window memory [rounds]
//       resident memory after start, after one whole game, after visiting every screen, and
//       after each round of a soak (every screen and a game per round; 20 rounds by default)
//   xvfb-run -a build/bench_window startup build/valcor [runs]
//       process start to the first drawn menu (the window's "window: first frame" log line),
//       with an empty art cache and then with the cache left by the runs before (the GL driver's
//       shader cache warm in both); with the software renderer and with the GPU one, each forced
//       by VALCOR_RENDERER and each beside a bare window with the same renderer
//   Memory is measured with the renderer the window chooses; set VALCOR_RENDERER to force one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/window_app.h"
#include "core/persona_roster.h"
#include "single/main_game.h"
#include "tests/single/bot.h"

using namespace valcor;
namespace fs = std::filesystem;

namespace {

using Steady = std::chrono::steady_clock;

double ms_between(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double rss_mib(const std::string& status_path) {
    std::ifstream in(status_path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Resident memory split as the kernel counts it: anonymous (heap, thread stacks, mapped
// allocations), files (libraries and other mapped files) and shared memory (X surfaces), in MiB.
struct Split {
    double anon = 0, files = 0, shared = 0;
};

Split split_of(const std::string& proc_dir) {
    Split split;
    std::ifstream in(proc_dir + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("RssAnon:", 0) == 0) split.anon = std::atof(line.c_str() + 8) / 1024.0;
        if (line.rfind("RssFile:", 0) == 0) split.files = std::atof(line.c_str() + 8) / 1024.0;
        if (line.rfind("RssShmem:", 0) == 0) split.shared = std::atof(line.c_str() + 9) / 1024.0;
    }
    return split;
}

// Resident KiB of each mapped file by name.
std::map<std::string, double> files_resident(const std::string& proc_dir) {
    std::map<std::string, double> files;
    std::ifstream in(proc_dir + "/smaps");
    std::string current;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            const std::size_t slash = line.find('/');
            current = slash == std::string::npos ? "" : fs::path(line.substr(slash)).filename().string();
        } else if (!current.empty() && line.rfind("Rss:", 0) == 0) {
            files[current] += std::atof(line.c_str() + 4);
        }
    }
    return files;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

fs::path own_dir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A child process whose stderr is read until a line containing "first frame".
struct Child {
    pid_t pid = -1;
    double first_frame_ms = -1;  // from fork to that line; -1 when it never came
    std::string renderer;

    ~Child() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::string proc_dir() const { return "/proc/" + std::to_string(pid); }
    double rss() const { return rss_mib(proc_dir() + "/status"); }
};

std::unique_ptr<Child> start(const std::vector<std::string>& argv, const std::string& cache_home = {}) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return nullptr;
    auto child = std::make_unique<Child>();
    const auto started = Steady::now();
    child->pid = fork();
    if (child->pid == 0) {
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (!cache_home.empty()) setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    FILE* err = fdopen(pipe_fds[0], "r");
    char line[1024];
    while (err && std::fgets(line, sizeof line, err)) {
        const std::string text = line;
        if (text.find("renderer ") != std::string::npos) child->renderer = text.substr(text.find("renderer ") + 9);
        if (text.find("first frame") != std::string::npos) {
            child->first_frame_ms = ms_between(started, Steady::now());
            break;
        }
    }
    // The child keeps writing; a reader thread is not worth it, so its stderr goes nowhere now.
    if (err) std::fclose(err);
    if (!child->renderer.empty() && child->renderer.back() == '\n') child->renderer.pop_back();
    return child;
}

std::string bare_path() { return (own_dir() / "bench_bare_window").string(); }

struct BareFigures {
    double mib = 0;  // median of three
    Split split;     // of the last
    std::map<std::string, double> files;
};

// The bare window's resident memory once it has drawn; `textured`: its frame draws one texture too.
double bare_rss(std::string& renderer, bool textured = false, BareFigures* figures_out = nullptr) {
    std::vector<double> figures;
    for (int i = 0; i < 3; ++i) {
        auto child = textured ? start({bare_path(), "textured"}) : start({bare_path()});
        if (!child || child->first_frame_ms < 0) continue;
        usleep(300 * 1000);
        figures.push_back(child->rss());
        renderer = child->renderer;
        if (figures_out) figures_out->split = split_of(child->proc_dir()), figures_out->files = files_resident(child->proc_dir());
    }
    if (figures_out) figures_out->mib = median(figures);
    return median(figures);
}

// Time runs many times faster than the wall clock: the loop paces and animates as in play, and a
// whole game takes seconds.
class FastClock final : public Clock {
public:
    explicit FastClock(double factor) : factor_(factor) {}
    double now() const override { return wall_.now() * factor_; }

private:
    RealClock wall_;
    double factor_;
};

// Walks the window through a plan of steps, one frame at a time, and samples its memory.
class Director {
public:
    struct Sample {
        std::string label;
        double mib;
        Split split;
        double cached_mib;  // of it, the pictures and texts the renderer keeps
        double seconds;     // wall time since the window opened
    };

    Director(SceneManager& scenes, sdl::Renderer& renderer, SettingsStore& store, System& system, int rounds)
        : scenes_(scenes), renderer_(renderer), store_(store), system_(system) {
        std::vector<std::string> screens;
        for (const std::string& name : scenes.scene_names())
            if (name != "Table") screens.push_back(name);
        plan_.push_back({Kind::Visit, "Menu"});
        plan_.push_back({Kind::Sample, "after start"});
        plan_.push_back({Kind::Game, ""});
        plan_.push_back({Kind::Sample, "after a whole game"});
        for (const auto& name : screens) plan_.push_back({Kind::Visit, name});
        plan_.push_back({Kind::Sample, "after every screen"});
        for (int round = 1; round <= rounds; ++round) {
            for (const auto& name : screens) plan_.push_back({Kind::Visit, name});
            plan_.push_back({Kind::Game, ""});
            plan_.push_back({Kind::Sample, "soak round " + std::to_string(round)});
        }
    }

    void after_frame() {
        while (step_ < plan_.size() && advance(plan_[step_])) {
            ++step_;
            frames_ = 0;
            bot_.reset();
        }
        if (step_ == plan_.size()) system_.quit();
    }

    const std::vector<Sample>& samples() const { return samples_; }
    // Resident KiB of each mapped file at the last sample.
    const std::map<std::string, double>& files() const { return files_; }
    int games = 0, unfinished = 0;

private:
    enum class Kind { Visit, Game, Sample };
    struct Step {
        Kind kind;
        std::string name;
    };

    // One frame of the step; true when it is done.
    bool advance(const Step& step) {
        ++frames_;
        Scene* scene = scenes_.current();
        switch (step.kind) {
            case Kind::Sample:
                samples_.push_back({step.name, rss_mib("/proc/self/status"), split_of("/proc/self"),
                                    renderer_.cached_bytes() / 1048576.0, ms_between(opened_, Steady::now()) / 1000});
                files_ = files_resident("/proc/self");
                return true;
            case Kind::Visit:
                if (frames_ == 1) {
                    scenes_.load(step.name);
                    return false;
                }
                return frames_ >= 12 && scene && scene->name() == step.name && !renderer_.wants_redraw();
            case Kind::Game: {
                if (frames_ == 1) {
                    store_.set_text("current_game",
                                    "<opponent>" + std::string(persona_roster[games % 12].name) + "</opponent>\n");
                    scenes_.load("Table");
                    bot_.emplace(static_cast<unsigned>(games));
                    return false;
                }
                if (!scene || scene->name() != "Table" || scene->controllers().empty()) return false;
                auto& table = static_cast<MainGame&>(*scene->controllers().front());
                if (table.state >= 7 && table.PlayAgain->visible) {
                    ++games;
                    return true;
                }
                if (frames_ > 60 * 600) {
                    ++games, ++unfinished;
                    return true;
                }
                bot_->act(*scene, table);
                return false;
            }
        }
        return true;
    }

    SceneManager& scenes_;
    sdl::Renderer& renderer_;
    SettingsStore& store_;
    System& system_;
    std::vector<Step> plan_;
    std::size_t step_ = 0;
    int frames_ = 0;
    std::optional<testing::Bot> bot_;
    std::vector<Sample> samples_;
    std::map<std::string, double> files_;
    Steady::time_point opened_ = Steady::now();
};

// How much faster than the wall the benchmark's clock runs.
constexpr double clock_rate = 40;

int memory(int rounds) {
    const fs::path data = fs::temp_directory_path() / ("valcor-bench-window-" + std::to_string(getpid()));
    fs::create_directories(data);
    // One GL driver shader cache, new for this run, for the bare windows and the window alike (the
    // art cache's folder would otherwise give the window a cold one and the bare window the user's).
    setenv("MESA_SHADER_CACHE_DIR", (data / "driver").c_str(), 1);
    std::string bare_renderer;
    BareFigures bare_figures;
    const double bare = bare_rss(bare_renderer, false, &bare_figures);
    const double bare_textured = bare_rss(bare_renderer, true);
    setenv("XDG_CACHE_HOME", (data / "cache").c_str(), 1);
    int status = 0;
    std::vector<Director::Sample> samples;
    std::map<std::string, double> files;
    int games = 0, unfinished = 0;
    std::string renderer_name;
    {
        // The window as main() builds it, on a fast clock.
        FastClock clock(clock_rate);
        WindowApp app(data.string(), clock, "http://127.0.0.1:9", 1, true);
        for (const char* key : {"sound_on", "undo_on", "pickup_on"}) app.settings.set_int(key, 1);
        app.settings.set_int("card_speed", 100);  // the fastest the options allow
        Director director(app.scenes, app.renderer, app.settings, app.system, rounds);
        sdl::WindowOptions window;
        window.after_frame = [&] { director.after_frame(); };
        window.clock_rate = clock_rate;
        status = app.run(window);
        samples = director.samples();
        files = director.files();
        games = director.games;
        unfinished = director.unfinished;
        std::ifstream in(data / "valcor.log");
        for (std::string line; std::getline(in, line);)
            if (line.find("window: renderer ") != std::string::npos) renderer_name = line.substr(line.find("renderer ") + 9);
    }
    fs::remove_all(data);

    std::printf("resident memory of the window (450x800) beside a bare SDL2 window\n");
    std::printf("renderer: window %s, bare %s\n", renderer_name.c_str(), bare_renderer.c_str());
    std::printf("(a bare window whose frame also draws one texture: %.1f MiB, %+.1f above bare; with a GL\n"
                " renderer that is the driver's texturing shaders, which any picture or text needs)\n",
                bare_textured, bare_textured - bare);
    std::printf("%-22s %10s %10s %12s %24s %12s %10s\n", "", "window MiB", "bare MiB", "above bare",
                "of it: anon files shm", "caches MiB", "at s");
    const Split& b = bare_figures.split;
    double first_round = 0, last_round = 0, peak_round = 0;
    for (const auto& s : samples) {
        std::printf("%-22s %10.1f %10.1f %+12.1f %+8.1f %+7.1f %+7.1f %12.1f %10.1f\n", s.label.c_str(), s.mib, bare,
                    s.mib - bare, s.split.anon - b.anon, s.split.files - b.files, s.split.shared - b.shared,
                    s.cached_mib, s.seconds);
        if (s.label == "soak round 1") first_round = s.mib;
        if (s.label.rfind("soak round", 0) == 0) last_round = s.mib, peak_round = std::max(peak_round, s.mib);
    }
    if (first_round > 0)
        std::printf("soak: round 1 %.1f MiB, last round %.1f MiB, highest %.1f MiB: growth %+.1f MiB\n", first_round,
                    last_round, peak_round, last_round - first_round);
    std::printf("games played %d (unfinished %d), window exit status %d\n", games, unfinished, status);
    // Where the files' share goes: what the window has resident beyond the bare window, by file.
    std::vector<std::pair<double, std::string>> extra;
    for (const auto& [name, kib] : files) {
        const auto it = bare_figures.files.find(name);
        const double more = kib - (it == bare_figures.files.end() ? 0 : it->second);
        if (more >= 256) extra.push_back({more, name});
    }
    std::sort(extra.rbegin(), extra.rend());
    std::printf("files resident beyond the bare window's at the last sample (256 KiB or more):");
    for (const auto& [kib, name] : extra) std::printf(" %s %.1f", name.c_str(), kib / 1024);
    std::printf(" MiB\n");
    return status;
}

struct StartupFigures {
    std::string renderer, bare_renderer;
    double cold = 0, warm = 0, bare = 0, rss = 0, bare_rss = 0;
};

StartupFigures startup_with(const std::string& app, int runs, const fs::path& data) {
    std::vector<double> bare_ms, cold_ms, warm_ms;
    std::vector<double> app_rss;
    StartupFigures figures;
    // The GL driver's own shader cache is shared by every run, the bare window's too, and warmed
    // first: what is compared is the game's work, not the driver's first compile.
    setenv("MESA_SHADER_CACHE_DIR", (data / "driver").c_str(), 1);
    start({bare_path()}).reset();
    start({app, "--data-dir", (data / "data").string()}, (data / "cold").string()).reset();
    for (int i = 0; i < runs; ++i) {
        if (auto bare = start({bare_path()}); bare && bare->first_frame_ms >= 0) {
            bare_ms.push_back(bare->first_frame_ms);
            figures.bare_renderer = bare->renderer;
        }
        // Each cold run starts with no cache; each warm one with what the run before left.
        fs::remove_all(data / "cold");
        auto cold = start({app, "--data-dir", (data / "data").string()}, (data / "cold").string());
        if (cold && cold->first_frame_ms >= 0) {
            cold_ms.push_back(cold->first_frame_ms);
            figures.renderer = cold->renderer;
            usleep(300 * 1000);
            app_rss.push_back(cold->rss());
        }
        cold.reset();
        auto warm = start({app, "--data-dir", (data / "data").string()}, (data / "warm").string());
        if (warm && warm->first_frame_ms >= 0) warm_ms.push_back(warm->first_frame_ms);
    }
    figures.cold = median(cold_ms);
    figures.warm = median(warm_ms);
    figures.bare = median(bare_ms);
    figures.rss = median(app_rss);
    std::string ignored;
    figures.bare_rss = bare_rss(ignored);
    return figures;
}

// Each renderer forced in turn by VALCOR_RENDERER, the game's window and the bare one alike.
int startup(const std::string& app, int runs) {
    const fs::path data = fs::temp_directory_path() / ("valcor-bench-start-" + std::to_string(getpid()));
    std::vector<std::pair<std::string, StartupFigures>> rows;
    for (const char* kind : {"software", "gpu"}) {
        fs::create_directories(data / kind / "data");
        setenv("VALCOR_RENDERER", kind, 1);
        rows.emplace_back(kind, startup_with(app, runs, data / kind));
    }
    unsetenv("VALCOR_RENDERER");
    fs::remove_all(data);
    std::printf("process start to first drawn frame, median of %d runs, each renderer beside a bare window with it\n", runs);
    std::printf("%-10s %16s %16s %10s %12s %12s\n", "forced", "menu, no art", "menu, art cache", "bare", "RSS after", "bare RSS");
    std::printf("%-10s %16s %16s %10s %12s %12s\n", "", "cache ms", "of a run ms", "ms", "start MiB", "MiB");
    for (const auto& [kind, f] : rows)
        std::printf("%-10s %16.1f %16.1f %10.1f %12.1f %12.1f\n", kind.c_str(), f.cold, f.warm, f.bare, f.rss, f.bare_rss);
    for (const auto& [kind, f] : rows)
        std::printf("%s: window renderer %s; bare renderer %s\n", kind.c_str(), f.renderer.empty() ? "?" : f.renderer.c_str(),
                    f.bare_renderer.empty() ? "?" : f.bare_renderer.c_str());
    std::printf("(a build that ignores VALCOR_RENDERER draws with its own choice in both rows)\n");
    for (const auto& row : rows)
        if (row.second.cold <= 0) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "memory") return memory(argc >= 3 ? std::atoi(argv[2]) : 20);
    if (mode == "startup" && argc >= 3) return startup(argv[2], argc >= 4 ? std::atoi(argv[3]) : 7);
    std::fprintf(stderr, "usage: bench_window memory [rounds] | startup PATH-TO-valcor [runs]\n");
    return 2;
}
