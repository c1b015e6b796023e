#include "server/shared_games.h"

#include "server/pg_connection.h"
#include "server/pg_schema.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <unordered_set>

namespace valcor::server {

namespace {

// Array literals for the batch statements: every element quoted, so names with commas, braces or
// quotes pass through unchanged.
class ArrayText {
public:
    void add(const std::string& value) {
        text_ += text_.empty() ? "{\"" : ",\"";
        for (char c : value) {
            if (c == '"' || c == '\\') text_.push_back('\\');
            text_.push_back(c);
        }
        text_ += '"';
    }
    void add(int64_t value) { add(std::to_string(value)); }
    std::string str() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

int64_t steady_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t as_int64(PGresult* result, int row, int column, int64_t fallback) {
    if (PQgetisnull(result, row, column)) return fallback;
    return std::stoll(PQgetvalue(result, row, column));
}

}  // namespace

// What the batches did, summed over the shards since the start.
struct SharedGames::Counters {
    enum Name {
        requests, tasks, batches, reads, writes, states_read, games_written, presence_rows, conflicts, retries,
        answered_at_once, wait_us, read_us, work_us, write_us, task_us, max_wait_us, max_read_us, max_write_us, count
    };
    std::array<std::atomic<int64_t>, count> values{};
    std::mutex reported_mutex;
    std::array<int64_t, count> reported{};  // the values at the last report
    void add(Name name, int64_t amount) { values[name].fetch_add(amount, std::memory_order_relaxed); }
    void high(Name name, int64_t value) {
        int64_t seen = values[name].load(std::memory_order_relaxed);
        while (value > seen && !values[name].compare_exchange_weak(seen, value, std::memory_order_relaxed)) {}
    }
};

// What one batch hands to the writer: the changed games, the seats due in the presence table, and the
// requests that wait for the write.
struct SharedGames::PendingWrite {
    struct GameRow {
        int id = 0;
        int64_t version = 0;
        std::string state;
        int64_t updated_ms = 0;
    };
    struct SeatRow {
        int game_id = 0;
        int seat = 0;
        int64_t seen_ms = 0;
        std::string parity;
        int64_t parity_ms = 0;
        int known_turn = 0;
    };
    struct Held {
        Job job;
        Outcome outcome;
    };
    struct HeldGame {
        int id = 0;
        std::shared_ptr<Game> game;
        bool row = false;  // its stored state changed
        std::vector<Held> requests;
    };
    std::vector<GameRow> games;
    std::vector<SeatRow> seats;
    std::vector<HeldGame> held;
    // filled by the writer
    std::unordered_set<int> written;
    bool failed = false;
};

struct SharedGames::Shard {
    explicit Shard(const std::string& url) : connection(url), write_connection(url) {}
    PgConnection connection;        // the shard thread's: reads and lobby tasks
    PgConnection write_connection;  // the writer thread's
    std::mutex mutex;
    std::condition_variable wake, idle, write_wake;
    std::deque<Job> queue;
    std::deque<std::shared_ptr<PendingWrite>> writes;
    size_t outstanding = 0;  // writes handed over whose completion has not run yet
    bool stopping = false;
    bool writer_stopping = false;
    bool busy = false;
    int64_t last_batch_us = 0;  // when the shard last took its queue
    std::unordered_map<int, std::shared_ptr<Game>> cache;  // only this shard's thread touches its games
    // Only the shard's thread: games whose write is under way, with the requests that came meanwhile.
    std::unordered_map<int, std::deque<Job>> in_flight;
    std::thread thread, writer;
};

namespace {

void prepare_statements(PgConnection& connection) {
    // The state comes back only when this process holds an older version of it.
    connection.prepare("read_games",
                       "SELECT g.id, g.version, CASE WHEN g.version = k.version THEN NULL ELSE g.state END, "
                       "g.updated_ms, p0.last_seen_ms, p0.parity, p0.parity_ms, p0.known_turn, "
                       "p1.last_seen_ms, p1.parity, p1.parity_ms, p1.known_turn "
                       "FROM unnest($1::integer[], $2::bigint[]) AS k(id, version) "
                       "JOIN games g ON g.id = k.id "
                       "LEFT JOIN presence p0 ON p0.game_id = g.id AND p0.seat = 0 "
                       "LEFT JOIN presence p1 ON p1.game_id = g.id AND p1.seat = 1");
    // One statement, so one commit, for every change of a batch. Rows are locked in id order by every
    // process whatever plan the update gets, so two batches cannot wait on each other in a circle. $11
    // says whether the commit waits for the disk (the last branch of the final union makes sure the
    // setting is made, and yields no row).
    connection.prepare("write_games",
                       "WITH commit_mode AS (SELECT set_config('synchronous_commit', $11, true) AS mode), "
                       "locked AS MATERIALIZED (SELECT id FROM games WHERE id = ANY($1::integer[]) "
                       "ORDER BY id FOR UPDATE), "
                       "written AS (UPDATE games g SET state = v.state, version = g.version + 1, "
                       "updated_ms = v.updated_ms "
                       "FROM unnest($1::integer[], $2::bigint[], $3::text[], $4::bigint[]) AS v(id, version, state, updated_ms) "
                       "WHERE g.id = v.id AND g.version = v.version AND g.id IN (SELECT id FROM locked) "
                       "RETURNING g.id), "
                       "seen AS (INSERT INTO presence AS p (game_id, seat, last_seen_ms, parity, parity_ms, known_turn) "
                       "SELECT * FROM unnest($5::integer[], $6::integer[], $7::bigint[], $8::text[], $9::bigint[], $10::integer[]) "
                       "ON CONFLICT (game_id, seat) DO UPDATE SET "
                       "last_seen_ms = GREATEST(p.last_seen_ms, EXCLUDED.last_seen_ms), "
                       "parity = CASE WHEN EXCLUDED.parity_ms > p.parity_ms THEN EXCLUDED.parity ELSE p.parity END, "
                       "parity_ms = GREATEST(p.parity_ms, EXCLUDED.parity_ms), "
                       "known_turn = GREATEST(p.known_turn, EXCLUDED.known_turn)) "
                       "SELECT id FROM written UNION ALL SELECT NULL FROM commit_mode WHERE mode IS NULL");
    connection.prepare("latest_for_code",
                       "SELECT id, version, state, updated_ms FROM games WHERE code = $1 ORDER BY generation DESC LIMIT 1");
    connection.prepare("latest_hosted_by",
                       "SELECT id, version, state, updated_ms FROM games WHERE host_device = $1 ORDER BY created_ms DESC, "
                       "generation DESC LIMIT 1");
    // A fresh code must not be any stored game's; a rematch's generation is checked by the index.
    connection.prepare("insert_game",
                       "INSERT INTO games (id, code, generation, host_device, created_ms, updated_ms, version, state) "
                       "SELECT $1::integer, $2, $3::integer, $4, $5::bigint, $5::bigint, 1, $6 "
                       "WHERE $3::integer > 0 OR NOT EXISTS (SELECT 1 FROM games WHERE code = $2) "
                       "ON CONFLICT DO NOTHING RETURNING id");
    // The cap on games holds for every process on the database together.
    connection.prepare("games_below", "SELECT count(*) < $1::bigint FROM games");
    connection.prepare("sweep_games",
                       "DELETE FROM games g WHERE g.updated_ms < $1::bigint AND NOT EXISTS "
                       "(SELECT 1 FROM presence p WHERE p.game_id = g.id AND p.last_seen_ms >= $1::bigint)");
    connection.prepare("sweep_presence",
                       "DELETE FROM presence p WHERE NOT EXISTS (SELECT 1 FROM games g WHERE g.id = p.game_id)");
}

// A game row as the lobby reads it.
struct Row {
    int id = 0;
    int64_t version = 0;
    std::string state;
    int64_t updated_ms = 0;
};

std::optional<Row> first_row(PGresult* result) {
    if (!result || PQntuples(result) == 0) return std::nullopt;
    return Row{std::stoi(PQgetvalue(result, 0, 0)), std::stoll(PQgetvalue(result, 0, 1)), PQgetvalue(result, 0, 2),
               std::stoll(PQgetvalue(result, 0, 3))};
}

std::optional<Row> latest_for_code(PgConnection& connection, const std::string& code) {
    PgResult result = connection.run("latest_for_code", {code});
    return first_row(result.get());
}

std::optional<Row> latest_hosted_by(PgConnection& connection, const std::string& device) {
    PgResult result = connection.run("latest_hosted_by", {device});
    return first_row(result.get());
}

// False when the id or the code's generation is taken.
bool insert_game(PgConnection& connection, const Game& game, int64_t now) {
    PgResult result = connection.run_unless_taken(
        "insert_game", {std::to_string(game.id), game.code, std::to_string(game.generation), game.seats[0].device,
                        std::to_string(now), game.snapshot()});
    return result && PQntuples(result.get()) == 1;
}

// A newer stored state replaces the cached one; what polls changed stays with this process.
std::shared_ptr<Game> refreshed(const std::shared_ptr<Game>& old, int id, int64_t version, const std::string& state,
                                int64_t updated_ms, int64_t start_ms) {
    auto game = std::make_shared<Game>();
    if (!Game::restore(*game, state)) return nullptr;
    game->id = id;
    game->version = version;
    if (old) {
        game->last_active_ms = old->last_active_ms;
        for (size_t s = 0; s < 2; ++s) {
            Seat& seat = game->seats[s];
            const Seat& was = old->seats[s];
            seat.last_seen_ms = was.last_seen_ms;
            seat.known_turn = was.known_turn;
            seat.parity = was.parity;
            seat.parity_ms = was.parity_ms;
            seat.tokens = was.tokens;
            seat.tokens_ms = was.tokens_ms;
            seat.flushed_seen_ms = was.flushed_seen_ms;
            seat.flushed_parity_ms = was.flushed_parity_ms;
            seat.flushed_known = was.flushed_known;
        }
    } else {
        // Seen by this process for the first time: until the presence table tells more, a seat was
        // last heard of when the game last changed, or when this process started if that is later
        // (all processes may have been down, and nobody could poll then).
        game->last_active_ms = updated_ms;
        for (Seat& seat : game->seats) seat.last_seen_ms = std::max(updated_ms, start_ms);
    }
    return game;
}

void merge_presence(Seat& seat, PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return;
    int64_t seen = as_int64(result, row, column, 0);
    std::string parity = PQgetvalue(result, row, column + 1);
    int64_t parity_ms = as_int64(result, row, column + 2, 0);
    int known = static_cast<int>(as_int64(result, row, column + 3, 0));
    seat.last_seen_ms = std::max(seat.last_seen_ms, seen);
    if (parity_ms > seat.parity_ms) {
        seat.parity = parity;
        seat.parity_ms = parity_ms;
    }
    seat.known_turn = std::max(seat.known_turn, known);
    seat.flushed_seen_ms = std::max(seat.flushed_seen_ms, seen);
    seat.flushed_parity_ms = std::max(seat.flushed_parity_ms, parity_ms);
    seat.flushed_known = std::max(seat.flushed_known, known);
}

// Whether the presence table is behind what this process knows of a seat.
bool presence_due(const Seat& seat, int presence_flush_ms) {
    return seat.known_turn > seat.flushed_known || seat.parity_ms > seat.flushed_parity_ms ||
           seat.last_seen_ms >= seat.flushed_seen_ms + presence_flush_ms;
}

}  // namespace

SharedGames::SharedGames(const std::string& url, int connections, const Clock& clock, int presence_flush_ms,
                         int batch_us, size_t max_games, int64_t rematch_hold_ms)
    : clock_(clock),
      max_games_(max_games),
      rematch_hold_ms_(rematch_hold_ms),
      presence_flush_ms_(presence_flush_ms),
      batch_us_(batch_us),
      start_ms_(clock.now_ms()),
      counters_(std::make_unique<Counters>()) {
    for (int i = 0; i < std::max(1, connections); ++i) {
        shards_.push_back(std::make_unique<Shard>(url));
        if (i == 0) create_pg_schema(shards_.back()->connection);
        prepare_statements(shards_.back()->connection);
        prepare_statements(shards_.back()->write_connection);
    }
    for (auto& shard : shards_) {
        shard->thread = std::thread([this, s = shard.get()] { run(*s); });
        shard->writer = std::thread([this, s = shard.get()] { write_loop(*s); });
    }
}

SharedGames::~SharedGames() {
    for (auto& shard : shards_) {
        {
            std::lock_guard lock(shard->mutex);
            shard->stopping = true;
        }
        shard->wake.notify_one();
    }
    // A shard's thread ends once its writes are complete, so the writers stop after them.
    for (auto& shard : shards_) shard->thread.join();
    for (auto& shard : shards_) {
        {
            std::lock_guard lock(shard->mutex);
            shard->writer_stopping = true;
        }
        shard->write_wake.notify_one();
    }
    for (auto& shard : shards_) shard->writer.join();
}

void SharedGames::with_game(int game_id, Work work) {
    Shard& shard = *shards_[static_cast<size_t>(game_id) % shards_.size()];
    {
        std::lock_guard lock(shard.mutex);
        Job job;
        job.game_id = game_id;
        job.work = std::move(work);
        job.queued_us = steady_us();
        shard.queue.push_back(std::move(job));
    }
    counters_->add(Counters::requests, 1);
    shard.wake.notify_one();
}

void SharedGames::run_task(size_t key, Task task) {
    Shard& shard = *shards_[key % shards_.size()];
    {
        std::lock_guard lock(shard.mutex);
        Job job;
        job.task = std::move(task);
        job.queued_us = steady_us();
        shard.queue.push_back(std::move(job));
    }
    shard.wake.notify_one();
}

void SharedGames::drain() {
    for (auto& shard : shards_) {
        std::unique_lock lock(shard->mutex);
        shard->idle.wait(lock, [&] { return shard->queue.empty() && !shard->busy && shard->outstanding == 0; });
    }
}

size_t SharedGames::live_games() const {
    size_t count = 0;
    for (const auto& shard : shards_) {
        std::lock_guard lock(shard->mutex);
        count += shard->cache.size();
    }
    return count;
}

void SharedGames::sweep(int64_t now, int64_t idle_ms) {
    int64_t cutoff = now - idle_ms;
    std::mutex done_mutex;
    std::condition_variable done_wake;
    size_t done = 0;
    for (size_t i = 0; i < shards_.size(); ++i) {
        run_task(i, [&, i, cutoff](PgConnection& connection) {
            try {
                if (i == 0) {
                    connection.run("sweep_games", {std::to_string(cutoff)});
                    connection.run("sweep_presence", {});
                }
            } catch (const std::exception& error) {
                std::fprintf(stderr, "store: sweep failed: %s\n", error.what());
            }
            // The cache only saves reads; a game still played is read again on its next request.
            Shard& shard = *shards_[i];
            std::lock_guard lock(shard.mutex);
            for (auto it = shard.cache.begin(); it != shard.cache.end();)
                it = it->second->last_active_ms < cutoff || it->second->last_active_ms < clock_.now_ms() - 600'000
                         ? shard.cache.erase(it)
                         : std::next(it);
            std::lock_guard done_lock(done_mutex);
            ++done;
            done_wake.notify_all();
        });
    }
    std::unique_lock lock(done_mutex);
    done_wake.wait(lock, [&] { return done == shards_.size(); });
}

void SharedGames::run(Shard& shard) {
    for (;;) {
        std::deque<Job> jobs;
        {
            std::unique_lock lock(shard.mutex);
            shard.wake.wait(lock, [&] { return !shard.queue.empty() || (shard.stopping && shard.outstanding == 0); });
            if (shard.queue.empty()) return;
            shard.busy = true;
            // The requests that come within the batch interval wait for one another.
            int64_t early = shard.last_batch_us + batch_us_ - steady_us();
            if (early > 0 && !shard.stopping) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::microseconds(early));
                lock.lock();
            }
            shard.last_batch_us = steady_us();
            jobs.swap(shard.queue);
        }
        // Finished writes first: the requests that waited for them come before the newer ones.
        std::deque<Job> ordered;
        for (Job& job : jobs)
            if (job.finished) complete(shard, *job.finished, ordered);
        for (Job& job : jobs)
            if (!job.finished) ordered.push_back(std::move(job));
        // Lobby tasks keep their place in the order; the games' requests around them go in batches, but
        // a request for a game whose write is under way waits for it.
        std::deque<Job> batch;
        for (Job& job : ordered) {
            if (job.task) {
                if (!batch.empty()) run_batch(shard, batch);
                batch.clear();
                int64_t started = steady_us();
                counters_->add(Counters::tasks, 1);
                counters_->add(Counters::wait_us, started - job.queued_us);
                try {
                    job.task(shard.connection);
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "store: task failed: %s\n", error.what());
                }
                counters_->add(Counters::task_us, steady_us() - started);
                continue;
            }
            auto flying = shard.in_flight.find(job.game_id);
            if (flying != shard.in_flight.end()) {
                flying->second.push_back(std::move(job));
                continue;
            }
            batch.push_back(std::move(job));
        }
        if (!batch.empty()) run_batch(shard, batch);
        std::lock_guard lock(shard.mutex);
        shard.busy = false;
        shard.idle.notify_all();
    }
}

