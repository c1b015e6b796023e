/*
 * Checks where size_objects() puts the cards, in what order they are drawn, and that nothing on
 * the table overlaps or leaves the screen. Most tests set state 4, move cards into zones with
 * give(), lay the table out and read the cards' nodes; several then disturb the table and lay it
 * out again, because a repeated layout must neither add up its effects nor miss a change. The last
 * test measures the drawn parts as Box rectangles in world units and compares them pair by pair,
 * for many screens and hand sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/table/test_table.h"

namespace valcor::testing {
namespace {

// Positions are relative to each card's parent and come in the zone's order, so after a layout
// index 0 is the highest card of a hand.
std::vector<Vec3> positions(const Zone& zone) {
    std::vector<Vec3> out;
    for (const Card* card : zone) out.push_back(card->node->local_position());
    return out;
}

TEST(Layout, HandSizesAndShapes) {
    struct Case {
        int width, height, cards;
        float first_x, step, scale_factor;
        int per_row;
        float cards_area_lift;
    };
    // With 7 cards at 450x800 the first lies at x -230, neighbours are 94.3 apart, the cards
    // shrink to 0.8 and six fit in a row, so the seventh opens a second row and the area is raised
    // by 115. At 1920x1080 the same 7 cards fit in one unshrunk row. 31 cards at ten to a row take
    // four rows.
    const Case cases[] = {
        {450, 800, 1, 0, 0, 1, 1, 0},
        {450, 800, 2, -80, 160, 1, 2, 0},
        {450, 800, 3, -175, 175, 1, 3, 0},
        {450, 800, 4, -192, 128, 1, 4, 0},
        {450, 800, 6, -230, 92, 0.95f, 6, 0},  // 1.975 x -160 lies left of -230
        {450, 800, 7, -230, 94.3f, 0.8f, 6, 115},
        {1920, 1080, 7, -374, 127.5f, 1, 7, 0},
        {1920, 1080, 9, -335.75f, 136, 0.85f, 6, 135},
        {450, 800, 20, -230, 69, 0.65f, 8, 180},
        {450, 800, 31, -240, 55.2f, 0.5f, 10, 215},
    };
    for (const Case& c : cases) {
        TableFixture fixture(c.width, c.height);
        BareTable& table = fixture.table();
        // Read before the hand is laid out, since size_objects() works the hand's shrink into
        // card_scale itself.
        const float fitted = table.card_scale;
        table.state = 4;
        // 51 is -1 modulo 52, so the ids run 0, 51, 50 and so on without repeating; seven cards
        // are 46 to 51 and 0.
        for (int id = c.cards - 1; id >= 0; --id) table.give(table.Playerhand, {id * 51 % 52});
        table.size_objects();
        const auto at = positions(table.Playerhand);
        EXPECT_NEAR(at[0].x, c.first_x, 0.01) << c.cards << " cards";
        if (c.cards > 1) {
            EXPECT_NEAR(at[1].x - at[0].x, c.step, 0.01) << c.cards;
        }
        EXPECT_FLOAT_EQ(table.card_scale, fitted * c.scale_factor) << c.cards;
        EXPECT_FLOAT_EQ(table.Playerhand[0]->node->scale, table.card_scale);
        EXPECT_FLOAT_EQ(table.PlayerCardsArea->local_position().y, 148 + c.cards_area_lift) << c.cards;
        if (c.cards > c.per_row) {
            // The card at index per_row opens the second row. For 7 cards at 450x800 the fitted
            // scale 1 shrinks to 0.8, so that row lies at -170 x 0.8 = -136.
            EXPECT_NEAR(at[c.per_row].y, -170 * table.card_scale, 0.01) << c.cards;
            EXPECT_NEAR(at[c.per_row].x, c.first_x, 0.01) << c.cards;
        } else {
            EXPECT_EQ(at.back().y, 0) << c.cards;
        }
        // A second fitting does not add the lift or the shrink again.
        table.size_objects();
        EXPECT_FLOAT_EQ(table.card_scale, fitted * c.scale_factor);
        EXPECT_FLOAT_EQ(table.PlayerCardsArea->local_position().y, 148 + c.cards_area_lift);
    }
}

TEST(Layout, SuperThinSecondRowSpreadsWider) {
    TableFixture fixture(1080, 2340);
    BareTable& table = fixture.table();
    table.state = 4;
    for (int id = 0; id < 9; ++id) table.give(table.Playerhand, {id});
    table.size_objects();
    const auto at = positions(table.Playerhand);
    // Nine cards lie as six and three, so indices 6 and 7 are the first two of the second row.
    const float first_row = at[1].x - at[0].x, second_row = at[7].x - at[6].x;
    EXPECT_NEAR(second_row - first_row, 19, 0.01);
}

TEST(Layout, FlyingCardIsNeitherCountedNorMoved) {
    TableFixture fixture;
    BareTable& table = fixture.table();
    table.state = 4;
    table.give(table.Playerhand, {0, 1, 2});
    // The card stays in the hand's zone while it flies; being listed in cards_moving is what makes
    // the layout leave it alone. Its position is set to numbers no slot has, so that a move would
    // show.
    table.cards_moving.push_back(&table.Cards[1]);
    table.Cards[1].node->set_local_position(33, 44, 5);
    table.size_objects();
    EXPECT_EQ(table.Cards[1].node->local_position(), (Vec3{33, 44, 5}));
    // Still laid out as a hand of three, the others close up around the flying card.
    EXPECT_EQ(table.Cards[2].node->local_position().x, -175);
    // In a resting hand of three, card 0 would lie at 175; it takes the middle slot at 0 that the
    // flying card left free.
    EXPECT_EQ(table.Cards[0].node->local_position().x, 0);
}

TEST(Layout, RowSlotsHoldTheirCards) {
    TableFixture fixture;
    BareTable& table = fixture.table();
    table.state = 4;
    table.give(table.PlayerFU, {3, 4, 5});
    table.size_objects();
    // Three slots, 160 apart. A card keeps its slot from one layout to the next instead of being
    // placed by its index in the zone.
    EXPECT_EQ(positions(table.PlayerFU), (std::vector<Vec3>{{-152, 5, 0}, {8, 5, 0}, {168, 5, 0}}));
    // The left card goes to the pile: the others stay.
    remove_card(table.PlayerFU, &table.Cards[3]);
    table.Pile.push_back(&table.Cards[3]);
    table.size_objects();
    EXPECT_EQ(positions(table.PlayerFU), (std::vector<Vec3>{{8, 5, 0}, {168, 5, 0}}));
    // Coming back (an undo), it takes the free slot rather than the first one.
    remove_card(table.Pile, &table.Cards[3]);
    // The card is now last in the zone, so placing by index would put it at 168, on top of card 5.
    table.PlayerFU.push_back(&table.Cards[3]);
    table.size_objects();
    EXPECT_EQ(table.Cards[3].node->local_position(), (Vec3{-152, 5, 0}));
    EXPECT_EQ(table.Cards[3].node->parent(), table.PlayerValcorArea);
}

TEST(Layout, DeckPileAndCounts) {
    TableFixture fixture;
    BareTable& table = fixture.table();
    table.state = 4;
    table.give(table.Pile, {10, 11});
    table.give(table.Playerhand, {20, 21, 22, 23, 24});
    table.give(table.Opponenthand, {30, 31});
    table.player_name = "Mara";
    table.size_objects();
    // A deck card is shifted by 0.1 for each card below it, so index 3 lies at 0.3 on each axis,
    // with x and z negative.
    EXPECT_EQ(table.Deck[3]->node->local_position(), (Vec3{-0.3f, 0.3f, -0.3f}));
    EXPECT_FALSE(table.Deck[3]->faceUp);
    // The last child is drawn last, so the pile's top card covers the ones under it.
    EXPECT_EQ(table.Cards[11].node->sibling_index(), static_cast<int>(table.PileArea->children().size()) - 1);
    EXPECT_TRUE(table.Cards[11].faceUp);
    EXPECT_EQ(table.PlayerPanel->find("PlayerName")->text->text, "Mara (5)");
    EXPECT_EQ(table.OpponentPanel->find("PlayerName")->text->text, "Talbin (2)");
    EXPECT_EQ(table.Cards[30].node->local_position(), (Vec3{0.5f, 0, 0}));  // the higher card first
    EXPECT_EQ(table.Cards[30].node->scale, 0.4f);
}

// The cards of each row (and of the other player's hand) close their area's drawing order, in the
// hand's order, whatever was moved in between layouts.
TEST(Layout, HandCardsEndTheirAreasInTheHandsOrder) {
    struct Case {
        const char* what;
        void (*disturb)(BareTable&);
    };
    // Twenty cards lie in rows of 8, 8 and 4.
    const Case cases[] = {
        {"nothing moved", [](BareTable&) {}},
        {"a card moved to the front of its row", [](BareTable& t) { t.Playerhand[5]->node->set_sibling_index(0); }},
        {"a row's last two cards swapped",
         [](BareTable& t) {
             Node& last = *t.Playerhand[7]->node;
             last.set_sibling_index(last.sibling_index() - 1);
         }},
        {"a card put under another row",
         [](BareTable& t) { t.Playerhand[3]->node->set_parent(*t.PlayerCardsArea->find("HandRow2")); }},
        {"something drawn after a row", [](BareTable& t) { t.PlayerCardsArea->find("HandRow0")->add("Extra"); }},
        {"a card back from elsewhere", [](BareTable& t) { t.Playerhand[10]->node->set_parent(*t.PileArea); }},
        {"the other player's card moved to the front",
         [](BareTable& t) { t.Opponenthand[3]->node->set_sibling_index(0); }},
        {"the other player's card back from the pile",
         [](BareTable& t) { t.Opponenthand[1]->node->set_parent(*t.PileArea); }},
        {"both hands out of order",
         [](BareTable& t) {
             t.Playerhand.swap_at(0, 3);
             t.Opponenthand.swap_at(0, 2);
         }},
    };
    for (const Case& c : cases) {
        TableFixture fixture;
        BareTable& table = fixture.table();
        table.state = 4;
        // The user gets even ids and the other player odd ones, so no card is given out twice.
        for (int id = 0; id < 20; ++id) table.give(table.Playerhand, {id * 2});
        table.give(table.Opponenthand, {41, 43, 45, 47, 49});
        table.size_objects();
        c.disturb(table);
        table.size_objects();
        // Collects the hand's cards by the row they hang under, taking the row number from the
        // last character of the parent's name, as in HandRow2. The cards come in the hand's order,
        // which is the order their row must draw them in.
        std::vector<std::vector<const Node*>> expected(4);
        for (const Card* card : table.Playerhand) {
            const Node* row = card->node->parent();
            const int r = row->name.back() - '0';
            ASSERT_EQ(row->name.substr(0, 7), "HandRow") << c.what;
            expected[r].push_back(card->node);
        }
        for (int r = 0; r < 4; ++r) {
            const auto& children = table.PlayerCardsArea->find("HandRow" + std::to_string(r))->children();
            // The cards are matched from the end, because other nodes may come before them: with 9
            // children and 8 cards the comparison starts at index 1. The assertion comes first
            // since the sizes are unsigned and a shorter list would wrap round to a huge index.
            ASSERT_GE(children.size(), expected[r].size()) << c.what;
            for (std::size_t k = 0; k < expected[r].size(); ++k)
                EXPECT_EQ(children[children.size() - expected[r].size() + k].get(), expected[r][k]) << c.what << ", row " << r;
        }
        const auto& theirs = table.OpponentCardsArea->children();
        ASSERT_GE(theirs.size(), table.Opponenthand.size()) << c.what;
        for (std::size_t k = 0; k < table.Opponenthand.size(); ++k)
            EXPECT_EQ(theirs[theirs.size() - table.Opponenthand.size() + k].get(), table.Opponenthand[k]->node) << c.what;
        // The hands are ordered highest first whatever order they were left in.
        for (const Zone* hand : {&table.Playerhand, &table.Opponenthand})
            EXPECT_EQ(ids(*hand), ids(SortList(*hand, true))) << c.what;
    }
}

// The deck is laid out again whenever its cards or the cards' size changed since the last layout.
TEST(Layout, TheDeckFollowsItsCardsAndTheCardSize) {
    struct Case {
        const char* what;
        void (*change)(TableFixture&, BareTable&);
        bool rescales = false;
    };
    const Case cases[] = {
        {"the deck reordered", [](TableFixture&, BareTable& t) { t.Deck.swap_at(0, t.Deck.size() - 1); }},
        {"a card back on the deck from the hand",
         [](TableFixture&, BareTable& t) {
             Card* card = t.Playerhand.back();
             t.Playerhand.pop_back();
             t.Deck.push_back(card);
         }},
        {"the top card dealt", [](TableFixture&, BareTable& t) {
             Card* card = t.Deck.back();
             t.Deck.pop_back();
             t.Playerhand.push_back(card);
         }},
        {"a wider screen", [](TableFixture& f, BareTable&) { f.test.screen.set_pixels(1920, 1080); }, true},
    };
    for (const Case& c : cases) {
        TableFixture fixture;
        BareTable& table = fixture.table();
        table.state = 4;
        table.give(table.Playerhand, {20, 21, 22, 23, 24});
        table.size_objects();
        const float scale_before = table.card_scale;
        // The zones and the screen are altered directly and no frame runs, so size_objects() has
        // to find out by itself that the last layout of the deck no longer holds.
        c.change(fixture, table);
        table.size_objects();
        for (std::size_t k = 0; k < table.Deck.size(); ++k) {
            const Node& node = *table.Deck[k]->node;
            const float at = 0.1f * static_cast<float>(k);
            EXPECT_EQ(node.parent(), table.DeckArea) << c.what << ", card " << k;
            EXPECT_EQ(node.local_position(), (Vec3{-at, at, -at})) << c.what << ", card " << k;
            EXPECT_FALSE(table.Deck[k]->faceUp) << c.what << ", card " << k;
            EXPECT_EQ(node.scale, table.card_scale) << c.what << ", card " << k;
        }
        // Without a new scale the wider screen would not test whether the deck's cards follow it.
        if (c.rescales) {
            EXPECT_NE(table.card_scale, scale_before) << c.what;
        }
    }
}

TEST(Layout, TurnRingsAndSound) {
    TableFixture fixture;
    BareTable& table = fixture.table();
    table.sound_on = true;
    table.highlight_player_turn(1);
    EXPECT_EQ(table.OpponentPanel->find("Avatar")->picture, table.GoldRing);
    EXPECT_EQ(table.OpponentPanel->find_path("Avatar/Button")->picture, table.BlueInner);
    EXPECT_EQ(table.PlayerPanel->find("Avatar")->picture, table.BlueRing);
    EXPECT_EQ(table.PlayerPanel->find_path("Avatar/Button")->picture, table.GrayInner);
    // The sound belongs to the user's turn. The other player's turn is tried first, while the list
    // of played sounds is still empty.
    EXPECT_TRUE(fixture.test.audio.played.empty());
    table.highlight_player_turn(0);
    EXPECT_EQ(table.PlayerPanel->find("Avatar")->picture, table.GoldRing);
    EXPECT_EQ(fixture.test.audio.played, std::vector<std::string>{"YourTurn"});
}

// --- nothing drawn overlaps or leaves the screen ------------------------------------------------

struct Box {
    // A rectangle in world units around the nodes added to it. It stays empty until the first
    // active node arrives, and an empty box overlaps nothing.
    float left = 0, bottom = 0, right = 0, top = 0;
    bool empty = true;
    void add(const Node& node) {
        if (!node.active_in_hierarchy()) return;
        const Vec2 c = node.world_position();
        const float s = node.world_scale();
        const float w = node.size.x * s / 2, h = node.size.y * s / 2;
        // The first node replaces the initial zeros; merging with them would stretch the box to
        // the middle of the screen.
        if (empty) {
            *this = {c.x - w, c.y - h, c.x + w, c.y + h, false};
            return;
        }
        left = std::min(left, c.x - w), bottom = std::min(bottom, c.y - h);
        right = std::max(right, c.x + w), top = std::max(top, c.y + h);
    }
    void add_zone(const Zone& zone) {
        for (const Card* card : zone) add(*card->node);
    }
    bool overlaps(const Box& o) const {
        // The comparisons are strict, so boxes that just share an edge do not overlap.
        return !empty && !o.empty && left < o.right && o.left < right && bottom < o.top && o.bottom < top;
    }
};

std::string describe(const Box& b) {
    return "(" + std::to_string(b.left) + ", " + std::to_string(b.bottom) + ")-(" + std::to_string(b.right) + ", " +
           std::to_string(b.top) + ")";
}

// A line of text takes about 0.55 of its font size per character, however wide its box.
Box text_box(const Node& label) {
    Box box;
    box.add(label);
    if (box.empty || !label.text || label.text->text.empty()) return {};
    // Counts the characters of the longest line and the number of lines. In UTF-8 a byte of the
    // form 10xxxxxx continues a character, so it is not counted and accented letters do not widen
    // the line.
    std::size_t longest = 0, lines = 1, run = 0;
    for (char ch : label.text->text) {
        if (ch == '\n') {
            ++lines;
            run = 0;
        } else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
            longest = std::max(longest, ++run);
        }
    }
    const float s = label.world_scale();
    // The width is capped at the label's own. At font size 20 and scale 1, the 28 characters of
    // "Click on the pile to discard" give 28 x 20 x 0.55 = 308, and one line is 20 x 1.25 = 25
    // high. The text is taken to be centred in its label.
    const float half_w = std::min(box.right - box.left, longest * label.text->font_size * 0.55f * s) / 2;
    const float half_h = lines * label.text->font_size * 1.25f * s / 2;
    const float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    return {cx - half_w, cy - half_h, cx + half_w, cy + half_h, false};
}

TEST(Layout, NothingOverlapsOrLeavesTheScreen) {
    const std::pair<int, int> sizes[] = {{360, 640}, {450, 800}, {1080, 2400}, {1920, 1080},
                                         {1080, 2340}, {768, 1024}, {1000, 1000}, {800, 600}};
    const int hand_sizes[] = {1, 3, 5, 6, 7, 9, 12, 14, 16, 20, 26, 31, 34};
    for (const auto& [width, height] : sizes) {
        for (int n : hand_sizes) {
            TableFixture fixture(width, height);
            BareTable& table = fixture.table();
            table.state = 4;
            int next = 0;
            // Takes cards from the top of the deck and stops early when it runs out, so a large
            // hand cannot ask for a card that is not there.
            const auto give = [&](Zone& zone, int count) {
                for (int i = 0; i < count && !table.Deck.empty(); ++i, ++next) table.give(zone, {table.Deck.back()->id});
            };
            give(table.Playerhand, n);
            give(table.PlayerFD, 3);
            give(table.PlayerFU, 3);
            give(table.OpponentFD, 3);
            give(table.OpponentFU, 3);
            // Two cards are held back for the pile. Of 52 cards, a hand of 34 and the four rows of
            // 3 leave 6, so the other player gets 4 instead of 8 and the deck ends up empty.
            give(table.Opponenthand, std::min(8, static_cast<int>(table.Deck.size()) - 2));
            give(table.Pile, 2);
            table.size_objects();
            // The rightmost card of the hand lifted as the user selects it, with the buttons of a turn.
            table.selectDeselect(*table.Playerhand.back());
            table.pickupButton->visible = true;
            table.undoButton->visible = true;
            table.set_directions("Click on the pile to discard");
            table.size_objects();
            // The longest line of the other player's move, and the counts, as a frame shows them.
            table.lastMove->text->text = "Talbin threw two Queens, then a 10, burnt";
            table.DeckCount->visible = table.PileCount->visible = true;

            const std::string at = std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(n) +
                                   " cards: ";
            std::vector<std::pair<std::string, Box>> parts;
            // Puts nodes and zones that may cover one another, such as the pile and its discard
            // button, into one box. They are then not compared with each other, just with the
            // other parts.
            const auto part = [&](const std::string& name, std::initializer_list<const Node*> nodes,
                                  std::initializer_list<const Zone*> zones) {
                Box box;
                for (const Node* node : nodes) box.add(*node);
                for (const Zone* zone : zones) box.add_zone(*zone);
                parts.emplace_back(name, box);
            };
            part("opponent panel", {table.OpponentPanel, table.OpponentPanel->find("Avatar")}, {});
            part("opponent hand", {}, {&table.Opponenthand});
            // Extends the part added last, so this must directly follow the opponent hand's own
            // line; the pile's fan below depends on its place in the same way.
            for (const auto& back : table.OpponentCardsArea->find("HandFan")->children()) parts.back().second.add(*back);
            part("opponent row", {}, {&table.OpponentFD, &table.OpponentFU});
            part("deck", {table.DeckArea->find("DeckSlot"), table.DeckCount}, {&table.Deck});
            part("pile", {table.PileArea->find("PileSlot"), table.discardButton, table.PileCount}, {&table.Pile});
            for (const auto& under : table.PileArea->find("PileFan")->children()) parts.back().second.add(*under);
            parts.emplace_back("status", text_box(*table.userDirections));
            parts.emplace_back("last move", text_box(*table.lastMove));
            part("pick-up button", {table.pickupButton}, {});
            part("player row", {}, {&table.PlayerFD, &table.PlayerFU});
            part("hand", {}, {&table.Playerhand});
            part("player panel", {table.PlayerPanel, table.PlayerPanel->find("Avatar")}, {});
            part("menu button", {table.menuButton}, {});
            part("undo button", {table.undoButton}, {});

            // World positions are measured from the middle of the screen, so the edges lie at half
            // its size on either side.
            const Vec2 screen = fixture.manager.current()->root().size;
            for (const auto& [name, box] : parts) {
                // An empty box would pass both checks without showing anything, so a hidden part
                // or a label without text ends the test here.
                ASSERT_FALSE(box.empty) << at << name;
                EXPECT_TRUE(box.left >= -screen.x / 2 && box.right <= screen.x / 2 && box.bottom >= -screen.y / 2 &&
                            box.top <= screen.y / 2)
                    << at << name << " leaves the screen: " << describe(box);
            }
            // Starting j after i compares each pair once and no part with itself: 13 parts give 78
            // pairs.
            for (std::size_t i = 0; i < parts.size(); ++i)
                for (std::size_t j = i + 1; j < parts.size(); ++j)
                    EXPECT_FALSE(parts[i].second.overlaps(parts[j].second))
                        << at << parts[i].first << " " << describe(parts[i].second) << " overlaps " << parts[j].first
                        << " " << describe(parts[j].second);
        }
    }
}

}  // namespace
}  // namespace valcor::testing
