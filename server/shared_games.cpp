#include "server/shared_games.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace valcor::server {

namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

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

int64_t as_int64(PGresult* result, int row, int column, int64_t fallback) {
    if (PQgetisnull(result, row, column)) return fallback;
    return std::stoll(PQgetvalue(result, row, column));
}

}  // namespace

class PgConnection {
public:
    explicit PgConnection(const std::string& url) : connection_(PQconnectdb(url.c_str())) {
        if (PQstatus(connection_) != CONNECTION_OK) {
            std::string error = PQerrorMessage(connection_);
            PQfinish(connection_);
            throw std::runtime_error("cannot connect to PostgreSQL: " + error);
        }
        exec("SET client_min_messages TO warning");
    }
    ~PgConnection() { PQfinish(connection_); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    void exec(const char* sql) {
        Result result(PQexec(connection_, sql));
        ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(connection_));
    }
    void prepare(const char* name, const char* sql) {
        Result result(PQprepare(connection_, name, sql, 0, nullptr));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            throw std::runtime_error(std::string("PostgreSQL prepare: ") + PQerrorMessage(connection_));
    }
    Result run(const char* name, const std::vector<std::string>& values) {
        std::vector<const char*> pointers;
        for (const std::string& value : values) pointers.push_back(value.c_str());
        Result result(PQexecPrepared(connection_, name, static_cast<int>(values.size()), pointers.data(), nullptr,
                                     nullptr, 0));
        ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("PostgreSQL ") + name + ": " + PQerrorMessage(connection_));
        return result;
    }
    // Like run, but a unique-key conflict is an answer (nullptr) rather than an error.
    Result run_unless_taken(const char* name, const std::vector<std::string>& values) {
        std::vector<const char*> pointers;
        for (const std::string& value : values) pointers.push_back(value.c_str());
        Result result(PQexecPrepared(connection_, name, static_cast<int>(values.size()), pointers.data(), nullptr,
                                     nullptr, 0));
        ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (state && std::string(state) == "23505") return nullptr;
        throw std::runtime_error(std::string("PostgreSQL ") + name + ": " + PQerrorMessage(connection_));
    }

private:
    PGconn* connection_;
};

struct SharedGames::Shard {
    explicit Shard(const std::string& url) : connection(url) {}
    PgConnection connection;
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Job> queue;
    bool stopping = false;
    bool busy = false;
    std::unordered_map<int, std::shared_ptr<Game>> cache;  // only this shard's thread touches its games
    std::thread thread;
};

namespace {

void create_schema(PgConnection& connection) {
    // Processes starting together would race on creating the same tables.
    connection.exec("SELECT pg_advisory_lock(74700)");
    connection.exec("CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, code TEXT NOT NULL, "
                    "updated_ms BIGINT NOT NULL, state TEXT NOT NULL)");
    connection.exec("ALTER TABLE games ADD COLUMN IF NOT EXISTS generation INTEGER NOT NULL DEFAULT 0, "
                    "ADD COLUMN IF NOT EXISTS host_device TEXT NOT NULL DEFAULT '', "
                    "ADD COLUMN IF NOT EXISTS created_ms BIGINT NOT NULL DEFAULT 0, "
                    "ADD COLUMN IF NOT EXISTS version BIGINT NOT NULL DEFAULT 1");
    // One game per code and generation: two processes starting the same rematch cannot both win.
    connection.exec("CREATE UNIQUE INDEX IF NOT EXISTS games_code_generation ON games (code, generation)");
    connection.exec("CREATE INDEX IF NOT EXISTS games_host_device ON games (host_device, created_ms)");
    connection.exec("CREATE TABLE IF NOT EXISTS presence (game_id INTEGER NOT NULL, seat INTEGER NOT NULL, "
                    "last_seen_ms BIGINT NOT NULL, parity TEXT NOT NULL, parity_ms BIGINT NOT NULL, "
                    "known_turn INTEGER NOT NULL, PRIMARY KEY (game_id, seat))");
    connection.exec("SELECT pg_advisory_unlock(74700)");
}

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
    // process whatever plan the update gets, so two batches cannot wait on each other in a circle.
    connection.prepare("write_games",
                       "WITH locked AS MATERIALIZED (SELECT id FROM games WHERE id = ANY($1::integer[]) "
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
                       "SELECT id FROM written");
    connection.prepare("latest_for_code",
                       "SELECT id, version, state FROM games WHERE code = $1 ORDER BY generation DESC LIMIT 1");
    connection.prepare("latest_hosted_by",
                       "SELECT id, version, state FROM games WHERE host_device = $1 ORDER BY created_ms DESC, "
                       "generation DESC LIMIT 1");
    // A fresh code must not be any stored game's; a rematch's generation is checked by the index.
    connection.prepare("insert_game",
                       "INSERT INTO games (id, code, generation, host_device, created_ms, updated_ms, version, state) "
                       "SELECT $1::integer, $2, $3::integer, $4, $5::bigint, $5::bigint, 1, $6 "
                       "WHERE $3::integer > 0 OR NOT EXISTS (SELECT 1 FROM games WHERE code = $2) "
                       "ON CONFLICT DO NOTHING RETURNING id");
    connection.prepare("sweep_games",
                       "DELETE FROM games g WHERE g.updated_ms < $1::bigint AND NOT EXISTS "
                       "(SELECT 1 FROM presence p WHERE p.game_id = g.id AND p.last_seen_ms >= $1::bigint)");
    connection.prepare("sweep_presence",
                       "DELETE FROM presence p WHERE NOT EXISTS (SELECT 1 FROM games g WHERE g.id = p.game_id)");
}

