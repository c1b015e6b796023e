#pragma once
// Games kept in PostgreSQL for several stateless server processes: any request for any game may reach
// any process. Each request is run against the game as the database holds it: requests are grouped in
// batches per shard (games are spread over the shards by id), each batch reads its games in one
// statement (the state itself only when this process holds an older version). A request that changed
// nothing the other processes must see is answered at once; the changed games go to the shard's writer,
// which writes them on a second connection in one statement, with a version check so that two
// processes never overwrite each other's change, and answers their requests once that is committed; a
// request whose game changed meanwhile runs again. Until its write is done a game takes no new request:
// those wait and run on the written state. Reads of other games go on meanwhile. What polls change
// (last seen, last fingerprint, the turn a seat holds) goes to a presence table in the same statement:
// a new fingerprint or turn at once, a later "last seen" at most every flush interval (a write of
// "last seen" alone does not wait for the disk).
//
// A process counts no seat as last seen before its own start: when every process was down, nobody
// could poll, and the player timeout counts again from the start.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/clock.h"
#include "server/game.h"
#include "server/games.h"

namespace valcor::server {

class PgConnection;

class SharedGames final : public Games {
public:
    // max_games: games held at most by all processes together (a rematch is always let through);
    // rematch_hold_ms: see seats_held.
    SharedGames(const std::string& url, int connections, const Clock& clock, int presence_flush_ms, int batch_us,
                size_t max_games, int64_t rematch_hold_ms);
    ~SharedGames() override;
    SharedGames(const SharedGames&) = delete;
    SharedGames& operator=(const SharedGames&) = delete;

    void with_game(int id, Work work) override;
    void host_game(const std::string& device, int64_t now, Work work) override;
    void game_for_code(const std::string& code, const std::string& device, int64_t now, Work work) override;
    // Removes games with no request for idle_ms, in the database and in this process's cache.
    void sweep(int64_t now, int64_t idle_ms) override;
    // The games this process has cached.
    size_t live_games() const override;
    void drain() override;
    // What the batches did since the last call.
    std::string figures() const override;

private:
    // Runs on a connection between batches, for the lobby's look-ups and inserts.
    using Task = std::function<void(PgConnection&)>;
    // Tasks keyed alike run in order on the same connection.
    void run_task(size_t key, Task task);

    struct PendingWrite;
    struct Job {
        int game_id = 0;
        Work work;
        Task task;
        int64_t queued_us = 0;
        int attempt = 0;
        std::shared_ptr<PendingWrite> finished;  // a write the writer is done with
    };
    struct Counters;
    struct Shard;
    void run(Shard& shard);
    void run_batch(Shard& shard, std::deque<Job>& jobs);
    void write_loop(Shard& shard);
    // On the shard's thread: answers or runs again what waited for a write.
    void complete(Shard& shard, PendingWrite& write, std::deque<Job>& again);

    const Clock& clock_;
    const size_t max_games_;
    const int64_t rematch_hold_ms_;
    const int presence_flush_ms_;
    const int batch_us_;
    const int64_t start_ms_;
    std::vector<std::unique_ptr<Shard>> shards_;
    std::unique_ptr<Counters> counters_;
};

}  // namespace valcor::server