void SharedGames::run_batch(Shard& shard, std::deque<Job>& jobs) {
    Counters& counters = *counters_;
    counters.add(Counters::batches, 1);
    int64_t read_started = steady_us();
    for (const Job& job : jobs) {
        counters.add(Counters::wait_us, read_started - job.queued_us);
        counters.high(Counters::max_wait_us, read_started - job.queued_us);
    }
    std::vector<int> ids;
    for (const Job& job : jobs) ids.push_back(job.game_id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    std::unordered_map<int, std::shared_ptr<Game>> games;
    try {
        ArrayText id_array, version_array;
        {
            std::lock_guard lock(shard.mutex);
            for (int id : ids) {
                auto found = shard.cache.find(id);
                id_array.add(int64_t(id));
                version_array.add(found == shard.cache.end() ? int64_t(-1) : found->second->version);
            }
        }
        PgResult result = shard.connection.run("read_games", {id_array.str(), version_array.str()});
        counters.add(Counters::reads, 1);
        std::lock_guard lock(shard.mutex);
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            int id = std::stoi(PQgetvalue(result.get(), row, 0));
            int64_t version = std::stoll(PQgetvalue(result.get(), row, 1));
            auto found = shard.cache.find(id);
            std::shared_ptr<Game> game = found == shard.cache.end() ? nullptr : found->second;
            if (!PQgetisnull(result.get(), row, 2) || !game) {
                counters.add(Counters::states_read, 1);
                game = refreshed(game, id, version, PQgetvalue(result.get(), row, 2),
                                 as_int64(result.get(), row, 3, 0), start_ms_);
                if (!game) continue;
                shard.cache[id] = game;
            }
            merge_presence(game->seats[0], result.get(), row, 4);
            merge_presence(game->seats[1], result.get(), row, 8);
            games[id] = game;
        }
        for (int id : ids)
            if (!games.count(id)) shard.cache.erase(id);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store: read failed: %s\n", error.what());
        // Without the stored games nothing can be answered truthfully.
        for (Job& job : jobs) job.work(nullptr).answer(false);
        return;
    }
    int64_t work_started = steady_us();
    counters.add(Counters::read_us, work_started - read_started);
    counters.high(Counters::max_read_us, work_started - read_started);

    // A request that changed neither the stored game nor what the other processes must see of a seat
    // is answered now, unless an earlier request of this batch changed its game: then it saw a change
    // that is not stored yet, and waits with it.
    auto pending = std::make_shared<PendingWrite>();
    std::unordered_map<int, size_t> held_at;  // game id -> its place in pending->held
    for (Job& job : jobs) {
        auto found = games.find(job.game_id);
        Game* game = found == games.end() ? nullptr : found->second.get();
        if (!game) {
            job.work(nullptr).answer(true);
            counters.add(Counters::answered_at_once, 1);
            continue;
        }
        std::array<std::pair<int64_t, int>, 2> before;
        for (size_t s = 0; s < 2; ++s) before[s] = {game->seats[s].parity_ms, game->seats[s].known_turn};
        Outcome outcome = job.work(game);
        bool seat_news = false;
        for (size_t s = 0; s < 2; ++s)
            if (before[s] != std::make_pair(game->seats[s].parity_ms, game->seats[s].known_turn)) seat_news = true;
        auto held = held_at.find(game->id);
        if (!outcome.changed && !seat_news && held == held_at.end()) {
            outcome.answer(true);
            counters.add(Counters::answered_at_once, 1);
            continue;
        }
        if (held == held_at.end()) {
            held = held_at.emplace(game->id, pending->held.size()).first;
            PendingWrite::HeldGame entry;
            entry.id = game->id;
            entry.game = found->second;
            pending->held.push_back(std::move(entry));
        }
        PendingWrite::HeldGame& entry = pending->held[held->second];
        entry.row = entry.row || outcome.changed;
        entry.requests.push_back(PendingWrite::Held{std::move(job), std::move(outcome)});
    }
    counters.add(Counters::work_us, steady_us() - work_started);

    int64_t now = clock_.now_ms();
    for (const PendingWrite::HeldGame& entry : pending->held)
        if (entry.row) {
            pending->games.push_back(PendingWrite::GameRow{entry.id, entry.game->version, entry.game->snapshot(), now});
            counters.add(Counters::games_written, 1);
        }
    for (int id : ids) {
        auto found = games.find(id);
        if (found == games.end()) continue;
        for (int s = 0; s < 2; ++s) {
            Seat& seat = found->second->seats[static_cast<size_t>(s)];
            if (!presence_due(seat, presence_flush_ms_)) continue;
            pending->seats.push_back(
                PendingWrite::SeatRow{id, s, seat.last_seen_ms, seat.parity, seat.parity_ms, seat.known_turn});
            // Counted as written now; a failed write makes it due again.
            seat.flushed_seen_ms = seat.last_seen_ms;
            seat.flushed_parity_ms = seat.parity_ms;
            seat.flushed_known = seat.known_turn;
            counters.add(Counters::presence_rows, 1);
        }
    }
    if (pending->held.empty() && pending->seats.empty()) return;
    for (const PendingWrite::HeldGame& entry : pending->held) shard.in_flight[entry.id];
    {
        std::lock_guard lock(shard.mutex);
        shard.writes.push_back(std::move(pending));
        ++shard.outstanding;
    }
    shard.write_wake.notify_one();
}

