#include <gtest/gtest.h>

#include <string>

#include "platform/sdl/lru_cache.h"

namespace valcor {
namespace {

TEST(LruCache, EvictsTheLeastRecentlyUsedPastItsCost) {
    sdl::LruCache<std::string, int> cache(10);
    cache.put("a", 1, 4);
    cache.put("b", 2, 4);
    ASSERT_TRUE(cache.find("a"));  // now "b" is the oldest
    cache.put("c", 3, 4);
    EXPECT_FALSE(cache.find("b"));
    EXPECT_EQ(*cache.find("a"), 1);
    EXPECT_EQ(*cache.find("c"), 3);
    EXPECT_EQ(cache.cost(), 8u);

    cache.put("a", 10, 2);  // replacing counts the new cost only
    EXPECT_EQ(cache.cost(), 6u);
    EXPECT_EQ(*cache.find("a"), 10);

    cache.put("huge", 4, 50);  // alone over the bound, yet kept: it is about to be drawn
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(*cache.find("huge"), 4);

    cache.erase("huge");
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.cost(), 0u);
}

TEST(LruCache, BoundsTheNumberOfEntriesToo) {
    sdl::LruCache<int, int> cache(1000, 3);
    for (int i = 0; i < 5; ++i) cache.put(i, i, 1);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_FALSE(cache.find(0));
    EXPECT_FALSE(cache.find(1));
    EXPECT_TRUE(cache.find(4));
}

TEST(LruCache, KeepsWhatTheCurrentStampUsedAndDropsWhatOnlyOlderOnesDid) {
    sdl::LruCache<std::string, int> cache(10);
    cache.set_stamp(1);
    cache.put("menu", 1, 4);
    cache.put("both", 2, 4);
    cache.set_stamp(2);
    ASSERT_TRUE(cache.find("both"));
    cache.put("card", 3, 4);  // over the bound: the entry only the older stamp used goes
    EXPECT_FALSE(cache.find("menu"));
    cache.put("face", 4, 4);  // over the bound again, but all were used at this stamp
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.cost(), 12u);

    cache.set_max_cost(100);
    cache.set_stamp(3);
    ASSERT_TRUE(cache.find("card"));
    cache.erase_used_before(3);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.cost(), 4u);
    EXPECT_EQ(*cache.find("card"), 3);

    cache.set_max_cost(0);  // a smaller bound applies at once, sparing the current stamp
    EXPECT_EQ(cache.size(), 1u);
    cache.set_stamp(4);
    cache.set_max_cost(0);
    cache.put("next", 5, 1);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.find("next"));
}

}  // namespace
}  // namespace valcor
