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

}  // namespace
}  // namespace valcor