void SharedGames::write_loop(Shard& shard) {
    Counters& counters = *counters_;
    int failures = 0;
    for (;;) {
        std::vector<std::shared_ptr<PendingWrite>> taken;
        {
            std::unique_lock lock(shard.mutex);
            shard.write_wake.wait(lock, [&] { return shard.writer_stopping || !shard.writes.empty(); });
            if (shard.writes.empty()) return;
            taken.assign(shard.writes.begin(), shard.writes.end());
            shard.writes.clear();
        }
        // Everything waiting goes in one statement. No game is in two of them (a game whose write is under
        // way takes no request); a seat's rows are merged, the newest of each field winning.
        ArrayText write_ids, write_versions, write_states, write_times;
        std::map<std::pair<int, int>, PendingWrite::SeatRow> seats;
        for (const auto& write : taken) {
            for (const PendingWrite::GameRow& row : write->games) {
                write_ids.add(int64_t(row.id));
                write_versions.add(row.version);
                write_states.add(row.state);
                write_times.add(row.updated_ms);
            }
            for (const PendingWrite::SeatRow& row : write->seats) {
                auto [at, fresh] = seats.emplace(std::make_pair(row.game_id, row.seat), row);
                if (fresh) continue;
                PendingWrite::SeatRow& merged = at->second;
                merged.seen_ms = std::max(merged.seen_ms, row.seen_ms);
                if (row.parity_ms > merged.parity_ms) {
                    merged.parity = row.parity;
                    merged.parity_ms = row.parity_ms;
                }
                merged.known_turn = std::max(merged.known_turn, row.known_turn);
            }
        }
        bool durable = false;
        for (const auto& write : taken) durable = durable || !write->games.empty();
        ArrayText seen_games, seen_seats, seen_ms, seen_parity, seen_parity_ms, seen_known;
        for (const auto& [key, row] : seats) {
            seen_games.add(int64_t(row.game_id));
            seen_seats.add(int64_t(row.seat));
            seen_ms.add(row.seen_ms);
            seen_parity.add(row.parity);
            seen_parity_ms.add(row.parity_ms);
            seen_known.add(int64_t(row.known_turn));
        }
        int64_t started = steady_us();
        try {
            // Moves are committed to disk before they are answered; presence alone need not wait for it
            // (it is visible to the other processes at once all the same).
            PgResult result = shard.write_connection.run(
                "write_games", {write_ids.str(), write_versions.str(), write_states.str(), write_times.str(),
                                seen_games.str(), seen_seats.str(), seen_ms.str(), seen_parity.str(),
                                seen_parity_ms.str(), seen_known.str(), durable ? "on" : "off"});
            std::unordered_set<int> written;
            for (int row = 0; row < PQntuples(result.get()); ++row)
                written.insert(std::stoi(PQgetvalue(result.get(), row, 0)));
            for (const auto& write : taken) write->written = written;
            failures = 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "store: write failed: %s\n", error.what());
            for (const auto& write : taken) write->failed = true;
            ++failures;
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * std::min(failures, 10)));
        }
        counters.add(Counters::writes, 1);
        counters.add(Counters::write_us, steady_us() - started);
        counters.high(Counters::max_write_us, steady_us() - started);
        {
            std::lock_guard lock(shard.mutex);
            for (auto& write : taken) {
                Job job;
                job.finished = std::move(write);
                job.queued_us = steady_us();
                shard.queue.push_back(std::move(job));
            }
        }
        shard.wake.notify_one();
    }
}

