#pragma once
// Durable storage: pictures, and the games of a server process that keeps them alone. Such a game is
// stored as one snapshot row, written whole (a game's newest change) after each change is durable. Calls come
// from one writer thread at a time (the caller serialises).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace valcor::server {

struct StoredGame {
    int id = 0;
    std::string code;
    int64_t updated_ms = 0;
    std::string state;  // the snapshot, see game.h
};

// The game rows of a process that holds its games alone.
class GameRows {
public:
    virtual ~GameRows() = default;
    virtual std::vector<StoredGame> load_games() = 0;
    virtual void put_game(const StoredGame& game) = 0;
    virtual void delete_game(int id) = 0;
    // Where changes to the rows are made durable before they are written (game_journal.h): the start
    // of the files' names, empty for rows that survive nothing anyway (in memory); nullopt when each
    // change is to be committed to the rows before it is answered (rows kept against a power cut).
    virtual std::optional<std::string> journal_path() const = 0;
};

class GameStore {
public:
    virtual ~GameStore() = default;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Stores a picture under its number, as used at that time; false when the number is taken.
    virtual bool add_picture(int number, const std::string& jpeg, const std::string& device_id, int64_t now_ms) = 0;
    virtual std::optional<std::string> get_picture(int number) = 0;
    // Players showed these pictures at this time, which keeps them for another while.
    virtual void mark_pictures_used(const std::vector<int>& numbers, int64_t now_ms) = 0;
    // Removes the pictures last used before the time and returns their numbers.
    virtual std::vector<int> remove_pictures_unused_since(int64_t before_ms) = 0;
    // This process's own game rows; nullptr when the games live in a database that several server
    // processes share (shared_url), where they are read on every request.
    virtual GameRows* game_rows() { return nullptr; }
    virtual std::string shared_url() const { return {}; }
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is a SQLite file, taken
// relative to data_dir unless absolute. Throws std::runtime_error when the database cannot be opened.
std::unique_ptr<GameStore> open_store(const std::string& db, const std::string& data_dir);
std::unique_ptr<GameStore> open_sqlite_store(const std::string& path);
std::unique_ptr<GameStore> open_postgres_store(const std::string& url);

}  // namespace valcor::server
