#include <gtest/gtest.h>

#include "table/fitting.h"
#include "tests/table/test_table.h"

namespace valcor::testing {
namespace {

TEST(Fitting, ShapeClassesAreHalfOpenBands) {
    struct Case {
        float aspect;
        ShapeClass shape;
    };
    const Case cases[] = {{0.46f, ShapeClass::SuperThin},      {0.509f, ShapeClass::SuperThin},
                          {0.51f, ShapeClass::NormalVertical}, {0.5625f, ShapeClass::NormalVertical},
                          {0.58f, ShapeClass::Middle},         {0.75f, ShapeClass::Middle},
                          {0.8f, ShapeClass::Horizontal},      {1.78f, ShapeClass::Horizontal}};
    for (const Case& c : cases) EXPECT_EQ(shape_class(c.aspect), c.shape) << c.aspect;
}

TEST(Fitting, EachScreenGetsItsValues) {
    struct Case {
        int width, height;
        float card_scale, card_left, max_card_x, hand_offset, opponent_panel_scale;
        Vec2 deck, pile;
    };
    const Case cases[] = {
        {1080, 2340, 1, -155, -190, -5, 0.9f, {-100, 110}, {50, 110}},      // 9:19.5
        {1080, 1920, 1, -160, -230, 15, 1, {-100, 110}, {50, 110}},          // 9:16
        {1536, 2048, 1.06f, -170, -250, 15, 1, {-75, 120}, {75, 120}},       // 3:4
        {1920, 1080, 1.06f, -170, -1200, 15, 1, {-75, 120}, {75, 120}},      // landscape
    };
    for (const Case& c : cases) {
        TableFixture fixture(c.width, c.height);
        BareTable& table = fixture.table();
        EXPECT_EQ(table.card_scale, c.card_scale);
        EXPECT_EQ(table.card_left, c.card_left);
        EXPECT_EQ(table.max_card_x, c.max_card_x);
        EXPECT_EQ(table.hand_offset, c.hand_offset);
        EXPECT_EQ(table.OpponentPanel->scale, c.opponent_panel_scale);
        EXPECT_EQ(table.DeckArea->local_position(), (Vec3{c.deck.x, c.deck.y, 0}));
        EXPECT_EQ(table.PileArea->local_position(), (Vec3{c.pile.x, c.pile.y, 0}));
        EXPECT_EQ(table.Cards[0].node->scale, c.card_scale);
    }
}

TEST(Fitting, TurningThePhoneRefitsInTheNextFrameAndLaysOutTheCards) {
    TableFixture fixture;
    BareTable& table = fixture.table();
    table.state = 4;
    table.give(table.Playerhand, {0, 1, 2});
    table.size_objects();
    EXPECT_EQ(table.Cards[2].node->local_position().x, -175);
    fixture.test.screen.set_pixels(1920, 1080);
    fixture.step();
    EXPECT_FLOAT_EQ(table.aspect, 1920.0f / 1080);
    EXPECT_EQ(table.Cards[2].node->local_position().x, -185);
    EXPECT_EQ(table.OpponentPanel->anchored_position(), (Vec2{-5, -60}));
}

TEST(Fitting, BeforeTheGameOrDuringADrawNoCardIsLaidOut) {
    TableFixture fixture;
    BareTable& table = fixture.table();
    table.give(table.Playerhand, {5});
    const Vec3 before = table.Cards[5].node->local_position();
    table.size_objects();  // state 0
    EXPECT_EQ(table.Cards[5].node->local_position(), before);
    table.state = 4;
    table.dealing = true;
    table.size_objects();
    EXPECT_EQ(table.Cards[5].node->local_position(), before);
}

}  // namespace
}  // namespace valcor::testing
