#pragma once
// The games the protocol plays on, however they are kept: in this process with its own database
// (LocalGames), or in a database that several server processes share (SharedGames). The protocol
// sees only this: work run on one game, locked, whose reply goes out once what it changed is stored.
#include <cstdint>
#include <functional>
#include <string>

#include "server/game.h"

namespace valcor::server {

class Games {
public:
    // What running work on a game did: whether the game must be stored, and how to answer once it
    // is (ok false: storing failed).
    struct Outcome {
        bool changed = false;
        std::function<void(bool ok)> answer;
    };
    // Gets the game, locked, or nullptr when there is none. It may run more than once, each time on
    // the game as it then stands, when another process changed the game meanwhile.
    using Work = std::function<Outcome(Game* game)>;

    virtual ~Games() = default;

    virtual void with_game(int id, Work work) = 0;
    // A new game for the host with this device: the rematch of the host's finished game under its
    // code, else a game under a fresh code; nullptr when none can be made now.
    virtual void host_game(const std::string& device, int64_t now, Work work) = 0;
    // The game a code names now for a device that joins; a finished game gives way to its rematch,
    // unless its seats are still held for its players (seats_held) and the device is not one of them:
    // then the finished game itself. nullptr for no such code.
    virtual void game_for_code(const std::string& code, const std::string& device, int64_t now, Work work) = 0;
    // Removes games idle for longer than idle_ms.
    virtual void sweep(int64_t now, int64_t idle_ms) = 0;
    virtual size_t live_games() const = 0;
    // Waits until everything handed over so far is stored and answered.
    virtual void drain() = 0;
    // What the store did since the last call, as one line; empty when there is nothing to tell.
    virtual std::string figures() const { return {}; }
};

}  // namespace valcor::server
