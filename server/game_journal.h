#pragma once
// The changes of a process's own games, made durable by copying them into a file before their
// requests are answered, and written into the game rows behind, a game's many changes as its newest
// row. The file is mapped into memory: a record copied there is in the operating system's page cache
// at once, so a killed server loses nothing it answered, as with the database's own log, and no
// request pays for a system call. At start the files left by a killed process are written into the
// rows before the games are loaded. The files are numbered: each write-behind starts a new one (and
// so does a file that fills up), and removes the older ones once their rows are committed. The
// write-behind runs on a thread of its own, in the time the network threads leave over, a slice of
// rows per transaction.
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
    // Room reserved on disk for a file, taken up as records are copied in: more than the changes
    // between two write-behinds at full load (about 80 MB at 100,000 requests a second), since only
    // the file a write-behind starts has its pages made beforehand; the one after a full file takes a
    // page fault per few records on the network threads.
    static constexpr size_t default_file_capacity = size_t(128) << 20;

    // `path` starts the files' names; empty keeps no file (a database in memory survives nothing).
    GameJournal(std::string path, GameRows& rows, StoreWriter& writer, std::chrono::milliseconds write_behind_every,
                size_t file_capacity = default_file_capacity);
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
    struct File {
        int fd = -1;
        char* map = nullptr;
        size_t capacity = 0, used = 0;
        uint64_t number = 0;
    };
    static void encode(const Change& change, std::string& record);
    // Makes the encoded records durable, then keeps the changes for the write-behind.
    bool append(const std::string& records, std::vector<Change>& changes);
    bool store(const std::vector<const Change*>& changes);
    std::string file_name(uint64_t number) const;
    // The files left by an earlier process, oldest first, with their numbers.
    std::vector<std::pair<uint64_t, std::string>> files() const;
    void recover();
    // A new empty file of the number, its room reserved on disk and mapped; no map when it failed.
    File create_file(uint64_t number, size_t capacity) const;
    static void close_file(File& file);
    // Called with mutex_ held when the open file has no room left for `size` bytes.
    bool move_to_next_file(size_t size);
    void run();

    const std::string path_;
    GameRows& rows_;
    StoreWriter& writer_;
    const std::chrono::milliseconds every_;
    const size_t file_capacity_;
    std::mutex mutex_;  // the open file and the changes not yet written behind
    File file_;
    // Numbers are taken in the order files are made; a file is used only while none newer is.
    uint64_t next_number_ = 1;
    std::unordered_map<int, Change> pending_;
    std::mutex behind_mutex_;  // one write-behind at a time
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace valcor::server
