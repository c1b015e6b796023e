/*
 * Creates games and turns their stored state into text and back. fresh_game draws the id, the deck
 * and, if needed, the code through random_below. snapshot and restore are a pair: keys, and the
 * order of values within a line, must agree in both, so a new stored field needs a change in each.
 * restore skips keys it does not know and leaves fields without a line as they were.
 */
#include "server/game.h"

#include <openssl/rand.h>

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <utility>
#include <stdexcept>
#include <string_view>

#include "online/common/common.h"
#include "server/move_checks.h"

namespace valcor::server {

namespace {

// No 0/O or 1/I/L, so a code read aloud or typed cannot be mistaken.
constexpr std::string_view code_alphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

// A Fisher-Yates shuffle: each position swaps with a draw from 0 to i, itself included, which
// makes all orders equally likely.
std::vector<int> shuffled_deck() {
    std::vector<int> deck(52);
    for (int i = 0; i < 52; ++i) deck[static_cast<size_t>(i)] = i;
    for (size_t i = deck.size() - 1; i > 0; --i) std::swap(deck[i], deck[random_below(static_cast<uint32_t>(i + 1))]);
    return deck;
}

// Five draws from 31 characters give 28,629,151 codes; whether one is already in use is not
// checked here.
std::string random_code() {
    std::string code;
    for (int i = 0; i < 5; ++i) code.push_back(code_alphabet[random_below(code_alphabet.size())]);
    return code;
}

}  // namespace

// bound must not be 0. For 52 the limit is 4294967248, a multiple of 52, and the 48 values from
// there up are drawn again; kept, they would make remainders 0 to 47 slightly more likely than 48
// to 51.
uint32_t random_below(uint32_t bound) {
    // Rejection sampling keeps the draw uniform.
    uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        uint32_t value = 0;
        // Throws when the source fails, so no deck or code is built from a predictable value.
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
            throw std::runtime_error("no random source");
        if (value < limit) return value % bound;
    }
}

bool played_in(const Game& game, const std::string& device) {
    // Without the check for empty, a caller with no device code would match a seat nobody has
    // taken.
    return !device.empty() && (game.seats[0].device == device || game.seats[1].device == device);
}

bool seats_held(const Game& game, int64_t now, int64_t hold_ms) {
    // With hold_ms 60000 and a last request at 100000, the seats are held up to 159999 and free at
    // 160000.
    if (game.finished()) return now - game.last_active_ms < hold_ms;
    return now < game.held_until_ms;
}

std::shared_ptr<Game> fresh_game(const std::string& code, const Game* previous, int64_t now) {
    auto game = std::make_shared<Game>();
    // Random ids so that one game's number tells nothing about another's.
    game->id = static_cast<int>(random_below(0x7FFFFFFF - 1) + 1);
    // The code is not taken from `previous`: a rematch has to pass it, or it gets a new one.
    game->code = code.empty() ? random_code() : code;
    if (previous) {
        game->generation = previous->generation + 1;
        game->pickup_on = previous->pickup_on;
        game->sevens_on = previous->sevens_on;
        for (size_t s = 0; s < 2; ++s) {
            // `joined` is not copied, so both players have to join again; hands, actions and table
            // start empty too.
            game->seats[s].device = previous->seats[s].device;
            game->seats[s].name = previous->seats[s].name;
            game->seats[s].avatar = previous->seats[s].avatar;
        }
    }
    game->deck = shuffled_deck();
    game->follows_moves = true;
    game->created_ms = now;
    game->last_active_ms = now;
    // Left at 0, the seats would look silent since the epoch.
    for (Seat& seat : game->seats) seat.last_seen_ms = now;
    return game;
}

namespace {

// The snapshot is written on every stored change: its hundred short pieces go into room made
// beforehand with plain stores, not appended one by one to a string that checks its end each time.
struct TextWriter {
    // The next free byte. No write checks for the end, so the caller must reserve enough room
    // first.
    char* at;

    void text(std::string_view value) {
        std::memcpy(at, value.data(), value.size());
        at += value.size();
    }
    void put(char c) { *at++ = c; }
    void number(int64_t value) { at = std::to_chars(at, at + number_room, value).ptr; }
    void line(std::string_view key, std::initializer_list<int64_t> values) {
        text(key);
        for (int64_t value : values) {
            put(' ');
            number(value);
        }
        put('\n');
    }
    void line(std::string_view key, std::string_view value) {
        text(key);
        put(' ');
        text(value);
        put('\n');
    }

    static constexpr size_t number_room = 20;  // an int64_t, its sign included
};

}  // namespace

