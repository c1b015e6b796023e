#include "server/game_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace valcor::server {
namespace {

std::shared_ptr<Game> game_with_id(int id) {
    auto game = std::make_shared<Game>();
    game->id = id;
    return game;
}

// Every id of the range is found exactly when the reference holds it, as that game, and the table
// lists the same games; a removed game is let go.
void expect_same(const GameTable& table, const std::map<int, std::shared_ptr<Game>>& reference, int ids) {
    ASSERT_EQ(table.size(), reference.size());
    for (int id = -ids; id <= ids; ++id) {
        auto held = reference.find(id);
        ASSERT_EQ(table.find(id), held == reference.end() ? nullptr : held->second.get()) << "id " << id;
    }
    std::map<int, Game*> listed;
    table.for_each([&](const std::shared_ptr<Game>& game) { listed[game->id] = game.get(); });
    ASSERT_EQ(listed.size(), reference.size());
    for (const auto& [id, game] : reference) ASSERT_EQ(listed[id], game.get());
}

// Random adds, replacements and removals over few ids, so that lines of neighbouring slots form, run
// past the end of the slots and are closed up again by removals, as the table grows.
TEST(GameTable, FindsEveryGameItHoldsThroughAddsRemovalsAndGrowth) {
    constexpr int ids = 400;
    std::mt19937 random(12);
    GameTable table;
    std::map<int, std::shared_ptr<Game>> reference;
    for (int step = 0; step < 20000; ++step) {
        const int id = static_cast<int>(random() % (2 * ids + 1)) - ids;
        // Adds outweigh removals at first, so the table grows; then they balance.
        if (random() % 100 < (step < 5000 ? 70u : 50u)) {
            auto game = game_with_id(id);
            reference[id] = game;
            table.put(game);
        } else {
            std::weak_ptr<Game> removed = table.shared(id);
            EXPECT_EQ(table.erase(id), reference.erase(id) == 1);
            EXPECT_TRUE(removed.expired()) << "id " << id;
        }
        if (step % 97 == 0) expect_same(table, reference, ids);
    }
    expect_same(table, reference, ids);
    for (const auto& [id, game] : reference) EXPECT_EQ(table.shared(id), game);
    EXPECT_EQ(table.shared(ids + 1), nullptr);
}

}  // namespace
}  // namespace valcor::server
