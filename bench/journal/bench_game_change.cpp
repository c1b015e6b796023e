// What one change of a game costs the thread that answers it, part by part: the stored text of a game
// in play (two seats, the server's own table, pending moves), and that text put into the journal, for
// GAMES such games changed in turn (so that, as in the server, they are not all in the cache).
// Usage: bench_game_change [GAMES] [ROUNDS]   (defaults 14000 20), in a fresh temporary folder.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "online/common/common.h"
#include "server/game.h"
#include "server/game_journal.h"
#include "server/move_checks.h"

using namespace valcor;
using namespace valcor::server;

namespace {

// A game some turns into play, with what its requests leave in it.
std::shared_ptr<Game> game_in_play(int number) {
    auto game = fresh_game("", nullptr, 1'000'000);
    game->id = number + 1;
    Table dealt = new_table(false, true);
    dealt.Deck = CardList(game->deck);
    deal(dealt, 0);
    for (int s = 0; s < 2; ++s) {
        Seat& seat = game->seats[static_cast<size_t>(s)];
        seat.joined = true;
        seat.device = "DEVICE" + std::to_string(number) + "-" + std::to_string(s);
        seat.name = s ? "Friend of the host" : "Host";
        seat.avatar = 100 + s;
        seat.deck = Common::Card_List_CSV(dealt.Deck.to_vector());
        seat.fu = Common::Card_List_CSV(dealt.faceup[s].to_vector());
        seat.fd = Common::Card_List_CSV(dealt.facedown[s].to_vector());
        seat.hand = Common::Card_List_CSV(dealt.hand[s].to_vector());
        take_arrangement(*game, s, {dealt.Deck.to_vector(), dealt.faceup[s].to_vector(), dealt.facedown[s].to_vector(),
                                    dealt.hand[s].to_vector()});
        seat.rearranged = true;
    }
    game->started = true;
    game->turn = game->first_turn = open_play(*game);
    game->turn_id = 1;
    // A few turns: the seat to move throws the first card it may, or takes the pile.
    for (int turn = 0; turn < 6 && !game->model.over(); ++turn) {
        const int seat = game->model.seat_to_move();
        Move move = Move::pick_up();
        for (int id : game->model.playing_row(seat))
            if (legal(game->model, seat, Move::throw_cards({id}))) {
                move = Move::throw_cards({id});
                break;
            }
        play_reported(*game, seat, move);
        game->actions.push_back(Action{game->next_seq++, seat, ActionKind::discard, std::to_string(move.cards.empty() ? 0 : move.cards[0])});
        if (game->model.seat_to_move() != seat) {
            game->turn = game->model.seat_to_move();
            game->turn_start = game->model;
            ++game->turn_id;
        }
    }
    const Table& t = game->model;
    const CardList* zones[9] = {&t.Deck, &t.Pile, &t.Cleared, &t.hand[0], &t.faceup[0], &t.facedown[0], &t.hand[1], &t.faceup[1], &t.facedown[1]};
    for (size_t i = 0; i < 9; ++i) game->table[i] = Common::Card_List_CSV(zones[i]->to_vector());
    game->has_table = true;
    return game;
}

template <typename Work>
double micros_each(int games, int rounds, Work work) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (int g = 0; g < games; ++g) work(g, round);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
           (double(games) * rounds);
}

}  // namespace

int main(int argc, char** argv) {
    const int games = argc > 1 ? std::atoi(argv[1]) : 14000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    std::vector<std::shared_ptr<Game>> played;
    for (int g = 0; g < games; ++g) played.push_back(game_in_play(g));
    char folder[] = "/tmp/bench_game_change_XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    size_t bytes = 0;
    const double snapshot_us = micros_each(games, rounds, [&](int g, int) { bytes += played[size_t(g)]->snapshot().size(); });
    double change_us = 0;
    {
        auto store = open_sqlite_store(std::string(folder) + "/games.db");
        StoreWriter writer(*store);
        GameJournal journal(*store->game_rows()->journal_path(), *store->game_rows(), writer, std::chrono::milliseconds(5000));
        change_us = micros_each(games, rounds, [&](int g, int round) {
            Game& game = *played[size_t(g)];
            game.last_active_ms = round;
            journal.put(StoredGame{game.id, game.code, game.last_active_ms, game.snapshot()});
        });
    }
    std::filesystem::remove_all(folder);
    std::printf("game change: %d games in play, %d rounds: stored text %.0f bytes, built in %.2f us; "
                "built and put into the journal %.2f us\n",
                games, rounds, double(bytes) / (double(games) * rounds), snapshot_us, change_us);
    return 0;
}
