/*
 * Checks the cards, the lists that hold them and the counts by which other code learns that a list
 * or a highlight has changed. The tests read a count, make one edit and read it again: a real
 * change must raise it, and a call that changes nothing must leave it alone. The views built on a
 * zone and the check that every card has its place are tested against the same lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "table/zones.h"

namespace valcor {
namespace {

// Ids run through one suit after another, 13 cards each, so a card's value is its id modulo 13,
// plus 2: id 12 is an ace and id 13 the next suit's 2. The card tests elsewhere pick their cards
// by this order.
TEST(Card, ValuesRunTwoToAceInEachSuit) {
    TableZones table;
    for (int value = 2; value <= 14; ++value) {
        int count = 0;
        for (const Card& card : table.Cards) count += card.value == value;
        EXPECT_EQ(count, 4) << value;
    }
    EXPECT_EQ(table.Cards[0].value, 2);
    EXPECT_EQ(table.Cards[12].value, 14);
    EXPECT_EQ(table.Cards[13].value, 2);
    EXPECT_EQ(table.Cards[51].value, 14);
}

// Raising adds 5 across and 15 up and sets the depth to 0, so the depth of 3 given at the start
// does not come back. Returning takes the same amounts off without asking whether the card was
// raised, so each return must be paired with one raise or the card drifts.
TEST(Card, RaiseAndReturnMoveByFixedAmounts) {
    Node root;
    Card card;
    card.node = &root.add("Card0");
    card.node->set_local_position(10, 20, 3);
    card.Highlight();
    card.RaiseUp();
    EXPECT_EQ(card.node->local_position(), (Vec3{15, 35, 0}));
    card.returnHand();
    EXPECT_EQ(card.node->local_position(), (Vec3{10, 20, 0}));
    EXPECT_FALSE(card.highlighted);
    EXPECT_FALSE(card.node->outline);
    card.returnFaceupcard();  // not lifted: lowered all the same
    EXPECT_EQ(card.node->local_position(), (Vec3{5, 5, 0}));
}

// The flag and the node's picture must turn together, as other code reads the flag to know which
// side is seen.
TEST(Card, FaceShowsOneOfTwoPictures) {
    Node root;
    Card card;
    card.node = &root.add("Card0");
    card.face_image = Picture::svg("<svg/>");
    card.back_image = Picture::svg("<svg></svg>");
    card.SetFaceUp();
    EXPECT_TRUE(card.faceUp);
    EXPECT_EQ(card.node->picture, card.face_image);
    card.SetFaceDown();
    EXPECT_FALSE(card.faceUp);
    EXPECT_EQ(card.node->picture, card.back_image);
}

// Every edit of any list, and every highlight.
std::uint64_t all_changes(const TableZones& t) {
    // These three lists are added by name and the rest come from play_zones. A list in neither
    // place would have its edits go unnoticed by the test below.
    std::uint64_t sum = t.selected_card.changes() + t.lastdealt.changes() + t.cards_moving.changes() + t.highlight_changes();
    for (const Zone* zone : t.play_zones()) sum += zone->changes();
    return sum;
}

TEST(Zone, EveryEditRaisesTheCountAndReadsDoNot) {
    // What follows the zones looks at the counts alone, so an edit they missed would leave the screen stale.
    TableZones table;
    Card* a = &table.Cards[0];
    Card* b = &table.Cards[1];
    table.Deck = {a, b};
    table.Pile = {b};
    struct Case {
        const char* what;
        std::function<void(TableZones&)> edit;
    };
    // The rows share one table and build on each other, so their order matters. The range inserted
    // into OpponentFU is what later gives "remove a card" something to remove; removing an absent
    // card would not raise the count.
    const Case cases[] = {
        {"push_back", [&](TableZones& t) { t.Playerhand.push_back(a); }},
        {"pop_back", [](TableZones& t) { t.Deck.pop_back(); }},
        {"clear", [](TableZones& t) { t.Pile.clear(); }},
        {"insert one", [&](TableZones& t) { t.Cleared.insert(t.Cleared.begin(), a); }},
        {"insert a range", [](TableZones& t) { t.OpponentFU.insert(t.OpponentFU.end(), t.Deck.begin(), t.Deck.end()); }},
        {"assign", [&](TableZones& t) { t.selected_card.assign(1, b); }},
        {"erase one", [](TableZones& t) { t.Deck.erase(t.Deck.begin()); }},
        {"erase a range", [](TableZones& t) { t.Deck.erase(t.Deck.begin(), t.Deck.end()); }},
        {"swap two cards", [](TableZones& t) { t.Deck.swap_at(0, 1); }},
        {"remove a card", [&](TableZones& t) { remove_card(t.OpponentFU, a); }},
        {"copied over", [](TableZones& t) { t.PlayerFU = t.Deck; }},
        {"moved over", [](TableZones& t) { t.OpponentFD = Zone{t.Deck}; }},
        {"moved away", [](TableZones& t) { Zone taken = std::move(t.lastdealt); }},
        {"moved away by assignment", [](TableZones& t) {
             // Declaring the target first makes the next line a move assignment, where the row
             // above uses the move constructor. Nothing in this test has put a card into
             // cards_moving, yet moving from it still has to count.
             Zone taken;
             taken = std::move(t.cards_moving);
         }},
        {"a card highlighted", [](TableZones& t) { t.Cards[5].Highlight(); }},
        {"a card's highlight taken off", [](TableZones& t) { t.Cards[5].unHighlight(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count is read anew for each row, and only a rise is asked for, not its size, as one
        // row may make more than one edit.
        const auto before = all_changes(table);
        c.edit(table);
        EXPECT_GT(all_changes(table), before);
    }
    // Reading, copying out and removing a card that is not there change nothing.
    const auto before = all_changes(table);
    const Zone copy = table.Pile;
    EXPECT_EQ(copy, table.Pile);
    // The hand holds only card 0, from the first row, so there is no card 40 to take out.
    remove_card(table.Playerhand, &table.Cards[40]);
    std::size_t seen = 0;
    for (Card* card : table.Deck) seen += card != nullptr;
    EXPECT_EQ(seen, table.Deck.size());
    EXPECT_EQ(all_changes(table), before);
}

TEST(Zone, AHighlightCountsOnlyWhenItChangesTheCardOrItsFrame) {
    // The tables take highlights off cards that have none all the time; the looks redo their work
    // for each count. A frame that the looks drew for a selection must still count when it goes.
    struct Case {
        const char* what;
        bool highlighted, framed, on;
        bool counted;
    };
    // A call counts when the flag or the frame differs from what it is about to set, and it counts
    // once even if both change. So taking the highlight off a card that has only a frame still
    // counts, while repeating a highlight does not.
    const Case cases[] = {
        {"a plain card highlighted", false, false, true, true},
        {"a highlighted card highlighted again", true, true, true, false},
        {"a highlight taken off", true, true, false, true},
        {"a plain card's highlight taken off", false, false, false, false},
        {"a selected card's frame taken off", false, true, false, true},
        {"a selected card highlighted", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableZones table;
        Node root;
        Card& card = table.Cards[7];
        card.node = &root.add("Card7");
        // Flag and frame are set directly, not through Highlight, because some rows need the two
        // to disagree.
        card.highlighted = c.highlighted;
        card.node->outline = c.framed;
        // The count belongs to the table but the call is made on the card, so the card must be one
        // of this table's own; a loose Card would leave this count unchanged.
        const auto before = table.highlight_changes();
        c.on ? card.Highlight() : card.unHighlight();
        EXPECT_EQ(table.highlight_changes() - before, c.counted ? 1u : 0u);
        EXPECT_EQ(card.highlighted, c.on);
        EXPECT_EQ(card.node->outline, c.on);
    }
}

TEST(Zone, SortingCountsAnEditOnlyWhenTheOrderChanges) {
    // A layout sorts the hands every time; a count raised for a hand already in order would make
    // everything that follows the hands redo its work.
    TableZones table;
    Card* low = &table.Cards[0];
    Card* mid = &table.Cards[1];
    Card* high = &table.Cards[2];
    const auto by_id = [](const Card* a, const Card* b) { return a->id < b->id; };
    struct Case {
        const char* what;
        Zone cards;
        bool counted;
    };
    // The repeat is already in order, but dropping the second mid changes the zone and so must
    // count. A full reversal still counts as one edit, however many cards move.
    const Case cases[] = {
        {"empty", {}, false},
        {"one card", {mid}, false},
        {"in order", {low, mid, high}, false},
        {"two swapped", {low, high, mid}, true},
        {"reversed", {high, mid, low}, true},
        {"a repeat in order", {low, mid, mid, high}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row is const, so the sort works on a copy. The count is read after copying, which
        // keeps the copy itself out of the difference.
        Zone zone = c.cards;
        const auto before = zone.changes();
        zone.sort_unique(by_id);
        EXPECT_EQ(zone.changes() - before, c.counted ? 1u : 0u);
        EXPECT_TRUE(std::is_sorted(zone.begin(), zone.end(), by_id));
        // The sorted check accepts equal neighbours, so repeats need a check of their own:
        // adjacent_find returns the end only when no two neighbours are the same card.
        EXPECT_EQ(std::adjacent_find(zone.begin(), zone.end()), zone.end());
    }
}

TEST(Zone, ItsCardBitsFollowEachEdit) {
    TableZones table;
    Zone& hand = table.Playerhand;
    // Made once, before any edit, and never rebuilt, so each later answer must come from following
    // the zone.
    const ZoneBits bits(hand);
    EXPECT_EQ(bits.get(), 0u);
    // The edits run in order on one hand, which goes from {3} to {3, 51}, {0, 3, 51}, {0, 3}, {7}
    // and then empty.
    const std::function<void()> edits[] = {
        [&] { hand.push_back(&table.Cards[3]); },
        [&] { hand.push_back(&table.Cards[51]); },
        [&] { hand.insert(hand.begin(), &table.Cards[0]); },
        [&] { remove_card(hand, &table.Cards[51]); },
        [&] { hand = Zone{&table.Cards[7]}; },
        [&] { hand.clear(); },
    };
    for (const auto& edit : edits) {
        edit();
        EXPECT_EQ(bits.get(), card_bits(hand));
    }
}

// Each step changes the state left by the one before: card 7 is first in two zones, then in none,
// then only in flight. An empty answer means that no fault was found; otherwise the text names the
// card and, if it is doubled, both zones.
TEST(Partition, FindsDoubledMissingAndAllowsFlyingCards) {
    TableZones table;
    for (Card& card : table.Cards) table.Deck.push_back(&card);
    EXPECT_EQ(partition_fault(table), "");

    table.Pile.push_back(&table.Cards[7]);
    EXPECT_EQ(partition_fault(table), "card 7 in Deck and Pile");

    remove_card(table.Deck, &table.Cards[7]);
    table.Pile.clear();
    EXPECT_EQ(partition_fault(table), "card 7 is in no zone");

    table.cards_moving.push_back(&table.Cards[7]);  // drawn and on its way to a hand
    EXPECT_EQ(partition_fault(table), "");
}

}  // namespace
}  // namespace valcor
