#pragma once
// A simple player for the user's side: throws its lowest playable cards by tapping, as a person
// would, now and then undoing, picking up by choice or declining an offer.
#include <random>

#include "table/rules.h"
#include "platform/scene.h"
#include "single/main_game.h"

namespace valcor::testing {

// Kept free of the test framework so the benchmark plays with it too.

class Bot {
public:
    explicit Bot(unsigned seed) : rng_(seed) {}

    static bool idle(const MainGame& g) {
        return (g.state == 1 || g.state == 2 || g.state == 4) && !g.discarding && !g.picking_up() && !g.dealing;
    }

    // Taps and presses go to the scene as the platform would deliver them.
    void act(Scene& scene, MainGame& g) {
        Taps table{scene};
        if (!idle(g)) return;
        if (g.state == 1) return rearrange(table, g);
        if (g.waiting_for_pickup) {
            if (roll(pile_tap_odds)) table.press("Discard_Click");  // tapping the pile takes it at once
            return;
        }
        if (g.just_this_card && !g.selected_card.empty()) {
            if (roll(3))
                table.tap(g.selected_card.front()->id);  // decline
            else
                table.press("Discard_Click");
            return;
        }
        if (g.state == 2 && !g.selected_card.empty()) return table.press("Discard_Click");
        if (g.Playerhand.empty() && g.PlayerFU.empty()) {
            if (!g.PlayerFD.empty()) table.tap(g.PlayerFD[rng_() % g.PlayerFD.size()]->id);
            return;
        }
        if (!g.undo_data.empty() && g.state == 4 && roll(12)) return table.press("undo_click");
        if (g.pickup_on && !g.Pile.empty() && g.state == 4 && roll(25)) return table.press("pickup_click");
        const Zone& row = g.Playerhand.empty() ? g.PlayerFU : g.Playerhand;
        Card* choice = nullptr;
        if (g.state == 2) {
            choice = g.get_lowest_greater_than_or_equal_to(g.Playerhand, 3);  // the opening rule
        } else {
            for (Card* card : SortList(row, false))
                if (legal_move(Zone{card}, g.Pile, g.sevens_on)) {
                    choice = card;
                    break;
                }
        }
        if (!choice) return table.press("Discard_Click");
        if (!contains(g.selected_card, choice)) table.tap(choice->id);
        for (Card* card : row)
            if (card != choice && card->value == choice->value && !contains(g.selected_card, card) && roll(2))
                table.tap(card->id);
        table.press("Discard_Click");
    }

    // While the game waits for the user to take the pile, each call of act only rolls until a roll
    // says to tap the pile. How many of the next calls will roll and do nothing else, as long as
    // the game stays as it is: a driver may skip frames for them, telling skip how many it left out.
    int calls_doing_nothing(const MainGame& g) const {
        if (!idle(g) || g.state == 1 || !g.waiting_for_pickup) return 0;
        std::mt19937 ahead = rng_;
        int calls = 0;
        while (ahead() % pile_tap_odds != 0 && calls < 60 * 3600) ++calls;
        return calls;
    }
    void skip(int calls) { rng_.discard(static_cast<unsigned long long>(calls)); }

private:
    static constexpr unsigned pile_tap_odds = 30;
    bool roll(unsigned one_in) { return rng_() % one_in == 0; }

    struct Taps {
        Scene& scene;
        void tap(int id) { scene.invoke("OnCardClick", std::to_string(id)); }
        void press(const std::string& handler) { scene.invoke(handler, ""); }
    };

    void rearrange(Taps& table, MainGame& g) {
        if (swaps_ < 2 && roll(2)) {
            ++swaps_;
            table.tap(g.Playerhand[rng_() % g.Playerhand.size()]->id);
            table.tap(g.PlayerFU[rng_() % g.PlayerFU.size()]->id);
            return;
        }
        table.press("Continue_Click");
    }

    std::mt19937 rng_;
    int swaps_ = 0;
};

}  // namespace valcor::testing