void SharedGames::complete(Shard& shard, PendingWrite& write, std::deque<Job>& again) {
    Counters& counters = *counters_;
    {
        std::lock_guard lock(shard.mutex);
        --shard.outstanding;
        for (PendingWrite::HeldGame& entry : write.held)
            if (entry.row)
                entry.game->version = !write.failed && write.written.count(entry.id) ? entry.game->version + 1
                                                                                      : -1;  // read it whole next time
    }
    if (write.failed)
        for (const PendingWrite::SeatRow& row : write.seats) {
            auto found = shard.cache.find(row.game_id);
            if (found == shard.cache.end()) continue;
            Seat& seat = found->second->seats[static_cast<size_t>(row.seat)];
            seat.flushed_seen_ms = seat.flushed_parity_ms = -1;
            seat.flushed_known = -1;
        }
    // Answer what is settled; the requests of a game that another process changed meanwhile run again on
    // the stored state, before those that came while it was written.
    for (PendingWrite::HeldGame& entry : write.held) {
        bool ok = !write.failed && (!entry.row || write.written.count(entry.id));
        if (!ok && !write.failed) counters.add(Counters::conflicts, 1);
        for (PendingWrite::Held& held : entry.requests) {
            if (ok) {
                held.outcome.answer(true);
            } else if (held.job.attempt >= 4) {
                held.outcome.answer(false);
            } else {
                ++held.job.attempt;
                counters.add(Counters::retries, 1);
                again.push_back(std::move(held.job));
            }
        }
        auto waiting = shard.in_flight.find(entry.id);
        if (waiting == shard.in_flight.end()) continue;
        for (Job& job : waiting->second) again.push_back(std::move(job));
        shard.in_flight.erase(waiting);
    }
}

