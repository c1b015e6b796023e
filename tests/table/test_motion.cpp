#include <gtest/gtest.h>

#include "tests/table/test_table.h"

namespace valcor::testing {
namespace {

TEST(Motion, DelayFollowsTheCardSpeed) {
    EXPECT_FLOAT_EQ(CardTable::delay_for_speed(60), 0.023f);
    EXPECT_FLOAT_EQ(CardTable::delay_for_speed(92), 0.0102f);
    EXPECT_FLOAT_EQ(CardTable::delay_for_speed(93), 0.01f);
    EXPECT_FLOAT_EQ(CardTable::delay_for_speed(100), 0.01f);
    EXPECT_FLOAT_EQ(CardTable::delay_for_speed(0), 0.047f);
}

TEST(Motion, ShrinkingFlightEndsAtTheSmallHandSize) {
    TableFixture fixture;
    BareTable& table = fixture.table();
    Card& card = table.Cards[51];
    card.node->scale = 1.06f;
    fixture.manager.current()->scheduler().start(
        table.Deal_Card(card, *table.OpponentCardsArea, 0, 0, 0, false, true));
    EXPECT_EQ(table.cards_moving, Zone{&card});
    EXPECT_EQ(card.node->parent(), table.OpponentCardsArea);
    long frames = 0;
    while (!table.cards_moving.empty()) {
        fixture.step();
        ++frames;
    }
    EXPECT_EQ(frames, 24);  // twelve waits of two frames
    EXPECT_EQ(card.node->scale, 0.4f);
    EXPECT_EQ(card.node->local_position(), (Vec3{0, 0, 0}));
}

TEST(Motion, FaceUpFlightShowsTheFaceFromTheFourthStepAndRisesAndSinks) {
    TableFixture fixture;
    BareTable& table = fixture.table();
    Card& card = table.Cards[51];
    const float z0 = card.node->depth();
    // The first step is taken at the start, each later one after a wait of two frames.
    fixture.manager.current()->scheduler().start(
        table.Deal_Card(card, *table.PlayerCardsArea, 100, 0, 0, true, false));
    std::vector<bool> faces{card.faceUp};
    std::vector<float> depths{card.node->depth()};
    while (!table.cards_moving.empty()) {
        fixture.step();
        if (fixture.frame % 2 == 0) {
            faces.push_back(card.faceUp);
            depths.push_back(card.node->depth());
        }
    }
    EXPECT_EQ(faces, (std::vector<bool>{false, false, false, true, true, true, true, true, true, true, true, true, true}));
    EXPECT_FLOAT_EQ(depths[6] - z0, 35);
    EXPECT_FLOAT_EQ(depths[10] - z0, 15);
    EXPECT_EQ(card.node->local_position(), (Vec3{100, 0, 0}));
    EXPECT_FLOAT_EQ(card.node->scale, table.card_scale);
}

TEST(Motion, BlinkAlternatesAndCarriesOnWhereItStopped) {
    TableFixture fixture;
    BareTable& table = fixture.table();
    Flash& flash = *table.flash;
    std::vector<PicturePtr> shown;
    const auto blink = [&] {
        flash.flash();
        for (int i = 0; i < 60 + 5 * 15 + 1; ++i) {
            const PicturePtr before = table.discardButton->picture;
            fixture.step();
            if (table.discardButton->picture != before || (i == 60 && shown.empty())) shown.push_back(table.discardButton->picture);
        }
    };
    table.discardButton->picture = nullptr;
    blink();
    EXPECT_EQ(flash.t, 5);
    EXPECT_EQ(table.discardButton->picture, flash.image1);
    blink();
    EXPECT_EQ(table.discardButton->picture, flash.image2);
    EXPECT_EQ(shown.size(), 10u);
}

}  // namespace
}  // namespace valcor::testing
