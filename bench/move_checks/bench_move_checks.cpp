// What following the moves costs the server: whole games of two honest seats played on the model,
// each turn checked as the server checks it, once with every move reported and once with none (the
// table upload alone, the most searching). Prints microseconds per report and per upload.
#include <chrono>
#include <cstdio>
#include <random>

#include "core/game_model.h"
#include "server/game.h"
#include "server/move_checks.h"

using namespace valcor;
using valcor::server::Game;

namespace {

// Plays one seat from the phone's table alone, with some chance in it so that games vary. The
// checks run from special to general: an open offer, then a blind card, then the ordinary row.
Move choose(const Table& t, int seat, std::mt19937_64& rng) {
    if (t.just_this_card()) return rng() % 10 < 7 ? Move::accept() : Move::decline();
    if (t.must_turn_over(seat)) return Move::turn_over(t.facedown[seat][rng() % t.facedown[seat].size()]);
    const CardList& row = t.playing_row(seat);
    // On an empty pile the floor is 3. Card ids start at 0, so a negative result means no card.
    // The random draw comes last in the condition and happens just when the card is legal; two
    // times in ten the scan below decides instead.
    const int lowest = get_lowest_greater_than_or_equal_to(row, t.Pile.empty() ? 3 : top_value(t.Pile), t.Pile, t.sevens_on);
    if (lowest >= 0 && legal(t, seat, Move::throw_cards({lowest})) && rng() % 10 < 8) return Move::throw_cards({lowest});
    // Takes the first legal card in row order, so the pile is picked up when no single card may be
    // thrown.
    for (int id : row)
        if (legal(t, seat, Move::throw_cards({id}))) return Move::throw_cards({id});
    return Move::pick_up();
}

// The order is fixed: the three shared zones, then hand, face-up and face-down for seat 0, then
// the same for seat 1.
server::TableLists lists(const Table& t) {
    return {t.Deck, t.Pile, t.Cleared, t.hand[0], t.faceup[0], t.facedown[0], t.hand[1], t.faceup[1], t.facedown[1]};
}

}  // namespace

int main(int argc, char** argv) {
    const int games = argc > 1 ? std::atoi(argv[1]) : 300;
    for (const bool report : {true, false}) {
        // Both passes start from the same seed, and the choices never depend on what is reported,
        // so they play identical games and their timings compare like with like.
        std::mt19937_64 rng(7);
        double report_us = 0, upload_us = 0;
        long reports = 0, uploads = 0, refused = 0;
        for (int g = 0; g < games; ++g) {
            Game game;
            game.follows_moves = true;
            std::vector<int> deck(52);
            for (int i = 0; i < 52; ++i) deck[static_cast<size_t>(i)] = i;
            std::shuffle(deck.begin(), deck.end(), rng);
            game.deck = deck;
            // The phone's table is played separately from the server's game; the two meet through
            // the calls below, each of which returns an empty text when it accepts.
            Table phone = new_table(false, true);
            phone.computer = {false, false};
            phone.Deck = CardList(deck);
            deal(phone, 0);
            for (int seat = 0; seat < 2; ++seat)
                refused += !server::take_arrangement(game, seat, {phone.Deck.to_vector(), phone.faceup[seat].to_vector(),
                                                                 phone.facedown[seat].to_vector(), phone.hand[seat].to_vector()})
                                .empty();
            start_play(phone);
            game.turn = server::open_play(game);
            // The cap of 1500 turns ends a game in which the seats keep picking up and throwing
            // without a winner.
            for (int turn = 0; turn < 1500 && !phone.over(); ++turn) {
                const int seat = phone.seat_to_move();
                // One turn can hold several moves, so the seat goes on until the model passes the
                // move to the other.
                while (phone.seat_to_move() == seat) {
                    const Move move = choose(phone, seat, rng);
                    if (report && move.kind != MoveKind::Decline) {
                        // An accepted offer is sent as a throw of the offered cards. It is built
                        // before apply below changes the phone's table.
                        const Move sent = move.kind == MoveKind::Accept ? Move::throw_cards(phone.offer) : move;
                        const auto start = std::chrono::steady_clock::now();
                        refused += !server::play_reported(game, seat, sent).empty();
                        report_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
                        ++reports;
                    }
                    apply(phone, seat, move);
                }
                const auto start = std::chrono::steady_clock::now();
                // The upload shows the table after the whole turn. Its time includes gathering the
                // nine lists, while the hand-over below stays outside the clock.
                refused += !server::follow_upload(game, seat, lists(phone), [] { return false; }).empty();
                upload_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
                ++uploads;
                if (!phone.over()) refused += !server::hand_over(game, seat, 1 - seat).empty();
                game.turn = 1 - seat;
            }
        }
        // The second pass makes no reports, so its average is printed as 0 instead of dividing by
        // zero.
        std::printf("%-22s %d games: %ld reports, %.2f us each; %ld uploads, %.2f us each; %ld refused\n",
                    report ? "every move reported:" : "no move reported:", games, reports,
                    reports ? report_us / static_cast<double>(reports) : 0.0, uploads, upload_us / static_cast<double>(uploads),
                    refused);
    }
}
