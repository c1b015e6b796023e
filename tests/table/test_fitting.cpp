/*
 * Checks how the table adapts to the screen: which shape class an aspect ratio falls in, which
 * scales and places follow from it, and when the fitting is done again. A TableFixture opens a
 * BareTable on a screen of a given size; size_objects() fits the bands and lays out the cards, and
 * a frame does the same after the screen has changed. Cards are laid out once the state is 4 and
 * no deal is running, so tests that look at cards set the state first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "table/fitting.h"
#include "tests/table/test_table.h"

namespace valcor::testing {
namespace {

TEST(Fitting, ShapeClassesAreHalfOpenBands) {
    struct Case {
        float aspect;
        ShapeClass shape;
    };
    // The aspect is width over height. A boundary value belongs to the wider class: 0.509 is still
    // SuperThin, while 0.51, 0.58 and 0.8 already open the next band.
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
    // The aspects are about 0.46, 0.5625, 0.75 and 1.78, one for each shape class. The last two
    // share their values except for max_card_x.
    const Case cases[] = {
        {1080, 2340, 1, -155, -190, -5, 0.9f, {-100, 110}, {50, 110}},      // 9:19.5
        {1080, 1920, 1, -160, -230, 15, 1, {-100, 110}, {50, 110}},          // 9:16
        {1536, 2048, 1.06f, -170, -250, 15, 1, {-75, 120}, {75, 120}},       // 3:4
        {1920, 1080, 1.06f, -170, -1200, 15, 1, {-75, 120}, {75, 120}},      // landscape
    };
    for (const Case& c : cases) {
        TableFixture fixture(c.width, c.height);
        // size_objects() is not called here, so the table must come out of the fixture already
        // fitted.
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
    // The hand is ordered highest first, so card 2 is the leftmost of the three and its x shows
    // where the row begins.
    EXPECT_EQ(table.Cards[2].node->local_position().x, -175);
    fixture.test.screen.set_pixels(1920, 1080);
    // Nothing tells the table about the new size; the frame itself has to notice it and fit again.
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
    // The state now allows a layout, so the running deal alone must hold it back.
    table.dealing = true;
    table.size_objects();
    EXPECT_EQ(table.Cards[5].node->local_position(), before);
}

// Where the fitting puts the bands, the table and the labels it places.
std::vector<float> fitted(const BareTable& t) {
    // Flattens the places into 21 numbers in a fixed order, two for each of eight nodes, then the
    // table's size and scale and the deck slot's size, so that two tables can be compared with one
    // ==.
    std::vector<float> out;
    const auto add = [&](Vec2 v) { out.insert(out.end(), {v.x, v.y}); };
    for (const Node* band : {t.OpponentSide, t.Middle, t.PlayerSide, t.OpponentCardsArea, t.DeckCount, t.PileCount,
                             t.lastMove, t.Table})
        add(band->anchored_position());
    add(t.Table->size);
    out.push_back(t.Table->scale);
    add(t.DeckArea->find("DeckSlot")->size);
    return out;
}

TEST(Fitting, TheBandsAreFittedAgainWhenAnythingTheyFollowOrAPlaceTheyGaveChanged) {
    // Each change comes between two layouts of one table; the bands must then lie as on a table
    // that got the change before its first layout.
    struct Case {
        const char* what;
        std::function<void(BareTable&)> change;
        bool moves_a_place;  // a place the fitting gave, put back by the next layout
        int width = 450, height = 800;
    };
    const Case cases[] = {
        {"a band moved", [](BareTable& t) { t.Middle->set_anchored_position(0, 0); }, true},
        {"the table scaled", [](BareTable& t) { t.Table->scale = 2; }, true},
        {"a count moved", [](BareTable& t) { t.DeckCount->set_local_position(0, 0, 0); }, true},
        {"the status in bigger letters", [](BareTable& t) { t.userDirections->text->font_size = 60; }, false},
        {"the last move's label taller", [](BareTable& t) { t.lastMove->size.y += 80; }, false},
        {"a count's badge bigger", [](BareTable& t) { t.DeckCount->size = {300, 300}; }, false},
        {"the user's hand grown", [](BareTable& t) { t.give(t.Playerhand, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41}); },
         false},
        {"the menu button bigger", [](BareTable& t) { t.menuButton->size = {t.menuButton->size.x * 4, t.menuButton->size.y * 6}; },
         false},
    };
    const auto start = [](BareTable& t) {
        t.state = 4;
        t.give(t.Playerhand, {0, 1, 2});
        t.give(t.Opponenthand, {13, 14, 15});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first table shows the fitting without the change, the second with the change made
        // before its first layout, and the third gets it between two layouts and must end up like
        // the second.
        TableFixture plain(c.width, c.height), changed_first(c.width, c.height), changed_between(c.width, c.height);
        start(plain.table());
        plain.table().size_objects();
        start(changed_first.table());
        c.change(changed_first.table());
        changed_first.table().size_objects();
        BareTable& table = changed_between.table();
        start(table);
        table.size_objects();
        c.change(table);
        // Makes sure the change matters, or the final comparison would pass with nothing refitted.
        // A moved place shows at once on the table itself; a changed input shows in where the
        // fitting puts things.
        if (c.moves_a_place)
            EXPECT_NE(fitted(table), fitted(plain.table()));
        else
            EXPECT_NE(fitted(changed_first.table()), fitted(plain.table()));
        table.size_objects();
        EXPECT_EQ(fitted(table), fitted(changed_first.table()));
    }
}

}  // namespace
}  // namespace valcor::testing
