#pragma once
// A bot that plays one side of an online game through the table's own operations.
#include "tests/online/online_harness.h"

namespace valcor::online_test {

// A simple player: continues at once, opens with what the table selected, throws every card of its
// lowest playable value (one time in four its highest, from a seeded draw: two players who always throw
// one lowest card can go round the same throws for ever), takes every offer and picks up when it must.
struct Bot {
    Client& client;
    std::uint64_t seed = 1;
    double next = 0;
    std::mt19937_64 rng{seed};

    static Card* highest_legal(const FriendsGame& g, const Zone& from) {
        for (Card* card : SortList(from, true))
            if (card->value != 2 && card->value != 10 && legal_move(Zone{card}, g.Pile, g.sevens_on)) return card;
        return nullptr;
    }

    void act(double now) {
        if (client.scene() != "FriendsTable" || now < next) return;
        FriendsGame& g = client.game();
        if (g.game_over) return;
        if (g.state == 1 && g.continueButton->visible) return g.Continue_Click();
        if ((g.state != 2 && g.state != 4) || g.discarding || g.dealing) return;
        next = now + 0.3;
        if (g.state == 2 || g.just_this_card) return g.Discard_Click();
        if (g.waiting_for_pickup) return g.pickup_click();
        if (g.Playerhand.empty() && g.PlayerFU.empty()) {
            if (!g.PlayerFD.empty()) g.OnCardClick(*g.PlayerFD.front());
            else if (g.discardButton->visible) g.Discard_Click();
            return;
        }
        if (g.discardButton->visible && !g.selected_card.empty()) return g.Discard_Click();
        Zone& from = g.Playerhand.empty() ? g.PlayerFU : g.Playerhand;
        Card* card = g.get_lowest_greater_than_or_equal_to(from, g.Pile.empty() ? 3 : top_value(g.Pile));
        if (card && g.selected_card.empty() && rng() % 4 == 0)
            if (Card* highest = highest_legal(g, from)) card = highest;
        if (!card || (g.selected_card.size() == 1 && g.selected_card.front() == card && !g.legal_move())) {
            // Nothing to throw: the pile comes up, or the clock's autoplay is taken at once.
            if (g.player_must_pickup())
                g.Discard_Click();
            else if (!g.Pile.empty())
                g.automatic_turn();
            return;
        }
        if (!contains(g.selected_card, card)) g.OnCardClick(*card);
        // Every card of that value goes together.
        for (Card* other : Zone(from))
            if (other->value == card->value && !contains(g.selected_card, other)) g.OnCardClick(*other);
        if (g.legal_move()) g.Discard_Click();
    }
};

inline std::string fields_of(const FriendsGame& g) {
    FieldWriter out;
    g.fields(out);
    return out.json();
}

// Two bots play the game on both tables to its end; false when it has not ended within the limit.
inline bool play_to_the_end(OnlineHarness& h, std::uint64_t seed = 3, double limit_seconds = 900) {
    Bot host{*h.host, seed}, guest{*h.guest, seed + 1};
    h.each_frame = [&] {
        host.act(h.now());
        guest.act(h.now());
    };
    const bool ended = h.run_until([&] { return h.host->game().game_over && h.guest->game().game_over; }, limit_seconds);
    h.each_frame = nullptr;
    return ended;
}

inline void expect_partition(FriendsGame& g) { EXPECT_EQ(partition_fault(g), "") << "seat " << g.my_id; }

inline bool lies_in(const Node* node, const Node* area) {
    for (; node; node = node->parent())
        if (node == area) return true;
    return false;
}

// What a player would see wrong on a table at rest: a card not shown in its zone's area, or shown
// the wrong side up, or a face-down card drawn over the face-up one on it.
inline std::string drawing_fault(const FriendsGame& g) {
    struct Row {
        const Zone* zone;
        const Node* area;
        bool face_up;
        const char* name;
    };
    const Row rows[] = {{&g.Playerhand, g.PlayerCardsArea, true, "hand"},
                        {&g.PlayerFU, g.PlayerValcorArea, true, "face-up"},
                        {&g.PlayerFD, g.PlayerValcorArea, false, "face-down"},
                        {&g.Opponenthand, g.OpponentCardsArea, false, "other hand"},
                        {&g.OpponentFU, g.OpponentValcorArea, true, "other face-up"},
                        {&g.OpponentFD, g.OpponentValcorArea, false, "other face-down"}};
    for (const Row& row : rows)
        for (const Card* card : *row.zone) {
            const std::string which = "card " + std::to_string(card->id) + " of the " + row.name + " row";
            if (!card->node->active_in_hierarchy()) return which + " is hidden";
            if (!lies_in(card->node, row.area)) return which + " lies elsewhere";
            if (card->faceUp != row.face_up) return which + " shows the wrong side";
        }
    for (auto [up, down] : {std::pair{&g.PlayerFU, &g.PlayerFD}, std::pair{&g.OpponentFU, &g.OpponentFD}})
        for (const Card* u : *up)
            for (const Card* d : *down)
                if (u->node->parent() == d->node->parent() && u->node->sibling_index() < d->node->sibling_index())
                    return "card " + std::to_string(d->id) + " drawn over card " + std::to_string(u->id);
    return {};
}

}  // namespace valcor::online_test
