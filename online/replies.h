#pragma once
// The game server's replies as the online screens read them. Each reader looks at the whole reply
// before anything is applied: a reply that is too long, holds an integer tag that is not a number,
// or a card list that is not a set of real card ids is refused whole (nullopt), with nothing changed.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valcor::online {

// Far above anything the server sends (a full table is about 200 bytes).
inline constexpr std::size_t max_reply_bytes = 16 * 1024;
// Names and codes are short; anything longer is not from our server.
inline constexpr std::size_t max_name_bytes = 64;

// A card list: ids 0..51, none twice; the empty text is the empty list.
std::optional<std::vector<int>> read_cards(std::string_view text);
// An integer tag: -1 when missing or empty, nullopt when present but not a number.
std::optional<int> read_int(std::string_view reply, std::string_view tag);

struct NewGameReply {
    int error = -1;
    std::string game_code;
    int game_id = -1;
};
struct JoinReply {
    int error = -1;
    int player_id = -1;
    int game_id = -1;
    std::string host;
};
struct PlayerRecord {
    int player_id = -1;
    std::string name;
    int avatar = 0;
};
struct WaitingReply {
    std::string status;
    std::vector<PlayerRecord> players;
};
struct GameReply {
    std::string error;
    bool pickup_on = false, sevens_on = false;
    std::string deck_text;
    std::optional<std::vector<int>> deck;  // nullopt: not a list of distinct card ids
};
struct CheckInReply {
    std::string error;
    std::vector<int> discard;
    std::string next_turn;
    bool pickup = false;
    int pickup_fd = -1;
    std::string status;
    int turn_id = -1;  // the server's turn number; -1: not given
};
struct TurnReply {
    int error = -1;
    int turn_matches = -1, parity_matches = -1, turn_id = -1, turn = -1;
};
struct SetTurnReply {
    int turn_id = -1;  // -1: empty
    int turn = -1;
};
struct RearrangeReply {
    std::string error;
    int players_ready = -1;
    std::vector<int> hand, fu, fd;
    int first_turn = -1, turn_id = -1;
};
// Zones by seat: deck, pile, cleared, seat 0's hand, face-up, face-down, seat 1's three.
struct SyncReply {
    std::string error;
    std::array<std::vector<int>, 9> zones;
};

std::optional<NewGameReply> read_new_game(std::string_view reply);
std::optional<JoinReply> read_join(std::string_view reply);
std::optional<WaitingReply> read_waiting(std::string_view reply);
std::optional<GameReply> read_game(std::string_view reply);
std::optional<CheckInReply> read_check_in(std::string_view reply);
std::optional<TurnReply> read_turn(std::string_view reply);
std::optional<SetTurnReply> read_set_turn(std::string_view reply);
std::optional<RearrangeReply> read_rearrange(std::string_view reply);
// A table download must hold each of the 52 cards exactly once.
std::optional<SyncReply> read_sync(std::string_view reply);

}  // namespace valcor::online