// One "key value" per line; names and lists never hold a line break, so lines split cleanly.
std::string Game::snapshot() const {
    // Keys, spaces and line ends, and every number with the space before it, fit in the fixed room.
    size_t room = 512 + 48 * (TextWriter::number_room + 1) + code.size() + card_list_room + 2 * model_text_room;
    // Texts are copied unescaped, so their sizes are exactly the room they need.
    for (const std::string& list : table) room += list.size();
    for (const Seat& seat : seats)
        room += seat.device.size() + seat.name.size() + seat.deck.size() + seat.fu.size() + seat.fd.size() + seat.hand.size();
    // The 8 covers "act", the space before the data and the line end, 5 characters in all; each of
    // the three numbers brings its own space.
    for (const Action& action : actions) room += 8 + 3 * (TextWriter::number_room + 1) + action.data.size();
    thread_local std::string scratch;
    // Only grows, so later snapshots on this thread reuse the memory. The writer takes its pointer
    // afterwards, because resize may move the buffer.
    if (scratch.size() < room) scratch.resize(room);
    TextWriter out{scratch.data()};
    out.text("v 1\n");
    out.line("code", code);
    out.line("gen", {generation});
    out.line("rules", {pickup_on, sevens_on});
    out.text("deck ");
    out.at = put_card_list(out.at, deck);
    out.put('\n');
    // Flags are written as 0 or 1, the form in which restore's stream reads a bool.
    out.line("flags", {started, over, abandoned});
    out.line("turn", {turn, turn_id, first_turn, last_ender, next_seq});
    out.line("created", {created_ms});
    out.line("held", {held_until_ms});
    out.line("table", {has_table});
    out.line("tablefrom", {table_seq, table_seat, table_turn_id});
    // Nine entries, so one digit is enough: t0 to t8.
    for (size_t i = 0; i < table.size(); ++i) {
        out.put('t');
        out.put(static_cast<char>('0' + i));
        out.put(' ');
        out.text(table[i]);
        out.put('\n');
    }
    // A game without a model gets no such lines, and restore then leaves follows_moves at its
    // default, false.
    if (follows_moves) {
        out.text("model ");
        out.at = put_model_text(out.at, model);
        out.text("\nturnstart ");
        out.at = put_model_text(out.at, turn_start);
        out.put('\n');
    }
    for (int s = 0; s < 2; ++s) {
        const Seat& seat = seats[static_cast<size_t>(s)];
        const char digit = static_cast<char>('0' + s);
        out.text("seat");
        out.put(digit);
        for (int64_t value : {int64_t{seat.joined}, int64_t{seat.avatar}, int64_t{seat.rearranged}, int64_t{seat.delivered}}) {
            out.put(' ');
            out.number(value);
        }
        out.put(' ');
        // The device stands last, so an empty one does not shift the numbers; it is read back as
        // one word and so must not hold a space.
        out.text(seat.device);
        out.put('\n');
        for (auto [key, text] : {std::pair{"name", &seat.name}, std::pair{"deck", &seat.deck}, std::pair{"fu", &seat.fu},
                                 std::pair{"fd", &seat.fd}, std::pair{"hand", &seat.hand}}) {
            out.text(key);
            out.put(digit);
            out.put(' ');
            out.text(*text);
            out.put('\n');
        }
    }
    for (const Action& action : actions) {
        out.text("act");
        // The kind is stored as its number, so renumbering ActionKind would change the meaning of
        // saved games.
        for (int64_t value : {int64_t{action.seq}, int64_t{action.seat}, int64_t{static_cast<int>(action.kind)}}) {
            out.put(' ');
            out.number(value);
        }
        out.put(' ');
        out.text(action.data);
        out.put('\n');
    }
    return std::string(scratch.data(), static_cast<size_t>(out.at - scratch.data()));
}

// Expects a newly made Game, since actions are appended to those already there. After false the
// game may be partly filled and should be dropped.
bool Game::restore(Game& game, const std::string& text) {
    std::istringstream in(text);
    std::string line;
    bool versioned = false;
    while (std::getline(in, line)) {
        // Splits at the first space only, so names and lists keep theirs. A line without a space
        // is all key, with an empty value.
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        std::istringstream values(rest);
        if (key == "v") {
            versioned = rest == "1";
        } else if (key == "code") {
            game.code = rest;
        } else if (key == "gen") {
            values >> game.generation;
        } else if (key == "rules") {
            values >> game.pickup_on >> game.sevens_on;
        } else if (key == "deck") {
            game.deck = Common::read_card_list(rest);
        } else if (key == "flags") {
            values >> game.started >> game.over >> game.abandoned;
        } else if (key == "turn") {
            values >> game.turn >> game.turn_id >> game.first_turn >> game.last_ender >> game.next_seq;
        } else if (key == "created") {
            values >> game.created_ms;
        } else if (key == "held") {
            values >> game.held_until_ms;
        } else if (key == "table") {
            values >> game.has_table;
        } else if (key == "tablefrom") {
            values >> game.table_seq >> game.table_seat >> game.table_turn_id;
        } else if (key.size() == 2 && key[0] == 't' && key[1] >= '0' && key[1] <= '8') {
            // t0 and t1 also end in a seat digit, so this case has to come before the seat branch
            // below.
            game.table[static_cast<size_t>(key[1] - '0')] = rest;
        } else if (key == "model") {
            game.follows_moves = read_model(game.model, rest);
            // An unreadable model rejects the whole text; otherwise the game would go on with its
            // moves unchecked.
            if (!game.follows_moves) return false;
        } else if (key == "turnstart") {
            if (!read_model(game.turn_start, rest)) return false;
        } else if (key == "act") {
            Action action;
            int kind = 0;
            values >> action.seq >> action.seat >> kind;
            // Skips the space before the data. If there is no data, getline then fails and leaves
            // it empty.
            values >> std::ws;
            std::getline(values, action.data);
            action.kind = static_cast<ActionKind>(kind);
            game.actions.push_back(action);
        } else if (!key.empty() && (key.back() == '0' || key.back() == '1')) {
            // The last character picks the seat and the rest the field: "fd1" is `fd` of seat 1.
            // The game's own "deck" has no digit, so it stays apart from "deck0".
            Seat& seat = game.seats[static_cast<size_t>(key.back() - '0')];
            std::string field = key.substr(0, key.size() - 1);
            if (field == "seat") {
                values >> seat.joined >> seat.avatar >> seat.rearranged >> seat.delivered >> seat.device;
            } else if (field == "name") {
                seat.name = rest;
            } else if (field == "deck") {
                seat.deck = rest;
            } else if (field == "fu") {
                seat.fu = rest;
            } else if (field == "fd") {
                seat.fd = rest;
            } else if (field == "hand") {
                seat.hand = rest;
            }
        }
    }
    // False when there was no "v" line or it named a version other than 1.
    return versioned;
}

}  // namespace valcor::server
