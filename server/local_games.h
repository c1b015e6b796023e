#pragma once
// The games of a server process that keeps them alone: all in memory, each change made durable
// before its request is answered: appended to the journal and written to this process's own database
// behind (game_journal.h), or, when the rows are to survive a power cut, committed to them first
// (through the group-commit writer).
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "server/game_journal.h"
#include "server/game_table.h"
#include "server/games.h"
#include "server/store_writer.h"

namespace valcor::server {

class LocalGames final : public Games {
public:
    // Loads the stored games; `now` counts as every seat's last poll, since nobody could poll while
    // the server was down.
    LocalGames(GameRows& rows, StoreWriter& writer, size_t max_games, int64_t rematch_hold_ms, int64_t now);

    void with_game(int id, Work work) override;
    void host_game(const std::string& device, int64_t now, Work work) override;
    void game_for_code(const std::string& code, const std::string& device, int64_t now, Work work) override;
    void sweep(int64_t now, int64_t idle_ms) override;
    size_t live_games() const override;
    void drain() override;

private:
    // Runs the work on the game, locked by the caller, and answers once its change is stored.
    void run(Game* game, const Work& work);
    // Called with games_mutex_ held exclusively.
    std::shared_ptr<Game> create_game(const std::string& code_to_reuse, const Game* previous, int64_t now);

    GameRows& rows_;
    StoreWriter& writer_;
    std::unique_ptr<GameJournal> journal_;  // nullptr: every change is committed before its reply
    const size_t max_games_;
    const int64_t rematch_hold_ms_;
    mutable std::shared_mutex games_mutex_;
    GameTable games_;
    std::unordered_map<std::string, int> codes_;           // game code -> its current game
    std::unordered_map<std::string, std::string> hosted_;  // host device -> code of its latest game
};

}  // namespace valcor::server
