#pragma once
// Whole games on the model alone: no scene, no tasks, no clock. A seat is either a computer persona
// (the strategy's choices, no offers) or the user's side played by a bot that takes every offer.
#include <cstdint>
#include <string_view>

#include "core/game_model.h"
#include "core/persona_strategy.h"

namespace valcor::bench {

// A small, quickly seeded generator (SplitMix64): a fresh one per game costs next to nothing.
class GameRandom {
public:
    using result_type = std::uint64_t;
    explicit GameRandom(std::uint64_t seed) : state_(seed) {}
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }
    result_type operator()() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

// Two passes over the whole deck, each card swapped with any position. The position is scaled
// from the random number by a multiplication: a division per card is a tenth of a whole game.
inline void shuffle_deck(Table& table, GameRandom& rng) {
    const std::uint64_t n = table.Deck.size();
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < n; ++i)
            table.Deck.swap_at(i, static_cast<std::size_t>((static_cast<unsigned __int128>(rng()) * n) >> 64));
}

// The user's side: the persona's choice of cards, every offer added that may be (an opening throw
// must still be the lowest card), the first face-down card.
inline Move bot_move(const Table& t, const PersonaTraits& traits) {
    if (t.just_this_card()) return legal(t, 0, Move::accept()) ? Move::accept() : Move::decline();
    if (t.must_turn_over(0)) return Move::turn_over(t.facedown[0].front());
    if (t.waiting_for_pickup) return Move::pick_up();
    return computer_move(t, 0, traits);
}

enum class Outcome { Seat0, Seat1, Unfinished };

// Two greedy players can pass the same cards back and forth for ever; a game still running after
// this many moves counts as unfinished.
inline constexpr int move_limit = 400;

// One game; seat 1 is always a computer, seat 0 the bot unless both_computers.
inline Outcome play_game(std::uint64_t seed, const PersonaTraits& seat0, const PersonaTraits& seat1, bool sevens_on,
                         bool both_computers) {
    GameRandom rng(seed);
    Table t = new_table(sevens_on, true);
    t.computer = {both_computers, true};
    shuffle_deck(t, rng);
    deal(t);
    if (both_computers) arrange_face_up(t, 0, seat0);
    arrange_face_up(t, 1, seat1);
    start_play(t);
    for (int moves = 0; moves < move_limit && !t.over(); ++moves) {
        const int seat = t.seat_to_move();
        const Move move = seat == 1 ? computer_move(t, 1, seat1) : both_computers ? computer_move(t, 0, seat0) : bot_move(t, seat0);
        apply(t, seat, move);
    }
    if (!t.over()) return Outcome::Unfinished;
    return t.state == State::UserWon ? Outcome::Seat0 : Outcome::Seat1;
}

}  // namespace valcor::bench
