#pragma once
// The values of the `error` tag in the replies, by what they tell the client.
namespace valcor::server {

enum class ProtocolError : int {
    none = 0,
    server = 1,       // new_game/join_game/start_game: "Server error"; also every malformed request
    unknown = 2,      // no such game or code; get_turn: the other player has not ended a turn yet
    old_version = 3,  // the client must be updated
    maintenance = 4,  // new games are not taken now
    refused_move = 5, // a move from the wrong seat, with cards the seat does not hold, or against the rules
    full = 9,         // join_game: both seats are taken
};

constexpr int code_of(ProtocolError error) { return static_cast<int>(error); }

}  // namespace valcor::server
