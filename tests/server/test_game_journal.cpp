// Game changes made durable in the journal come back after a process that never wrote them behind:
// newest change per game, files in their numbers' order, a record cut off by the kill ignored.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "server/game_journal.h"
#include "server/local_games.h"
#include "tests/server/server_harness.h"

using namespace valcor;
using namespace valcor::server;
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::hours never{24};  // the write-behind runs only when asked

StoredGame row(int id, const std::string& state) { return StoredGame{id, "CODE" + std::to_string(id), 1000 + id, state}; }

// A process's store and journal on the games file `db`.
struct Process {
    explicit Process(const std::string& db, size_t file_capacity = GameJournal::default_file_capacity)
        : store(open_sqlite_store(db)), rows(*store->game_rows()), writer(*store),
          journal(*rows.journal_path(), rows, writer, never, file_capacity) {}
    std::map<int, std::string> games() {
        std::map<int, std::string> found;
        for (const StoredGame& game : writer.read([this](GameStore&) { return rows.load_games(); })) {
            EXPECT_EQ(game.code, "CODE" + std::to_string(game.id));
            EXPECT_EQ(game.updated_ms, 1000 + game.id);
            found[game.id] = game.state;
        }
        return found;
    }
    std::unique_ptr<GameStore> store;
    GameRows& rows;
    StoreWriter writer;
    GameJournal journal;
};

// The records a file holds, without the room reserved after them: each record starts with its
// payload's length, then 4 bytes of checksum; the room is zeros.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string data(fs::file_size(file), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    size_t used = 0;
    uint32_t size = 0;
    while (data.size() - used >= 8 && (std::memcpy(&size, data.data() + used, 4), size != 0)) used += 8 + size;
    return data.substr(0, used);
}

void write_file(const fs::path& file, const std::string& data) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
}

