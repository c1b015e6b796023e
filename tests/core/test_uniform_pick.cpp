#include <gtest/gtest.h>

#include <random>

#include "core/uniform_pick.h"

namespace valcor {
namespace {

// The first draws of a seeded engine are fixed: a browser build that drew otherwise would deal
// other games from the same seed.
TEST(UniformPick, SeededDrawsAreFixed) {
    std::mt19937_64 engine(20261224);
    std::vector<int> drawn;
    for (int i = 0; i < 8; ++i) drawn.push_back(uniform_pick(engine, 52));
    EXPECT_EQ(drawn, (std::vector<int>{36, 25, 26, 25, 1, 51, 4, 47}));
}

// Native games deal as they did when they drew through the standard library.
TEST(UniformPick, DrawsAsTheNativeLibraryDoes) {
    for (const int bound : {1, 2, 4, 7, 52, 1000, 0x7fffffff}) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            std::mt19937_64 ours(seed), theirs(seed);
            std::uniform_int_distribution<int> library(0, bound - 1);
            for (int i = 0; i < 200; ++i) {
                const int picked = uniform_pick(ours, bound);
                ASSERT_EQ(picked, library(theirs)) << "bound " << bound << " seed " << seed << " draw " << i;
                ASSERT_GE(picked, 0);
                ASSERT_LT(picked, bound);
            }
        }
    }
}

}  // namespace
}  // namespace valcor