std::optional<SharedGames::Row> first_row(PGresult* result) {
    if (!result || PQntuples(result) == 0) return std::nullopt;
    return SharedGames::Row{std::stoi(PQgetvalue(result, 0, 0)), std::stoll(PQgetvalue(result, 0, 1)),
                            PQgetvalue(result, 0, 2)};
}

// A newer stored state replaces the cached one; what polls changed stays with this process.
std::shared_ptr<Game> refreshed(const std::shared_ptr<Game>& old, int id, int64_t version, const std::string& state,
                                int64_t updated_ms) {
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
        // last heard of when the game last changed.
        game->last_active_ms = updated_ms;
        for (Seat& seat : game->seats) seat.last_seen_ms = updated_ms;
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

}  // namespace

SharedGames::SharedGames(const std::string& url, int connections, const Clock& clock, int presence_flush_ms)
    : clock_(clock), presence_flush_ms_(presence_flush_ms) {
    for (int i = 0; i < std::max(1, connections); ++i) {
        shards_.push_back(std::make_unique<Shard>(url));
        if (i == 0) create_schema(shards_.back()->connection);
        prepare_statements(shards_.back()->connection);
    }
    for (auto& shard : shards_) shard->thread = std::thread([this, s = shard.get()] { run(*s); });
}

SharedGames::~SharedGames() {
    for (auto& shard : shards_) {
        {
            std::lock_guard lock(shard->mutex);
            shard->stopping = true;
        }
        shard->wake.notify_one();
    }
    for (auto& shard : shards_) shard->thread.join();
}

void SharedGames::submit(int game_id, Work work) {
    Shard& shard = *shards_[static_cast<size_t>(game_id) % shards_.size()];
    {
        std::lock_guard lock(shard.mutex);
        shard.queue.push_back(Job{game_id, std::move(work), nullptr});
    }
    shard.wake.notify_one();
}

void SharedGames::run_task(size_t key, Task task) {
    Shard& shard = *shards_[key % shards_.size()];
    {
        std::lock_guard lock(shard.mutex);
        shard.queue.push_back(Job{0, nullptr, std::move(task)});
    }
    shard.wake.notify_one();
}

void SharedGames::drain() {
    for (auto& shard : shards_) {
        std::unique_lock lock(shard->mutex);
        shard->idle.wait(lock, [&] { return shard->queue.empty() && !shard->busy; });
    }
}

size_t SharedGames::cached_games() const {
    size_t count = 0;
    for (const auto& shard : shards_) {
        std::lock_guard lock(shard->mutex);
        count += shard->cache.size();
    }
    return count;
}

void SharedGames::sweep(int64_t idle_ms) {
    int64_t cutoff = clock_.now_ms() - idle_ms;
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
            shard.wake.wait(lock, [&] { return shard.stopping || !shard.queue.empty(); });
            if (shard.queue.empty()) return;
            jobs.swap(shard.queue);
            shard.busy = true;
        }
        // Lobby tasks keep their place in the order; the games' requests around them go in batches.
        std::deque<Job> batch;
        for (Job& job : jobs) {
            if (!job.task) {
                batch.push_back(std::move(job));
                continue;
            }
            if (!batch.empty()) run_batch(shard, batch);
            batch.clear();
            try {
                job.task(shard.connection);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "store: task failed: %s\n", error.what());
            }
        }
        if (!batch.empty()) run_batch(shard, batch);
        std::lock_guard lock(shard.mutex);
        shard.busy = false;
        shard.idle.notify_all();
    }
}

