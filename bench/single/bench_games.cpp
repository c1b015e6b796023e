// Whole games against the computer, headless on the virtual clock: the controller, its tasks and
// the layout, with a bot tapping the user's side. Prints games per second and peak memory, and
// beside them the games per second of the game model alone (a bot against each persona in turn,
// no scene, no tasks).
//
//   bench_single_games [games] [--every-frame] [--model-games N]
//
// By default the clock jumps straight to the next frame in which a task goes on: frames in between
// would only step card flights, and the next frame that runs takes their steps as the frames in
// between would have. A frame that runs a task is followed by the next one when the looks refreshed
// there start something (copies flying off the pile, confetti), and while a task waits frame by
// frame every frame runs. While the user's side is to move, every frame runs too, except while the
// bot only waits for its roll to tap the pile. --every-frame steps all 60 frames of every second.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "core/persona_roster.h"
#include "model_games.h"
#include "platform/scene_manager.h"
#include "single/single_scenes.h"
#include "tests/platform/test_platform.h"
#include "tests/single/bot.h"

namespace valcor {

// Sounds are asked for as in play, and dropped.
class SilentAudio final : public Audio {
public:
    void play(const std::string&) override {}
};

struct Figures {
    int games = 0, user_wins = 0, unfinished = 0;
    long frames = 0;
    double virtual_seconds = 0;
};

Figures play(int games, bool every_frame) {
    TestPlatform test;
    // A log that writes nowhere: the game logs at many steps and the bench measures the game.
    Log quiet;
    quiet.set_quiet(true);
    SilentAudio audio;
    Platform platform{quiet,         test.store,  audio, test.pictures, test.screen, test.http,
                      test.system,   test.clock,  "",         0,             nullptr,     nullptr,
                      nullptr};
    SceneManager manager(platform);
    register_single_scenes(manager);
    manager.register_scene("Menu", [](Scene&) {});
    for (const char* key : {"sound_on", "undo_on", "pickup_on"}) test.store.set_int(key, 1);
    test.store.set_int("card_speed", 60);
    Figures figures;
    long frame = 0;
    for (int game = 0; game < games; ++game) {
        platform.seed = static_cast<std::uint64_t>(game);
        test.store.set_int("sevens_on", game % 2);
        test.store.set_text("current_game", "<opponent>" + std::string(persona_roster[game % 12].name) + "</opponent>\n");
        manager.load("Table");
        manager.apply_pending();
        manager.current()->scheduler().leave_out_frames(!every_frame);
        testing::Bot bot(static_cast<unsigned>(game));
        const long first = frame;
        std::uint64_t task_runs = 0;
        for (;;) {
            Scene& scene = *manager.current();
            auto& table = static_cast<MainGame&>(*scene.controllers().front());
            if (table.state >= 7 && table.PlayAgain->visible) {
                figures.user_wins += table.state == 7;
                break;
            }
            if (frame - first > 60L * 3600) {
                std::fprintf(stderr, "game %d did not end in an hour: state %d, hand %zu, pile %zu, deck %zu, computer %zu\n",
                             game, table.state, table.Playerhand.size(), table.Pile.size(), table.Deck.size(),
                             table.Opponenthand.size());
                ++figures.unfinished;
                break;
            }
            bot.act(scene, table);
            Scheduler& scheduler = scene.scheduler();
            long next = frame + 1;
            // The next frame's looks see what the tasks did; only what they start needs that frame.
            const bool ran_tasks = std::exchange(task_runs, scheduler.task_runs()) != scheduler.task_runs() &&
                                   table.looks_start_something();
            if (!every_frame && !ran_tasks && !scheduler.has_per_frame_waits()) {
                const double wake = scheduler.next_task_time();
                const long task_frame = wake > 0 ? std::max(next, Scheduler::tick_of(wake)) : -1;
                if (!testing::Bot::idle(table)) {
                    if (task_frame > 0) next = task_frame;
                } else if (const int waiting = bot.calls_doing_nothing(table); waiting > 0) {
                    // The bot only rolls after the frames left out, as the game stays the same there.
                    next = task_frame > 0 ? std::min(frame + 1 + waiting, task_frame) : frame + 1 + waiting;
                    bot.skip(static_cast<int>(next - frame - 1));
                }
            }
            frame = next;
            test.clock.set(frame / 60.0);
            manager.frame();
            manager.end_frame();
            ++figures.frames;
        }
        figures.virtual_seconds += (frame - first) / 60.0;
        ++figures.games;
    }
    return figures;
}

struct ModelFigures {
    int games = 0, user_wins = 0, unfinished = 0;
    double seconds = 0, cpu_seconds = 0;
};

ModelFigures play_model(int games) {
    ModelFigures figures;
    const PersonaTraits bot = persona_traits("Brannic");
    std::vector<PersonaTraits> personas;
    for (const auto& persona : persona_roster) personas.push_back(persona_traits(persona.name));
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    for (int game = 0; game < games; ++game) {
        const bench::Outcome outcome =
            bench::play_game(static_cast<std::uint64_t>(game), bot, personas[game % 12], game % 2 == 1, false);
        figures.user_wins += outcome == bench::Outcome::Seat0;
        figures.unfinished += outcome == bench::Outcome::Unfinished;
    }
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpu_seconds = double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    figures.games = games;
    return figures;
}

}  // namespace valcor

int main(int argc, char** argv) {
    int games = 2000, model_games = 1000000;
    bool every_frame = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--every-frame") == 0)
            every_frame = true;
        else if (std::strcmp(argv[i], "--model-games") == 0 && i + 1 < argc)
            model_games = std::atoi(argv[++i]);
        else
            games = std::atoi(argv[i]);
    }
    const auto start = std::chrono::steady_clock::now();
    const valcor::Figures figures = valcor::play(games, every_frame);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("games            %d (user won %d, unfinished %d)\n", figures.games, figures.user_wins,
                figures.unfinished);
    std::printf("stepping         %s\n", every_frame ? "every frame" : "frames in which a task goes on");
    std::printf("frames run       %ld (%.1f per game)\n", figures.frames, double(figures.frames) / figures.games);
    std::printf("virtual time     %.1f s per game\n", figures.virtual_seconds / figures.games);
    std::printf("wall time        %.3f s\n", seconds);
    std::printf("games per second %.0f\n", figures.games / seconds);
    // The machine is shared: the processor time this process had is the steadier figure.
    const double cpu_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                               usage.ru_stime.tv_usec / 1e6;
    std::printf("cpu time         %.3f s: %.0f games per second of one core\n", cpu_seconds, figures.games / cpu_seconds);
    std::printf("peak memory      %.1f MiB\n", usage.ru_maxrss / 1024.0);
    const valcor::ModelFigures model = valcor::play_model(model_games);
    std::printf("\nthe model alone, one core (no scene, no tasks)\n");
    std::printf("games            %d (bot won %d, unfinished after %d moves %d)\n", model.games, model.user_wins,
                valcor::bench::move_limit, model.unfinished);
    std::printf("wall time        %.3f s\n", model.seconds);
    std::printf("games per second %.0f (with the scene: %.0f)\n", model.games / model.seconds, figures.games / seconds);
    std::printf("cpu time         %.3f s: %.0f games per second of one core (with the scene: %.0f)\n", model.cpu_seconds,
                model.games / model.cpu_seconds, figures.games / cpu_seconds);
    return 0;
}
