#include "server/game.h"

#include <openssl/rand.h>

#include <charconv>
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

std::vector<int> shuffled_deck() {
    std::vector<int> deck(52);
    for (int i = 0; i < 52; ++i) deck[static_cast<size_t>(i)] = i;
    for (size_t i = deck.size() - 1; i > 0; --i) std::swap(deck[i], deck[random_below(static_cast<uint32_t>(i + 1))]);
    return deck;
}

std::string random_code() {
    std::string code;
    for (int i = 0; i < 5; ++i) code.push_back(code_alphabet[random_below(code_alphabet.size())]);
    return code;
}

}  // namespace

uint32_t random_below(uint32_t bound) {
    // Rejection sampling keeps the draw uniform.
    uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
            throw std::runtime_error("no random source");
        if (value < limit) return value % bound;
    }
}

bool played_in(const Game& game, const std::string& device) {
    return !device.empty() && (game.seats[0].device == device || game.seats[1].device == device);
}

bool seats_held(const Game& game, int64_t now, int64_t hold_ms) {
    if (game.finished()) return now - game.last_active_ms < hold_ms;
    return now < game.held_until_ms;
}

std::shared_ptr<Game> fresh_game(const std::string& code, const Game* previous, int64_t now) {
    auto game = std::make_shared<Game>();
    // Random ids so that one game's number tells nothing about another's.
    game->id = static_cast<int>(random_below(0x7FFFFFFF - 1) + 1);
    game->code = code.empty() ? random_code() : code;
    if (previous) {
        game->generation = previous->generation + 1;
        game->pickup_on = previous->pickup_on;
        game->sevens_on = previous->sevens_on;
        for (size_t s = 0; s < 2; ++s) {
            game->seats[s].device = previous->seats[s].device;
            game->seats[s].name = previous->seats[s].name;
            game->seats[s].avatar = previous->seats[s].avatar;
        }
    }
    game->deck = shuffled_deck();
    game->follows_moves = true;
    game->created_ms = now;
    game->last_active_ms = now;
    for (Seat& seat : game->seats) seat.last_seen_ms = now;
    return game;
}

namespace {

// The snapshot is written on every stored change, so it is built by appending to one string.
void put(std::string& out, int64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void put_line(std::string& out, std::string_view key, std::initializer_list<int64_t> values) {
    out += key;
    for (int64_t value : values) {
        out += ' ';
        put(out, value);
    }
    out += '\n';
}

void put_line(std::string& out, std::string_view key, std::string_view text) {
    out += key;
    out += ' ';
    out += text;
    out += '\n';
}

}  // namespace

// One "key value" per line; names and lists never hold a line break, so lines split cleanly.
std::string Game::snapshot() const {
    std::string out;
    out.reserve(2048);
    out += "v 1\n";
    put_line(out, "code", code);
    put_line(out, "gen", {generation});
    put_line(out, "rules", {pickup_on, sevens_on});
    out += "deck ";
    put_card_list(out, CardList(deck));
    out += '\n';
    put_line(out, "flags", {started, over, abandoned});
    put_line(out, "turn", {turn, turn_id, first_turn, last_ender, next_seq});
    put_line(out, "created", {created_ms});
    put_line(out, "held", {held_until_ms});
    put_line(out, "table", {has_table});
    put_line(out, "tablefrom", {table_seq, table_seat, table_turn_id});
    for (size_t i = 0; i < table.size(); ++i) {
        out += 't';
        put(out, static_cast<int64_t>(i));
        out += ' ';
        out += table[i];
        out += '\n';
    }
    if (follows_moves) {
        out += "model ";
        put_model_text(out, model);
        out += "\nturnstart ";
        put_model_text(out, turn_start);
        out += '\n';
    }
    for (int s = 0; s < 2; ++s) {
        const Seat& seat = seats[static_cast<size_t>(s)];
        const char digit[2] = {static_cast<char>('0' + s), '\0'};
        out += "seat";
        out += digit;
        for (int64_t value : {int64_t{seat.joined}, int64_t{seat.avatar}, int64_t{seat.rearranged}, int64_t{seat.delivered}}) {
            out += ' ';
            put(out, value);
        }
        out += ' ';
        out += seat.device;
        out += '\n';
        for (auto [key, text] : {std::pair{"name", &seat.name}, std::pair{"deck", &seat.deck}, std::pair{"fu", &seat.fu},
                                 std::pair{"fd", &seat.fd}, std::pair{"hand", &seat.hand}}) {
            out += key;
            put_line(out, digit, *text);
        }
    }
    for (const Action& action : actions) {
        out += "act";
        for (int64_t value : {action.seq, action.seat, static_cast<int>(action.kind)}) {
            out += ' ';
            put(out, value);
        }
        out += ' ';
        out += action.data;
        out += '\n';
    }
    return out;
}

bool Game::restore(Game& game, const std::string& text) {
    std::istringstream in(text);
    std::string line;
    bool versioned = false;
    while (std::getline(in, line)) {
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
            game.table[static_cast<size_t>(key[1] - '0')] = rest;
        } else if (key == "model") {
            game.follows_moves = read_model(game.model, rest);
            if (!game.follows_moves) return false;
        } else if (key == "turnstart") {
            if (!read_model(game.turn_start, rest)) return false;
        } else if (key == "act") {
            Action action;
            int kind = 0;
            values >> action.seq >> action.seat >> kind;
            values >> std::ws;
            std::getline(values, action.data);
            action.kind = static_cast<ActionKind>(kind);
            game.actions.push_back(action);
        } else if (!key.empty() && (key.back() == '0' || key.back() == '1')) {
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
    return versioned;
}

}  // namespace valcor::server