std::string SharedGames::figures() const {
    std::array<int64_t, Counters::count> v{};
    {
        std::lock_guard lock(counters_->reported_mutex);
        for (size_t i = 0; i < v.size(); ++i) {
            int64_t now = counters_->values[i].load(std::memory_order_relaxed);
            bool highest = i >= Counters::max_wait_us;
            v[i] = highest ? now : now - counters_->reported[i];
            counters_->reported[i] = now;
            if (highest) counters_->values[i].store(0, std::memory_order_relaxed);
        }
    }
    auto per = [](int64_t a, int64_t b) { return b > 0 ? double(a) / double(b) : 0.0; };
    char text[768];
    std::snprintf(text, sizeof text,
                  "requests %lld (answered at once %lld) tasks %lld batches %lld (%.1f requests each) reads %lld writes %lld "
                  "states read %lld games written %lld presence rows %lld conflicts %lld retries %lld | "
                  "per request: wait %.2f ms; per batch: read %.2f ms work %.2f ms write %.2f ms; per task %.2f ms; "
                  "longest wait %.1f ms read %.1f ms write %.1f ms",
                  (long long)v[Counters::requests], (long long)v[Counters::answered_at_once], (long long)v[Counters::tasks], (long long)v[Counters::batches],
                  per(v[Counters::requests], v[Counters::batches]), (long long)v[Counters::reads],
                  (long long)v[Counters::writes], (long long)v[Counters::states_read],
                  (long long)v[Counters::games_written], (long long)v[Counters::presence_rows],
                  (long long)v[Counters::conflicts], (long long)v[Counters::retries],
                  per(v[Counters::wait_us], v[Counters::requests] + v[Counters::tasks]) / 1000.0,
                  per(v[Counters::read_us], v[Counters::batches]) / 1000.0,
                  per(v[Counters::work_us], v[Counters::batches]) / 1000.0,
                  per(v[Counters::write_us], v[Counters::writes]) / 1000.0,
                  per(v[Counters::task_us], v[Counters::tasks]) / 1000.0, v[Counters::max_wait_us] / 1000.0,
                  v[Counters::max_read_us] / 1000.0, v[Counters::max_write_us] / 1000.0);
    return text;
}

