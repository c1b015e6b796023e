#pragma once
// The changes of a process's own games, made durable by one append to a file before their requests
// are answered, and written into the game rows behind, a game's many changes as its newest row. A
// write into the file is in the operating system's hands once it returns, so a killed server loses
// nothing it answered, as with the database's own log; at start the files left by a killed process
// are written into the rows before the games are loaded. The files are numbered: each write-behind
// starts a new one, and removes the older ones once their rows are committed. The write-behind runs
// on a thread of its own, in the time the network threads leave over, a slice of rows per transaction.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/game_store.h"
#include "server/store_writer.h"

namespace valcor::server {

class GameJournal {
public:
    // `path` starts the files' names; empty keeps no file (a database in memory survives nothing).
    GameJournal(std::string path, GameRows& rows, StoreWriter& writer, std::chrono::milliseconds write_behind_every);
    ~GameJournal();  // writes everything behind, then stops
    GameJournal(const GameJournal&) = delete;
    GameJournal& operator=(const GameJournal&) = delete;

    // Rows written behind in one transaction: the store is free for other work between them.
    static constexpr size_t rows_per_transaction = 500;

    // False when the change could not be made durable.
    bool put(StoredGame row);
    // Removes the games with one append.
    bool remove(const std::vector<int>& ids);
    // Returns once everything put so far is in the committed rows.
    void write_behind();

private:
    struct Change {
        bool removed = false;
        StoredGame row;
    };
    static void encode(const Change& change, std::string& record);
    // Makes the encoded records durable, then keeps the changes for the write-behind.
    bool append(const std::string& records, std::vector<Change>& changes);
    bool store(const std::vector<const Change*>& changes);
    std::string file_name(uint64_t number) const;
    // The files left by an earlier process, oldest first, with their numbers.
    std::vector<std::pair<uint64_t, std::string>> files() const;
    void recover();
    bool open_file(uint64_t number);
    void run();

    const std::string path_;
    GameRows& rows_;
    StoreWriter& writer_;
    const std::chrono::milliseconds every_;
    std::mutex mutex_;  // the open file and the changes not yet written behind
    int fd_ = -1;
    uint64_t file_number_ = 0;
    int64_t file_size_ = 0;
    bool failed_ = false;  // the file could not be opened or written: changes are refused
    std::unordered_map<int, Change> pending_;
    std::mutex behind_mutex_;  // one write-behind at a time
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace valcor::server
