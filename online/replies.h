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
    int away = -1;         // seconds since the friend was last heard of; -1: not given
    int leave_after = -1;  // seconds of silence after which the game is given up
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

// A move reported by either seat since the last table, as a returning phone replays it.
struct ReportedMove {
    int seat = -1;
    enum Kind { Discard = 1, Pickup = 2, PickupFaceDown = 3 } kind = Discard;
    std::vector<int> cards;  // the discarded cards, or the face-down card turned over
};
// All a phone that comes back needs to lay its table out as the game stands.
struct RejoinReply {
    std::string error;
    std::string status;  // as the poll's: "0" over, "9" a player has left
    bool pickup_on = false, sevens_on = false;
    std::vector<int> deck;  // the game's deck as dealt
    int rearranged = 0;     // 0: this seat has not sent its arrangement, 1: it has, 2: both have
    std::vector<int> own_hand, own_fu, own_fd, opponent_hand, opponent_fu, opponent_fd;
    int first_turn = -1, turn = -1, turn_id = -1, last_ender = -1;
    int clock_age = 0;      // seconds since the player to move began his turn or last moved
    bool has_table = false;
    bool ending = false;    // the turn holder sent the table and is handing the turn over
    SyncReply table;        // the last table (zones by seat), when there is one
    std::vector<ReportedMove> moves;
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
// The deck and a table, when given, must each hold the 52 cards once.
std::optional<RejoinReply> read_rejoin(std::string_view reply);

}  // namespace valcor::online
