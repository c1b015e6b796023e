#pragma once
// Durable storage of games and pictures. A game is stored as one snapshot row, written whole on every
// change that must survive a crash. Calls come from one writer thread at a time (the caller serialises).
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

class GameStore {
public:
    virtual ~GameStore() = default;
    virtual std::vector<StoredGame> load_games() = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual void put_game(const StoredGame& game) = 0;
    virtual void delete_game(int id) = 0;
    // Stores a picture and returns its number, 100 or more.
    virtual int add_picture(const std::string& jpeg, const std::string& device_id) = 0;
    virtual std::optional<std::string> get_picture(int number) = 0;
    // The address of a database that several server processes share, where games are read on every
    // request instead of held by one process; empty for a store of this process alone.
    virtual std::string shared_url() const { return {}; }
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is a SQLite file, taken
// relative to data_dir unless absolute. Throws std::runtime_error when the database cannot be opened.
std::unique_ptr<GameStore> open_store(const std::string& db, const std::string& data_dir);
std::unique_ptr<GameStore> open_sqlite_store(const std::string& path);
std::unique_ptr<GameStore> open_postgres_store(const std::string& url);

}  // namespace valcor::server