// The lobby on a shared database: codes, rematches and hosts are looked up there, and a new game is
// an insert that the database refuses when another process took the same code or rematch first.
void SharedGames::host_game(const std::string& device, int64_t now, Work work) {
    run_task(std::hash<std::string>()(device), [this, device, now, work = std::move(work)](PgConnection& connection) {
        std::optional<Outcome> outcome;
        try {
            std::shared_ptr<Game> previous;
            if (std::optional<Row> hosted = latest_hosted_by(connection, device)) {
                Game last;
                if (Game::restore(last, hosted->state) && last.seats[0].device == device && last.finished()) {
                    std::optional<Row> current = latest_for_code(connection, last.code);
                    if (current && current->id == hosted->id) {
                        previous = std::make_shared<Game>();
                        Game::restore(*previous, hosted->state);
                    }
                }
            }
            if (!previous) {
                PgResult below = connection.run("games_below", {std::to_string(max_games_)});
                if (PQgetvalue(below.get(), 0, 0)[0] != 't') return work(nullptr).answer(true);
            }
            for (int attempt = 0; attempt < 20; ++attempt) {
                std::shared_ptr<Game> game = fresh_game(previous ? previous->code : "", previous.get(), now);
                if (previous) game->held_until_ms = now + rematch_hold_ms_;
                outcome = work(game.get());
                if (insert_game(connection, *game, now)) return outcome->answer(true);
                // The rematch was started elsewhere meanwhile: a game under a new code, as when the code is taken.
                previous.reset();
            }
            work(nullptr).answer(true);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "store: new game failed: %s\n", error.what());
            if (outcome) outcome->answer(false);
        }
    });
}

void SharedGames::game_for_code(const std::string& code, const std::string& device, int64_t now, Work work) {
    run_task(std::hash<std::string>()(code), [this, code, device, now, work = std::move(work)](PgConnection& connection) {
        std::optional<Row> row;
        Game current;
        try {
            row = latest_for_code(connection, code);
            if (!row || !Game::restore(current, row->state)) return work(nullptr).answer(true);
            current.last_active_ms = row->updated_ms;
            if (current.finished() && (played_in(current, device) || !seats_held(current, now, rematch_hold_ms_))) {
                // A finished game's code starts a rematch: fresh game and deck, the same seats.
                std::shared_ptr<Game> rematch = fresh_game(code, &current, now);
                if (played_in(current, device)) rematch->held_until_ms = now + rematch_hold_ms_;
                if (insert_game(connection, *rematch, now)) {
                    row->id = rematch->id;
                } else if (std::optional<Row> latest = latest_for_code(connection, code)) {
                    row->id = latest->id;  // the other player's join made it first
                }
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "store: look-up of a code failed: %s\n", error.what());
            return work(nullptr).answer(false);
        }
        with_game(row->id, work);
    });
}

}  // namespace valcor::server
