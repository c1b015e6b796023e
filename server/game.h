#pragma once
// One game between two seats, as the server holds it in memory. Fields marked "not stored" change on
// polls and are kept in memory only (on a shared database, the presence table carries a seat's among
// processes); everything else is written to the store on every change.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/game_model.h"

namespace valcor::server {

enum class ActionKind { discard = 1, pickup = 2, pickup_fd = 3 };

// A reported move waiting to be handed to the other seat.
struct Action {
    int seq = 0;
    int seat = 0;
    ActionKind kind = ActionKind::discard;
    std::string data;  // card list for a discard, card id for a face-down pick-up
};

struct Seat {
    bool joined = false;    // this generation's player has joined (a rematch keeps only the device)
    std::string device;     // seats are given by device code
    std::string name;       // already cleaned of tag characters
    int avatar = 0;
    bool rearranged = false;
    std::string deck, fu, fd, hand;  // as sent with send_rearrange.php
    int delivered = 0;      // highest sequence of the other seat's actions handed to this seat
    // not stored
    int64_t last_seen_ms = 0;
    int known_turn = 0;     // the turn_id this seat holds, as far as the server knows
    std::string parity;
    int64_t parity_ms = 0;  // when the fingerprint last changed, to tell the newer of two processes' values
    double tokens = -1;     // rate limit bucket; negative until first use
    int64_t tokens_ms = 0;
    // what the shared database is known to hold of the three fields above
    int64_t flushed_seen_ms = -1;
    int64_t flushed_parity_ms = -1;
    int flushed_known = -1;

    // A change of fingerprint is stamped so that the newest wins across processes.
    void report_parity(const std::string& value, int64_t now) {
        if (value.empty() || value == parity) return;
        parity = value;
        parity_ms = std::max(now, parity_ms + 1);
    }
};

struct Game {
    int id = 0;
    std::string code;
    int generation = 0;     // rises with each rematch under the same code
    bool pickup_on = false;
    bool sevens_on = false;
    std::vector<int> deck;
    bool started = false;
    bool over = false;      // set_game_over.php
    bool abandoned = false; // a seat stopped polling; the game cannot continue
    int turn = -1;
    int turn_id = 0;
    int first_turn = -1;
    int last_ender = -1;    // seat that called next_turn.php last
    int next_seq = 1;
    std::vector<Action> actions;
    bool has_table = false;
    std::array<std::string, 9> table;  // deck, pile, cleared, player0 hand/fu/fd, player1 hand/fu/fd
    // The last table's place in the game: the actions before it are in it (a phone that comes back
    // takes the table and the actions after it), who sent it, and in which turn.
    int table_seq = 0;
    int table_seat = -1;
    int table_turn_id = -1;
    std::array<Seat, 2> seats;
    // The server's own copy of the table, which every reported move must follow (move_checks.h);
    // games stored before the server kept one are played without it.
    bool follows_moves = false;
    Table model;
    Table turn_start;  // the model as the turn began, certain: moves filled in for lost reports are not
    int64_t created_ms = 0;
    int64_t held_until_ms = 0;  // a rematch keeps its seats for the devices that played until then
    // not stored
    int64_t last_active_ms = 0;
    int64_t clock_ms = 0;   // when the player to move last started a clock: the turn began or he moved
    int64_t version = -1;   // the stored row's version, for a shared database
    std::mutex mutex;

    bool finished() const { return over || abandoned; }

    std::string snapshot() const;
    // Restores the stored fields; nullopt when the text is not a snapshot.
    static bool restore(Game& game, const std::string& text);
};

// A new game under a code (a fresh random one when empty) with a freshly shuffled deck; a rematch
// keeps the seats and rules of the previous game.
std::shared_ptr<Game> fresh_game(const std::string& code, const Game* previous, int64_t now);

// A uniform draw from 0 to bound - 1 from the system's cryptographic source.
uint32_t random_below(uint32_t bound);

// Whether the device sat at one of the game's seats.
bool played_in(const Game& game, const std::string& device);
// After a game ends, its code's rematch keeps both seats for the two devices that played: a finished
// game for hold_ms from its last request, a rematch one of them started until held_until_ms.
bool seats_held(const Game& game, int64_t now, int64_t hold_ms);

}  // namespace valcor::server
