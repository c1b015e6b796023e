#pragma once
// A table against the computer on the test platform, stepped frame by frame at 60 fps.
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/scene_manager.h"
#include "single/main_game.h"
#include "single/saved_game.h"
#include "single/single_scenes.h"
#include "tests/platform/test_platform.h"

namespace valcor::testing {

// The id of the card of this value in suit 0 to 3.
inline int card_id(int value, int suit = 0) { return value - 2 + 13 * suit; }

// A table written as a saved game; cards not placed anywhere end up burnt, so the deck is empty
// unless a test fills it.
struct Position {
    std::string opponent = "Talbin";
    int state = 4;
    std::vector<int> deck, pile, player_fd, player_fu, opponent_fd, opponent_fu, player_hand, opponent_hand, cleared;

    std::string text() const {
        std::vector<bool> used(52, false);
        const std::vector<int>* lists[] = {&deck, &pile, &player_fd, &player_fu, &opponent_fd, &opponent_fu,
                                           &player_hand, &opponent_hand, &cleared};
        for (const auto* list : lists)
            for (int id : *list) {
                if (used[id]) ADD_FAILURE() << "card " << id << " placed twice in a test position";
                used[id] = true;
            }
        std::vector<int> burnt = cleared;
        for (int id = 0; id < 52; ++id)
            if (!used[id]) burnt.push_back(id);
        const std::vector<int>* ordered[] = {&deck, &pile, &player_fd, &player_fu, &opponent_fd, &opponent_fu,
                                             &player_hand, &opponent_hand, &burnt};
        std::string out = "<opponent>" + opponent + "</opponent>\n<state>" + std::to_string(state) + "</state>\n";
        for (std::size_t z = 0; z < 9; ++z) {
            std::string csv;
            for (int id : *ordered[z]) csv += (csv.empty() ? "" : ",") + std::to_string(id);
            out += std::string("<") + saved_zone_tags[z] + ">" + csv + "</" + saved_zone_tags[z] + ">\n";
        }
        return out;
    }
};

struct TableHarness {
    TestPlatform test;
    SceneManager manager{test.platform};
    long frame = 0;
    std::vector<std::string> scenes_loaded;

    explicit TableHarness(std::map<std::string, int> settings = {}) {
        register_single_scenes(manager);
        manager.register_scene("Menu", [this](Scene&) { scenes_loaded.push_back("Menu"); });
        std::map<std::string, int> all{{"sound_on", 1}, {"card_speed", 60}, {"undo_on", 1}, {"pickup_on", 1},
                                       {"sevens_on", 0}};
        for (const auto& [key, value] : settings) all[key] = value;
        for (const auto& [key, value] : all) test.store.set_int(key, value);
    }

    MainGame& load(const std::string& saved = "") {
        if (!saved.empty()) test.store.set_text("current_game", saved);
        manager.load("Table");
        manager.apply_pending();
        return game();
    }
    MainGame& load(const Position& position) { return load(position.text()); }

    Scene& scene() { return *manager.current(); }
    MainGame& game() { return static_cast<MainGame&>(*scene().controllers().front()); }

    void step() {
        ++frame;
        test.clock.set(frame / 60.0);
        manager.frame();
        manager.end_frame();
    }
    void run(double seconds) {
        const long frames = static_cast<long>(std::ceil(seconds * 60 - 1e-6));
        for (long i = 0; i < frames; ++i) step();
    }
    // Frames stepped until the condition holds (checked after each frame), or -1 past the limit.
    long frames_until(const std::function<bool()>& condition, long limit = 60 * 60) {
        for (long i = 1; i <= limit; ++i) {
            step();
            if (condition()) return i;
        }
        return -1;
    }
    // Lets the running moves finish: until the user may act again or the game ended.
    void settle(long limit = 60 * 60) {
        frames_until(
            [this] {
                MainGame& g = game();
                return !g.discarding && !g.picking_up() && !g.dealing && (g.state == 1 || g.state == 2 || g.state == 4 || g.state >= 7) && !g.waiting_for_pickup;
            },
            limit);
    }

    void tap(int id) { scene().invoke("OnCardClick", std::to_string(id)); }
    void press(const std::string& handler) { scene().invoke(handler, ""); }
    std::vector<std::string> sounds() const { return test.audio.played; }
    std::string status() { return game().directions(); }
};

}  // namespace valcor::testing
