/*
 * Checks that settings written through the store come back from its database file, first within
 * one process and then after a process is killed. Each test works on a path in its own temporary
 * directory, and a second store opened on the same path shows what reached the file. Values count
 * as kept only once flush has been called.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/store/sqlite_settings_store.h"

namespace valcor {
namespace {

struct StoreFile : ::testing::Test {
    std::filesystem::path dir;
    std::string path;
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/valcor-store-XXXXXX";
        dir = mkdtemp(pattern);
        path = (dir / "settings.db").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(StoreFile, TypesMissingKeysAndDelete) {
    SqliteSettingsStore store(path);
    ASSERT_EQ(store.error(), "");
    EXPECT_FALSE(store.has("sound_on"));
    EXPECT_EQ(store.get_int("sound_on"), 0);
    EXPECT_EQ(store.get_text("player_name"), "");
    store.set_int("card_speed", 60);
    store.set_text("player_name", "Zoë <&>");
    store.set_int("negative", -7);
    EXPECT_EQ(store.get_int("card_speed"), 60);
    EXPECT_EQ(store.get_text("player_name"), "Zoë <&>");
    // A key holds one type: read as the other it is missing.
    EXPECT_EQ(store.get_text("card_speed"), "");
    EXPECT_EQ(store.get_int("player_name"), 0);
    // Writing text over the integer 60 changes the key's type, so the integer read falls back to
    // 0.
    store.set_text("card_speed", "fast");
    EXPECT_EQ(store.get_int("card_speed"), 0);
    store.remove("card_speed");
    EXPECT_FALSE(store.has("card_speed"));
    store.flush();

    // The first store is still open, so flush alone must make its changes visible here, without
    // help from its destructor.
    SqliteSettingsStore reopened(path);
    EXPECT_FALSE(reopened.has("card_speed"));
    EXPECT_EQ(reopened.get_text("player_name"), "Zoë <&>");
    EXPECT_EQ(reopened.get_int("negative"), -7);
}

TEST_F(StoreFile, OnlyFlushedValuesSurviveAKilledProcess) {
    int ready[2];
    // Made before the fork so that both processes share it.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SqliteSettingsStore store(path);
        store.set_text("current_game", "<opponent>Talbin</opponent>");
        store.set_int("sound_on", 1);
        store.flush();
        store.set_int("unflushed", 5);  // never flushed: must not appear
        const char byte = 'k';
        (void)!write(ready[1], &byte, 1);
        // Leaving this loop would run the store's destructor and the rest of the test in the
        // child.
        for (;;) pause();
    }
    char byte = 0;
    // Blocks until the child has flushed and then set the unflushed value, so the kill cannot come
    // too early.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    SqliteSettingsStore store(path);
    EXPECT_EQ(store.get_text("current_game"), "<opponent>Talbin</opponent>");
    EXPECT_EQ(store.get_int("sound_on"), 1);
    EXPECT_FALSE(store.has("unflushed"));
}

}  // namespace
}  // namespace valcor
