// Replies that are malformed or hostile are refused whole.
#include <gtest/gtest.h>

#include "online/replies.h"

namespace valcor::online {
namespace {

// Builds a table reply with ids 0 to 49 in the deck. Of the 52 ids, 50 and 51 are left for the
// pile argument and whatever the caller appends, so a case can break the table by a single card.
std::string full_table(const std::string& pile) {
    std::string deck;
    for (int id = 0; id < 50; ++id) deck += (id ? "," : "") + std::to_string(id);
    return "<error>0</error><deck>" + deck + "</deck><pile>" + pile + "</pile><cleared></cleared>";
}

TEST(Replies, CardListsAreSetsOfRealCards) {
    // An empty string is a good answer holding no cards, which differs from the refusal below.
    EXPECT_EQ(read_cards(""), (std::vector<int>{}));
    EXPECT_EQ(read_cards(",3,,17,"), (std::vector<int>{3, 17}));
    // One bad item refuses the whole list. 52 and -1 lie just outside 0 to 51, "007" is refused
    // for its leading zeros, and the last number does not fit a 32-bit int.
    for (const char* bad : {"52", "-1", "3,3", "x", "1 2", "007", "99999999999"}) EXPECT_FALSE(read_cards(bad)) << bad;
}

// The readers return different types, so each case wraps its own in a lambda without captures,
// which converts to a plain function pointer and answers only whether the reply was accepted. The
// accepted cases are controls: the table with 50 in the pile and 51 in a hand passes, while adding
// 3 to the pile (already in the deck) or leaving out 51 fails.
TEST(Replies, HostileRepliesAreDroppedWhole) {
    const struct {
        const char* what;
        bool accepted;
        bool (*read)(const std::string&);
        std::string reply;
    } cases[] = {
        {"check-in", true, [](const std::string& r) { return read_check_in(r).has_value(); },
         "<error>0</error><discard>4,17</discard><next_turn>3</next_turn><status>1</status>"},
        {"repeated discard", false, [](const std::string& r) { return read_check_in(r).has_value(); },
         "<error>0</error><discard>4,4</discard>"},
        {"face-down id out of range", false, [](const std::string& r) { return read_check_in(r).has_value(); },
         "<error>0</error><pickup_fd>60</pickup_fd>"},
        {"turn not a number", false, [](const std::string& r) { return read_turn(r).has_value(); },
         "<error>0</error><turn_matches>2</turn_matches><parity_matches>2</parity_matches><turn_id>x</turn_id>"},
        {"turn of a third seat", false, [](const std::string& r) { return read_turn(r).has_value(); },
         "<error>0</error><turn_matches>2</turn_matches><turn>5</turn>"},
        {"huge text", false, [](const std::string& r) { return read_check_in(r).has_value(); },
         "<error>0</error><status>" + std::string(20000, '1') + "</status>"},
        {"table of 52", true, [](const std::string& r) { return read_sync(r).has_value(); },
         full_table("50") + "<player0_hand>51</player0_hand>"},
        {"card in two zones", false, [](const std::string& r) { return read_sync(r).has_value(); },
         full_table("50,3") + "<player0_hand>51</player0_hand>"},
        {"table short of a card", false, [](const std::string& r) { return read_sync(r).has_value(); },
         full_table("50")},
        {"players with a seat that is not a number", false,
         [](const std::string& r) { return read_waiting(r).has_value(); },
         "<status>0</status><players><player_id>z</player_id><player_name>Ann</player_name></players>"},
        {"game number not a number", false, [](const std::string& r) { return read_new_game(r).has_value(); },
         "<error>0</error><game_code>ABCDE</game_code><game_id>1e9</game_id>"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.reply), c.accepted) << c.what;
}

// Unlike the sync reply, a deck here need not be complete: three distinct ids are read as a deck
// of three, and the caller can see the size is wrong. A repeated id leaves the deck empty-handed,
// yet the reply around it is still returned.
TEST(Replies, ADeckOfAnotherSizeIsToldApart) {
    const auto short_deck = read_game("<error>0</error><deck>1,2,3</deck>");
    ASSERT_TRUE(short_deck);
    EXPECT_EQ(short_deck->deck->size(), 3u);
    const auto repeated = read_game("<error>0</error><deck>1,1</deck>");
    ASSERT_TRUE(repeated);
    EXPECT_FALSE(repeated->deck);
}

}  // namespace
}  // namespace valcor::online
