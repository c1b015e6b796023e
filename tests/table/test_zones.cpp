#include <gtest/gtest.h>

#include "table/zones.h"

namespace valcor {
namespace {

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
