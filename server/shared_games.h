#pragma once
// Games kept in PostgreSQL for several stateless server processes: any request for any game may reach
// any process. Each request is run against the game as the database holds it: requests are grouped in
// batches per connection (games are spread over the connections by id), each batch reads its games in
// one statement and writes the changed ones in one more, with a version check so that two processes
// never overwrite each other's change; a request whose game changed meanwhile runs again. What polls
// change (last seen, last fingerprint, the turn a seat holds) goes to a presence table in the same
// statement: a new fingerprint or turn at once, a later "last seen" at most every flush interval.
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

namespace valcor::server {

class PgConnection;

class SharedGames {
public:
    // What running a request did: whether the game must be written, and how to answer once it is
    // (ok false: the write failed).
    struct Outcome {
        bool changed = false;
        std::function<void(bool ok)> answer;
    };
    // Runs with the game as stored, or nullptr when there is no such game; may run more than once.
    using Work = std::function<Outcome(Game* game)>;
    // Runs on a connection between batches, for the lobby's look-ups and inserts.
    using Task = std::function<void(PgConnection&)>;

    SharedGames(const std::string& url, int connections, const Clock& clock, int presence_flush_ms);
    ~SharedGames();
    SharedGames(const SharedGames&) = delete;
    SharedGames& operator=(const SharedGames&) = delete;

    void submit(int game_id, Work work);
    // Tasks keyed alike run in order on the same connection.
    void run_task(size_t key, Task task);
    // Waits for everything submitted so far.
    void drain();
    // Removes games with no request for idle_ms, in the database and in this process's cache.
    void sweep(int64_t idle_ms);
    size_t cached_games() const;

    // Lobby statements, run inside a task.
    struct Row {
        int id = 0;
        int64_t version = 0;
        std::string state;
    };
    static std::optional<Row> latest_for_code(PgConnection& connection, const std::string& code);
    static std::optional<Row> latest_hosted_by(PgConnection& connection, const std::string& device);
    // False when the id or the code's generation is taken.
    static bool insert_game(PgConnection& connection, const Game& game, int64_t now);

private:
    struct Job {
        int game_id = 0;
        Work work;
        Task task;
    };
    struct Shard;
    void run(Shard& shard);
    void run_batch(Shard& shard, std::deque<Job>& jobs);

    const Clock& clock_;
    const int presence_flush_ms_;
    std::vector<std::unique_ptr<Shard>> shards_;
};

}  // namespace valcor::server
