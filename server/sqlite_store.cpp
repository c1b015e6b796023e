/*
 * Keeps games and pictures in one SQLite database and chooses between that store and PostgreSQL
 * from the form of the database string. Opening the store sets the journal mode, creates or
 * upgrades the tables, and only then prepares the statements that the write and picture methods
 * reuse. Those methods bind values, step and reset, so a statement is ready for its next use; a
 * write becomes part of a group when it falls between begin and commit. For a database on disk, a
 * background thread with its own connection moves the write-ahead log into the main file until the
 * destructor stops it.
 */
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <string>

#include "server/game_store.h"
#include "server/thread_placement.h"

namespace valcor::server {

namespace {

int64_t wall_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Owns one prepared statement and finalizes it on destruction. It can't be copied, since two
// owners would finalize the same handle twice. The connection must outlive it.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore final : public GameStore, public GameRows {
public:
    explicit SqliteStore(const std::string& path) : path_(path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite hands back a connection even when opening fails, except when it can't
            // allocate one. The message belongs to that connection, so it is copied before the
            // close.
            std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path + ": " + error);
        }
        // A statement that meets another connection's lock retries for up to 5000 ms before it
        // fails as busy.
        sqlite3_busy_timeout(db_, 5000);
        // WAL with NORMAL: a commit is in the operating system's hands once it returns, as are the
        // game changes made durable before the rows (game_journal.h), so a killed server loses nothing
        // it answered; VALCOR_SQLITE_SYNC=FULL also survives a power cut, at the cost of one fsync per
        // group commit, which every change then waits for.
        exec("PRAGMA journal_mode=WAL");
        // The log is copied back into the database by a thread of its own, never inside a commit, so
        // that no group commit waits for a checkpoint.
        if (path != ":memory:") {
            // An in-memory database is private to its connection, so a second connection could not
            // checkpoint it; it gets no thread and keeps the default setting.
            exec("PRAGMA wal_autocheckpoint=0");
            checkpoints_ = std::thread([this, path] { checkpoint_loop(path); });
        }
        const char* sync = std::getenv("VALCOR_SQLITE_SYNC");
        full_sync_ = sync && std::string(sync) == "FULL";
        exec(full_sync_ ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, code TEXT NOT NULL, "
             "updated_ms INTEGER NOT NULL, state TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS pictures (id INTEGER PRIMARY KEY, device_id TEXT NOT NULL, "
             "data BLOB NOT NULL, used_ms INTEGER NOT NULL DEFAULT 0)");
        // Pictures stored before their use was recorded count as used now.
        sqlite3_stmt* probe = nullptr;
        // Preparing is enough to test for the column: it fails if used_ms does not exist, and no
        // row is read. The probe is then null, which finalize accepts.
        bool has_used = sqlite3_prepare_v2(db_, "SELECT used_ms FROM pictures LIMIT 0", -1, &probe, nullptr) == SQLITE_OK;
        sqlite3_finalize(probe);
        if (!has_used) {
            exec("ALTER TABLE pictures ADD COLUMN used_ms INTEGER NOT NULL DEFAULT 0");
            // Without this, the 0 given by the new column would lie below any positive cutoff, and
            // the next removal of unused pictures would delete them all.
            exec(("UPDATE pictures SET used_ms = " + std::to_string(wall_ms()) + " WHERE used_ms = 0").c_str());
        }
        // Must follow the upgrade above, because an older table has no used_ms column to index
        // until then.
        exec("CREATE INDEX IF NOT EXISTS pictures_by_use ON pictures (used_ms)");
        // Statements are compiled against the existing schema, so the tables and the used_ms
        // column have to be in place first.
        put_ = std::make_unique<Statement>(
            db_, "INSERT INTO games (id, code, updated_ms, state) VALUES (?1, ?2, ?3, ?4) "
                 "ON CONFLICT(id) DO UPDATE SET code = excluded.code, updated_ms = excluded.updated_ms, "
                 "state = excluded.state");
        delete_ = std::make_unique<Statement>(db_, "DELETE FROM games WHERE id = ?1");
        add_picture_ = std::make_unique<Statement>(
            db_, "INSERT OR IGNORE INTO pictures (id, device_id, data, used_ms) VALUES (?1, ?2, ?3, ?4)");
        get_picture_ = std::make_unique<Statement>(db_, "SELECT data FROM pictures WHERE id = ?1");
        // MAX keeps the time from going backwards: with 2000 stored, a mark of 1500 leaves 2000,
        // and one of 2500 replaces it.
        use_picture_ = std::make_unique<Statement>(db_, "UPDATE pictures SET used_ms = MAX(used_ms, ?2) WHERE id = ?1");
        unused_pictures_ = std::make_unique<Statement>(db_, "DELETE FROM pictures WHERE used_ms < ?1 RETURNING id");
    }
    ~SqliteStore() override {
        if (checkpoints_.joinable()) {
            {
                std::lock_guard lock(checkpoint_mutex_);
                // Set under the mutex so the thread can't check the flag, miss the change and then
                // sleep through the notification.
                stopping_ = true;
            }
            checkpoint_wake_.notify_all();
            checkpoints_.join();
        }
        // sqlite3_close refuses to close a connection that still has statements, and members are
        // destroyed only after this body, so they are released by hand first.
        put_.reset();
        delete_.reset();
        add_picture_.reset();
        get_picture_.reset();
        use_picture_.reset();
        unused_pictures_.reset();
        sqlite3_close(db_);
    }

    GameRows* game_rows() override { return this; }
    // A power cut loses what the operating system has not written out, so the safe setting commits
    // every change to the database (and its disk) before its reply.
    std::optional<std::string> journal_path() const override {
        if (full_sync_) return std::nullopt;
        return path_ == ":memory:" ? std::string() : path_;
    }

    std::vector<StoredGame> load_games() override {
        Statement select(db_, "SELECT id, code, updated_ms, state FROM games");
        std::vector<StoredGame> games;
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            StoredGame game;
            game.id = sqlite3_column_int(select.get(), 0);
            game.code = text(select.get(), 1);
            game.updated_ms = sqlite3_column_int64(select.get(), 2);
            game.state = text(select.get(), 3);
            games.push_back(std::move(game));
        }
        return games;
    }
    // IMMEDIATE takes the write lock here, so waiting for another writer happens at the start
    // rather than at the first write inside the transaction.
    void begin() override { exec("BEGIN IMMEDIATE"); }
    void commit() override { exec("COMMIT"); }
    // Goes round exec so that it does not throw, for example when no transaction is open any more.
    void rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

    void put_game(const StoredGame& game) override {
        sqlite3_stmt* s = put_->get();
        sqlite3_bind_int(s, 1, game.id);
        // The row outlives the statement's step (step_done resets and clears), so SQLite need not copy it.
        sqlite3_bind_text(s, 2, game.code.data(), static_cast<int>(game.code.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 3, game.updated_ms);
        sqlite3_bind_text(s, 4, game.state.data(), static_cast<int>(game.state.size()), SQLITE_STATIC);
        step_done(s);
    }
    void delete_game(int id) override {
        sqlite3_stmt* s = delete_->get();
        sqlite3_bind_int(s, 1, id);
        step_done(s);
    }
    // A number already in use leaves the stored picture untouched and returns false. The change
    // count belongs to the connection, so it must be read before any other write.
    bool add_picture(int number, const std::string& jpeg, const std::string& device_id, int64_t now_ms) override {
        sqlite3_stmt* s = add_picture_->get();
        sqlite3_bind_int(s, 1, number);
        sqlite3_bind_text(s, 2, device_id.data(), static_cast<int>(device_id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 3, jpeg.data(), static_cast<int>(jpeg.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 4, now_ms);
        step_done(s);
        return sqlite3_changes(db_) == 1;
    }
    void mark_pictures_used(const std::vector<int>& numbers, int64_t now_ms) override {
        sqlite3_stmt* s = use_picture_->get();
        // Outside begin and commit each update is a transaction of its own. A number with no row
        // changes nothing.
        for (int number : numbers) {
            sqlite3_bind_int(s, 1, number);
            sqlite3_bind_int64(s, 2, now_ms);
            step_done(s);
        }
    }
    // The cutoff itself is kept: with before_ms 1000, a picture used at 999 goes and one used at
    // 1000 stays. The ids of the deleted rows come back as result rows of the same statement.
    std::vector<int> remove_pictures_unused_since(int64_t before_ms) override {
        sqlite3_stmt* s = unused_pictures_->get();
        sqlite3_bind_int64(s, 1, before_ms);
        std::vector<int> removed;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) removed.push_back(sqlite3_column_int(s, 0));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
        return removed;
    }
    std::optional<std::string> get_picture(int number) override {
        sqlite3_stmt* s = get_picture_->get();
        sqlite3_bind_int(s, 1, number);
        std::optional<std::string> data;
        if (sqlite3_step(s) == SQLITE_ROW) {
            const void* blob = sqlite3_column_blob(s, 0);
            // The blob pointer is valid only until the statement is reset, so the bytes are copied
            // out first.
            data = std::string(static_cast<const char*>(blob), static_cast<size_t>(sqlite3_column_bytes(s, 0)));
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return data;
    }

private:
    void checkpoint_loop(const std::string& path) {
        // Nobody waits for it: the network threads come first when the cores are busy.
        name_this_thread("valcor-checkpt");
        make_this_thread_background();
        sqlite3* connection = nullptr;
        if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(connection);
            return;
        }
        std::unique_lock lock(checkpoint_mutex_);
        // Runs a checkpoint after each 500 ms without a stop request. PASSIVE copies what it can
        // without waiting for readers or writers. The wait releases the mutex, but the checkpoint
        // holds it, so the destructor may wait for one to finish.
        while (!checkpoint_wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; }))
            sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.unlock();
        // One last pass for what was committed since the previous round.
        sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        sqlite3_close(connection);
    }

    // The text is fetched before its length, because fetching may convert the value and change its
    // byte count. NULL becomes an empty string.
    static std::string text(sqlite3_stmt* s, int column) {
        const unsigned char* value = sqlite3_column_text(s, column);
        return value ? std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(sqlite3_column_bytes(s, column)))
                     : std::string();
    }
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // SQLite allocates the message, so it is copied and freed before the throw.
            std::string text = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error(std::string("sqlite: ") + text);
        }
    }
    // Resets and clears before checking the result, so the statement is reusable even after a
    // failure and keeps no pointer to the caller's strings bound with SQLITE_STATIC.
    void step_done(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
    }

    const std::string path_;
    bool full_sync_ = false;
    sqlite3* db_ = nullptr;
    std::thread checkpoints_;
    std::mutex checkpoint_mutex_;
    std::condition_variable checkpoint_wake_;
    bool stopping_ = false;
    std::unique_ptr<Statement> put_, delete_, add_picture_, get_picture_, use_picture_, unused_pictures_;
};

}  // namespace

std::unique_ptr<GameStore> open_sqlite_store(const std::string& path) { return std::make_unique<SqliteStore>(path); }

// A string starting with either PostgreSQL scheme goes to that store; anything else is an SQLite
// path. A relative path is placed under data_dir if one is given: "games.db" with "/data" opens
// "/data/games.db", while "/tmp/games.db" stays as it is.
std::unique_ptr<GameStore> open_store(const std::string& db, const std::string& data_dir) {
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) return open_postgres_store(db);
    std::string path = db;
    if (!path.empty() && path[0] != '/' && !data_dir.empty()) path = data_dir + "/" + path;
    return open_sqlite_store(path);
}

}  // namespace valcor::server