void SharedGames::run_batch(Shard& shard, std::deque<Job>& jobs) {
    for (int attempt = 0;; ++attempt) {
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
            Result result = shard.connection.run("read_games", {id_array.str(), version_array.str()});
            std::lock_guard lock(shard.mutex);
            for (int row = 0; row < PQntuples(result.get()); ++row) {
                int id = std::stoi(PQgetvalue(result.get(), row, 0));
                int64_t version = std::stoll(PQgetvalue(result.get(), row, 1));
                auto found = shard.cache.find(id);
                std::shared_ptr<Game> game = found == shard.cache.end() ? nullptr : found->second;
                if (!PQgetisnull(result.get(), row, 2) || !game) {
                    game = refreshed(game, id, version, PQgetvalue(result.get(), row, 2),
                                     as_int64(result.get(), row, 3, 0));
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

        struct Ran {
            int game_id;
            Outcome outcome;
            size_t job;
        };
        std::vector<Ran> ran;
        std::unordered_map<int, bool> dirty;
        for (size_t i = 0; i < jobs.size(); ++i) {
            auto found = games.find(jobs[i].game_id);
            Game* game = found == games.end() ? nullptr : found->second.get();
            Outcome outcome = jobs[i].work(game);
            if (outcome.changed && game) dirty[game->id] = true;
            ran.push_back(Ran{jobs[i].game_id, std::move(outcome), i});
        }

        int64_t now = clock_.now_ms();
        ArrayText write_ids, write_versions, write_states, write_times;
        ArrayText seen_games, seen_seats, seen_ms, seen_parity, seen_parity_ms, seen_known;
        bool any_write = false;
        for (int id : ids) {
            auto found = games.find(id);
            if (found == games.end()) continue;
            Game& game = *found->second;
            if (dirty.count(id)) {
                write_ids.add(int64_t(id));
                write_versions.add(game.version);
                write_states.add(game.snapshot());
                write_times.add(now);
                any_write = true;
            }
            for (int s = 0; s < 2; ++s) {
                const Seat& seat = game.seats[static_cast<size_t>(s)];
                bool due = seat.known_turn > seat.flushed_known || seat.parity_ms > seat.flushed_parity_ms ||
                           seat.last_seen_ms >= seat.flushed_seen_ms + presence_flush_ms_;
                if (!due) continue;
                seen_games.add(int64_t(id));
                seen_seats.add(int64_t(s));
                seen_ms.add(seat.last_seen_ms);
                seen_parity.add(seat.parity);
                seen_parity_ms.add(seat.parity_ms);
                seen_known.add(int64_t(seat.known_turn));
                any_write = true;
            }
        }

        std::unordered_map<int, bool> written;
        bool write_failed = false;
        if (any_write) {
            try {
                Result result = shard.connection.run(
                    "write_games", {write_ids.str(), write_versions.str(), write_states.str(), write_times.str(),
                                    seen_games.str(), seen_seats.str(), seen_ms.str(), seen_parity.str(),
                                    seen_parity_ms.str(), seen_known.str()});
                for (int row = 0; row < PQntuples(result.get()); ++row)
                    written[std::stoi(PQgetvalue(result.get(), row, 0))] = true;
                for (auto& [id, game] : games)
                    for (Seat& seat : game->seats) {
                        bool due = seat.known_turn > seat.flushed_known || seat.parity_ms > seat.flushed_parity_ms ||
                                   seat.last_seen_ms >= seat.flushed_seen_ms + presence_flush_ms_;
                        if (!due) continue;
                        seat.flushed_seen_ms = seat.last_seen_ms;
                        seat.flushed_parity_ms = seat.parity_ms;
                        seat.flushed_known = seat.known_turn;
                    }
            } catch (const std::exception& error) {
                std::fprintf(stderr, "store: write failed: %s\n", error.what());
                write_failed = true;
            }
        }

        // Answer what is settled; the requests of a game that another process changed meanwhile run
        // again on the stored state.
        std::deque<Job> again;
        {
            std::lock_guard lock(shard.mutex);
            for (const auto& [id, is_dirty] : dirty) {
                auto found = games.find(id);
                if (written.count(id)) {
                    found->second->version += 1;
                } else {
                    found->second->version = -1;  // read it whole next time
                }
            }
        }
        for (Ran& r : ran) {
            if (!dirty.count(r.game_id) || written.count(r.game_id)) {
                r.outcome.answer(true);
            } else if (attempt >= 4) {
                r.outcome.answer(false);
            } else {
                again.push_back(std::move(jobs[r.job]));
            }
        }
        if (again.empty()) return;
        if (write_failed) std::this_thread::sleep_for(std::chrono::milliseconds(5 * (attempt + 1)));
        jobs.swap(again);
    }
}

std::optional<SharedGames::Row> SharedGames::latest_for_code(PgConnection& connection, const std::string& code) {
    Result result = connection.run("latest_for_code", {code});
    return first_row(result.get());
}

std::optional<SharedGames::Row> SharedGames::latest_hosted_by(PgConnection& connection, const std::string& device) {
    Result result = connection.run("latest_hosted_by", {device});
    return first_row(result.get());
}

bool SharedGames::insert_game(PgConnection& connection, const Game& game, int64_t now) {
    Result result = connection.run_unless_taken(
        "insert_game", {std::to_string(game.id), game.code, std::to_string(game.generation), game.seats[0].device,
                        std::to_string(now), game.snapshot()});
    return result && PQntuples(result.get()) == 1;
}

}  // namespace valcor::server