std::vector<std::string> journal_files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find("-changes-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

TEST(GameJournal, AKilledProcessLosesNoChangeItMadeDurable) {
    test::TestDatabase killed("sqlite"), restarted("sqlite");
    const fs::path first = fs::path(killed.db() + "-changes-1");
    std::string file_9, file_10, torn;
    {
        Process process(killed.db());
        ASSERT_TRUE(process.journal.put(row(1, "one\nfirst")));
        ASSERT_TRUE(process.journal.put(row(2, "two")));
        ASSERT_TRUE(process.journal.put(row(1, "one\nsecond")));
        ASSERT_TRUE(process.journal.put(row(3, "three")));
        ASSERT_TRUE(process.journal.remove({2}));
        file_9 = contents(first);
        // The write-behind moves on to the next file; what follows is only there.
        process.journal.write_behind();
        EXPECT_EQ(process.games(), (std::map<int, std::string>{{1, "one\nsecond"}, {3, "three"}}));
        EXPECT_EQ(journal_files(killed.dir()), std::vector<std::string>{"games.db-changes-2"});
        ASSERT_TRUE(process.journal.put(row(3, "three, later")));
        ASSERT_TRUE(process.journal.put(row(2, "two again")));
        const size_t before = contents(killed.db() + "-changes-2").size();
        ASSERT_TRUE(process.journal.put(row(1, "one, never answered")));
        const std::string last = contents(killed.db() + "-changes-2");
        file_10 = last.substr(0, before);
        torn = last.substr(before, (last.size() - before) / 2);
    }
    // What a process killed before any write-behind leaves: two files (10 sorts before 9 as text),
    // the last one ending in half a record.
    write_file(restarted.db() + "-changes-9", file_9);
    write_file(restarted.db() + "-changes-10", file_10 + torn);
    {
        Process process(restarted.db());
        EXPECT_EQ(process.games(),
                  (std::map<int, std::string>{{1, "one\nsecond"}, {2, "two again"}, {3, "three, later"}}));
        // Taken into the rows, the old files are gone; the next changes go to a file of their own.
        EXPECT_EQ(journal_files(restarted.dir()), std::vector<std::string>{"games.db-changes-11"});
        ASSERT_TRUE(process.journal.put(row(4, "four")));
    }
    // A process that stops writes everything behind and leaves no file.
    EXPECT_EQ(journal_files(restarted.dir()), std::vector<std::string>{});
    Process process(restarted.db());
    EXPECT_EQ(process.games().at(4), "four");
}

TEST(GameJournal, AWriteBehindInSlicesStoresEveryChangedGame) {
    test::TestDatabase database("sqlite");
    // Two whole slices and part of a third; each game changed twice, every fifth one removed after.
    const int games = 2 * static_cast<int>(GameJournal::rows_per_transaction) + 7;
    std::map<int, std::string> expected;
    {
        Process process(database.db());
        for (int round = 0; round < 2; ++round)
            for (int id = 1; id <= games; ++id)
                ASSERT_TRUE(process.journal.put(row(id, "game " + std::to_string(id) + " round " + std::to_string(round))));
        std::vector<int> removed;
        for (int id = 1; id <= games; ++id) {
            if (id % 5 == 0) removed.push_back(id);
            else expected[id] = "game " + std::to_string(id) + " round 1";
        }
        ASSERT_TRUE(process.journal.remove(removed));
        process.journal.write_behind();
        EXPECT_EQ(process.games(), expected);
        // Everything is in the rows: only the file the next changes go to is left.
        EXPECT_EQ(journal_files(database.dir()), std::vector<std::string>{"games.db-changes-2"});
        EXPECT_EQ(contents(database.db() + "-changes-2"), "");
    }
    EXPECT_EQ(Process(database.db()).games(), expected);
}

TEST(GameJournal, AFullFileMovesOnToTheNextAndAKilledProcessLosesNothingAcrossThem) {
    test::TestDatabase killed("sqlite"), restarted("sqlite");
    constexpr size_t capacity = 64 * 1024;
    const std::string big_a(capacity / 3, 'a'), big_b(capacity / 3, 'b'), bigger(capacity + 1, 'c');
    Process process(killed.db(), capacity);
    ASSERT_TRUE(process.journal.put(row(1, big_a)));
    ASSERT_TRUE(process.journal.put(row(2, big_a)));
    ASSERT_TRUE(process.journal.put(row(3, "small")));
    ASSERT_TRUE(process.journal.put(row(1, big_b)));  // no room left in the first file
    ASSERT_TRUE(process.journal.put(row(4, bigger)));  // more than a file holds: one of its own
    ASSERT_TRUE(process.journal.put(row(2, "small again")));
    // The first file holds 1, 2 and 3; the second 1 again; the third 4 alone; the last 2 again.
    EXPECT_EQ(journal_files(killed.dir()).size(), 4u);
    // What a process killed now leaves, taken up by the next.
    for (const std::string& name : journal_files(killed.dir()))
        fs::copy_file(killed.dir() / name, restarted.dir() / name);
    Process next(restarted.db(), capacity);
    EXPECT_EQ(next.games(), (std::map<int, std::string>{{1, big_b}, {2, "small again"}, {3, "small"}, {4, bigger}}));
}

// Games that nobody played for longer than the idle time go, across more games than are removed
// under one hold of the lock; the others stay, and so do the rows of both after a restart.
TEST(LocalGamesSweep, RemovesEveryIdleGameAndNoOther) {
    test::TestDatabase database("sqlite");
    constexpr int64_t hour = 3600 * 1000, idle_ms = 24 * hour;
    constexpr int games = 300;
    std::set<int> kept;
    auto store = open_sqlite_store(database.db());
    {
        StoreWriter writer(*store);
        LocalGames local(*store->game_rows(), writer, 100000, 0, 0);
        for (int i = 0; i < games; ++i) {
            // Last played an hour inside the idle time, just the idle time ago, or an hour past it.
            const int64_t played = std::array<int64_t, 3>{27 * hour, 26 * hour, 25 * hour}[i % 3];
            local.host_game("DEVICE" + std::to_string(i), played, [&](Game* game) {
                EXPECT_NE(game, nullptr);
                if (i % 3 != 2) kept.insert(game->id);
                return Games::Outcome{true, [](bool ok) { EXPECT_TRUE(ok); }};
            });
        }
        ASSERT_EQ(local.live_games(), size_t(games));
        local.sweep(50 * hour, idle_ms);
        EXPECT_EQ(local.live_games(), kept.size());
        size_t found = 0;
        for (int id : kept)
            local.with_game(id, [&](Game* game) {
                found += game != nullptr;
                return Games::Outcome{false, [](bool) {}};
            });
        EXPECT_EQ(found, kept.size());
        local.drain();
    }
    std::set<int> stored;
    for (const StoredGame& game : StoreWriter(*store).read([&](GameStore&) { return store->game_rows()->load_games(); }))
        stored.insert(game.id);
    EXPECT_EQ(stored, kept);
}

}  // namespace
