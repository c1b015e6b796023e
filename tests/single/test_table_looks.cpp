// What the table shows beside the cards' places: the other player's last move, the counts, which
// cards can go, the discard frame, the end of the game and the copies that show a burn or a pick-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/single/table_harness.h"

namespace valcor::testing {
namespace {

std::string last_move(MainGame& game) { return game.lastMove->text->text; }

// Gives each side one face-down card, so emptying a hand does not end the game. Callers should
// keep the 7 and the 6 of suit 3 out of their own lists, since a card listed twice makes a saved
// text invalid.
Position user_to_throw(std::vector<int> hand, std::vector<int> pile, std::vector<int> opponent_hand) {
    Position p;
    p.player_hand = std::move(hand);
    p.pile = std::move(pile);
    p.player_fd = {card_id(7, 3)};
    p.opponent_hand = std::move(opponent_hand);
    p.opponent_fd = {card_id(6, 3)};
    return p;
}

TEST(TableLooks, TheOtherPlayersMoveIsReadUntilTheUserThrows) {
    struct Case {
        const char* what;
        const char* opponent;
        std::vector<int> opponent_hand;
        const char* expected;
    };
    // Brannic throws all cards of a value, Talbin one; both throw the lowest card that goes.
    const Case cases[] = {
        {"a pair", "Brannic", {card_id(5, 1), card_id(5, 2), card_id(13, 2)}, "Brannic threw two 5s"},
        {"one Ace", "Talbin", {card_id(14, 1), card_id(3, 2), card_id(3, 1)}, "Talbin threw an Ace"},
        {"nothing to beat a 4", "Talbin", {card_id(3, 1), card_id(3, 2), card_id(3)}, "Talbin picked up the pile"},
        {"a burn and a throw after it", "Talbin", {card_id(10, 1), card_id(3, 2), card_id(3, 1)},
         "Talbin threw a 10, burnt, then a 3"},
    };
    // In the last case neither 3 beats the user's 4, so the 10 goes, burns the pile and leaves the
    // turn with the computer, which then throws a 3. Both throws have to end up in one text. In
    // the case before it there is no 10, and the same weak cards lead to a pick-up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableHarness table;
        // The user's 4 on a 3; the computer answers.
        Position p = user_to_throw({card_id(4), card_id(9), card_id(14, 3)}, {card_id(3, 3)}, c.opponent_hand);
        p.opponent = c.opponent;
        MainGame& game = table.load(p);
        EXPECT_EQ(last_move(game), "");
        table.tap(card_id(4));
        table.press("Discard_Click");
        table.step();
        table.settle();
        ASSERT_EQ(game.state, 4);
        EXPECT_EQ(last_move(game), c.expected);
        // Still there while the user chooses, gone once the user's own cards reach the pile.
        table.tap(card_id(14, 3));
        table.step();
        EXPECT_EQ(last_move(game), c.expected);
        // The Ace can go on whatever the cases leave behind: two 5s, another Ace, an empty pile or
        // a 3.
        table.press("Discard_Click");
        // The press alone does not clear the text. The wait ends when the card is in the pile, and
        // the step after it gives the looks a frame in which to follow.
        table.frames_until([&] { return contains(game.Pile, &game.Cards[card_id(14, 3)]); });
        table.step();
        EXPECT_EQ(last_move(game), "");
    }
}

// These three checks exclude one another: plain is full white, dimmed an equal grey below 255, and
// red keeps its red at 255 with less green and blue. The last two fix no exact shade, so the
// shades can be adjusted without touching the tests.
bool plain(const Node& node) { return node.tint == Color{255, 255, 255, 255}; }
bool dimmed(const Node& node) { return node.tint.r < 255 && node.tint.r == node.tint.g && node.tint.g == node.tint.b; }
bool tinted_red(const Node& node) { return node.tint.r == 255 && node.tint.g < 255 && node.tint.b < 255; }

TEST(TableLooks, CountsAndWhichCardsCanGo) {
    TableHarness table;
    // The 7 is on top, so of these five cards the 5 is the one that cannot go.
    Position p = user_to_throw({card_id(2), card_id(5), card_id(9), card_id(10), card_id(13)}, {card_id(4, 1), card_id(7, 1)},
                               {card_id(14, 2), card_id(13, 2)});
    p.deck = {card_id(8, 2), card_id(8, 3), card_id(9, 3)};
    MainGame& game = table.load(p);
    table.step();
    const Node& deck_count = *game.DeckCount;
    const Node& pile_count = *game.PileCount;
    EXPECT_TRUE(deck_count.visible);
    EXPECT_EQ(deck_count.find("Count")->text->text, "3");
    EXPECT_EQ(pile_count.find("Count")->text->text, "2");
    // Nothing chosen yet: what cannot beat the 7 is dimmed, a 2 and a 10 always go.
    const auto node = [&](int id) -> const Node& { return *game.Cards[id].node; };
    EXPECT_TRUE(dimmed(node(card_id(5))));
    for (int id : {card_id(2), card_id(9), card_id(10), card_id(13)}) EXPECT_TRUE(plain(node(id))) << id;

    table.tap(card_id(13));
    table.step();
    EXPECT_TRUE(node(card_id(13)).outline);
    EXPECT_NE(node(card_id(13)).outline_color, (Color{255, 214, 64, 255}));  // not the gold of an offer
    // The outline marks the chosen card, not every card that could go.
    EXPECT_FALSE(node(card_id(9)).outline);
    // A card that cannot go is tinted along with the text.
    table.tap(card_id(5));
    table.step();
    EXPECT_EQ(table.status(), "Card must be greater than or equal");
    EXPECT_TRUE(tinted_red(node(card_id(5))));
    EXPECT_TRUE(node(card_id(5)).outline);
    // Chosen again properly, the tint goes.
    table.tap(card_id(9));
    table.step();
    EXPECT_TRUE(plain(node(card_id(9))));
    // The 9 has taken over as the choice, so the 5 falls back from red to the dimmed look of a
    // card that cannot go.
    EXPECT_TRUE(dimmed(node(card_id(5))));

    // After the throw and the draw the counts follow the zones.
    table.press("Discard_Click");
    // State 5 is the computer's turn, so by now the user's throw and draw are done. The counts are
    // compared with the live zones, not with fixed numbers.
    table.frames_until([&] { return game.state == 5; });
    table.step();
    EXPECT_EQ(pile_count.find("Count")->text->text, std::to_string(game.Pile.size()));
    EXPECT_EQ(deck_count.find("Count")->text->text, std::to_string(game.Deck.size()));
    // An empty deck hides its count instead of showing a zero.
    EXPECT_EQ(deck_count.visible, !game.Deck.empty());
}

TEST(TableLooks, TintsAndOutlinesFollowEachThingTheyDependOnInTheNextFrame) {
    // The cards are tinted again only when something they follow changed: each case changes one.
    const int nine = card_id(9), five = card_id(5), king = card_id(13);
    struct Case {
        const char* what;
        std::function<void(MainGame&)> change;
        std::function<bool(const MainGame&, const Node& nine, const Node& five)> expected;
    };
    // Each case starts with a 7 on the pile, the 9 plain and the 5 dimmed. With sevens_on the 7
    // turns the comparison round, so the 9 dims and the 5 clears. A 3 on top lets both go. When
    // the user is not choosing, in state 5 or during a discard, nothing is dimmed. With
    // just_this_card set and nothing offered, both are dimmed.
    const Case cases[] = {
        {"the sevens rule", [](MainGame& g) { g.sevens_on = true; },
         [](const MainGame&, const Node& n, const Node& f) { return dimmed(n) && plain(f); }},
        {"the pile", [&](MainGame& g) { g.Pile.push_back(&g.Cards[card_id(3, 2)]); remove_card(g.Deck, g.Pile.back()); },
         [](const MainGame&, const Node& n, const Node& f) { return plain(n) && plain(f); }},
        {"the player to move", [](MainGame& g) { g.state = 5; },
         [](const MainGame&, const Node& n, const Node& f) { return plain(n) && plain(f); }},
        {"a discard under way", [](MainGame& g) { g.discarding = true; },
         [](const MainGame&, const Node& n, const Node& f) { return plain(n) && plain(f); }},
        {"an offered card", [&](MainGame& g) { g.Cards[nine].Highlight(); },
         [](const MainGame&, const Node& n, const Node&) { return n.outline && n.outline_color == Color{255, 214, 64, 255}; }},
        {"the game's offer alone may go", [](MainGame& g) { g.just_this_card = true; },
         [](const MainGame&, const Node& n, const Node& f) { return dimmed(n) && dimmed(f); }},
        {"the choice", [&](MainGame& g) { g.selected_card.push_back(&g.Cards[king]); },
         [&](const MainGame& g, const Node& n, const Node&) { return g.Cards[king].node->outline && !n.outline; }},
        {"a refused choice", [&](MainGame& g) {
             // A refusal is a chosen card together with this exact text, the same condition that
             // tapping a 5 on a 7 brings about in the test above.
             g.selected_card.push_back(&g.Cards[five]);
             g.set_directions("Card must be greater than or equal");
         },
         [](const MainGame&, const Node&, const Node& f) { return tinted_red(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableHarness table;
        Position p = user_to_throw({nine, five, king}, {card_id(7, 1)}, {card_id(14, 2)});
        // The 3 is here for the pile case, which puts it on the pile and takes it out of the deck,
        // so that it does not stand in two zones at once.
        p.deck = {card_id(3, 2), card_id(8, 3)};
        MainGame& game = table.load(p);
        table.step();
        const Node& n = *game.Cards[nine].node;
        const Node& f = *game.Cards[five].node;
        ASSERT_TRUE(plain(n) && dimmed(f));
        // One more frame with nothing changed lets the looks settle, so what is seen after the
        // next step comes from the change alone.
        table.step();
        c.change(game);
        table.step();
        EXPECT_TRUE(c.expected(game, n, f));
    }
}

TEST(TableLooks, EverythingElseShownFollowsWhatItShowsInTheNextFrame) {
    // The looks are worked out again only in a frame where something they follow changed: each case
    // changes one thing, after a frame that saw the table without the change.
    struct Case {
        const char* what;
        // Prepares what a case needs ahead of its change, and is null where the loaded position
        // will do. It receives the harness as well, because the case about the name has to play a
        // real move.
        std::function<void(TableHarness&, MainGame&)> before;
        std::function<void(MainGame&)> change;
        std::function<bool(MainGame&)> expected;
    };
    // Reads the flag of Lit itself. Two things turn it on, the blinks being over and the button
    // being shown; two cases below set them in opposite order, so that each is once the last to
    // change. A time of 5 lies well past the blinks.
    const auto lit = [](MainGame& g) { return g.discardButton->find("Lit")->visible; };
    // The fan shows the cards beneath the top one: child 0 is the card just under it and child 1
    // the next. With 6, 4, 7 loaded, child 0 shows the 4. Once a Queen lands it shows the 7, and
    // when the 7 takes off it shows the 6.
    const auto fan_copy = [](MainGame& g) -> const Node& { return *g.PileArea->find("PileFan")->children()[0]; };
    const Case cases[] = {
        {"a draw under way", nullptr, [](MainGame& g) { g.dealing = true; },
         [](MainGame& g) { return plain(*g.Cards[card_id(5)].node); }},
        {"the deck", nullptr,
         [](MainGame& g) {
             // The card goes to Cleared so that all 52 stay accounted for. Two cards were loaded,
             // so the count must read 1.
             g.Cleared.push_back(g.Deck.back());
             g.Deck.pop_back();
         },
         [](MainGame& g) { return g.DeckCount->find("Count")->text->text == "1"; }},
        {"the blinks ending", [](TableHarness&, MainGame& g) { g.discardButton->visible = true; },
         [](MainGame& g) { g.flash->t = 5; }, lit},
        {"the discard button shown", [](TableHarness&, MainGame& g) { g.flash->t = 5; },
         [](MainGame& g) { g.discardButton->visible = true; }, lit},
        {"the player to move", nullptr, [](MainGame& g) { g.highlight_player_turn(1); },
         [](MainGame& g) { return g.OpponentPanel->outline && !g.PlayerPanel->outline; }},
        {"the cards' size", nullptr, [](MainGame& g) { g.card_scale = 0.5f; },
         [&](MainGame& g) { return fan_copy(g).visible && fan_copy(g).scale == 0.5f; }},
        {"the pile alone",
         nullptr,
         [](MainGame& g) {
             // The position does not list this Queen, so it is among the cleared cards and has to
             // be removed from there.
             g.Pile.push_back(&g.Cards[card_id(12)]);
             remove_card(g.Cleared, g.Pile.back());
         },
         [&](MainGame& g) {
             return g.PileCount->find("Count")->text->text == "4" && fan_copy(g).picture == g.Cards[card_id(7, 1)].face_image;
         }},
        {"a burn", nullptr,
         [](MainGame& g) {
             // No call announces a burn: the copies have to start simply because the pile's cards
             // now stand in Cleared.
             for (Card* card : g.Pile) g.Cleared.push_back(card);
             g.Pile.clear();
         },
         [](MainGame& g) {
             const auto& ghosts = g.Table->find("Ghosts")->children();
             return std::any_of(ghosts.begin(), ghosts.end(), [](const auto& ghost) { return ghost->visible; });
         }},
        {"a card that reached the other player's hand, then the pile",
         [](TableHarness&, MainGame& g) {
             // The Queen spends two frames in the other player's hand before it moves, so the
             // looks have seen it there and can read its arrival on the pile as that player's
             // throw.
             g.Opponenthand.push_back(&g.Cards[card_id(12)]);
             remove_card(g.Cleared, g.Opponenthand.back());
         },
         [](MainGame& g) {
             g.Pile.push_back(g.Opponenthand.back());
             g.Opponenthand.pop_back();
         },
         [](MainGame& g) { return g.lastMove->text->text.rfind("Talbin threw", 0) == 0; }},
        {"the card two under the top", nullptr,
         [](MainGame& g) {
             // As an undo may lay the pile again: the same top two over another card.
             Card* bottom = g.Pile.front();
             // The pile goes from 6, 4, 7 to 12, 4, 7. Its size and top two cards stay the same,
             // so a check for changes that looked no deeper would leave the old picture in the
             // fan.
             g.Pile.erase(g.Pile.begin());
             g.Pile.insert(g.Pile.begin(), &g.Cards[card_id(12)]);
             remove_card(g.Cleared, g.Pile.front());
             g.Cleared.push_back(bottom);
         },
         [](MainGame& g) {
             const Node& second = *g.PileArea->find("PileFan")->children()[1];
             return second.visible && second.picture == g.Cards[card_id(12)].face_image;
         }},
        {"the pile's top card taking off", nullptr, [](MainGame& g) { g.cards_moving.push_back(g.Pile.back()); },
         [&](MainGame& g) { return fan_copy(g).picture == g.Cards[card_id(6, 1)].face_image; }},
        {"the end panel", [](TableHarness&, MainGame& g) { g.state = 8; }, [](MainGame& g) { g.PlayAgain->visible = true; },
         [](MainGame& g) { return g.PlayAgain->find("Result")->text->text == "Talbin won"; }},
        {"the other player's name",
         [](TableHarness& table, MainGame& g) {
             // There must be a last move on show before its name can change. Of Talbin's two
             // listed cards the Ace beats the 9 and the 8 does not, so he answers with a throw.
             table.tap(card_id(9));
             table.press("Discard_Click");
             table.settle();
             // ASSERT_EQ returns from the enclosing function, here just this lambda, and needs
             // that function to return void.
             ASSERT_EQ(g.lastMove->text->text.rfind("Talbin threw", 0), 0u);
         },
         [](MainGame& g) { g.opponent = "Brannic"; },
         [](MainGame& g) { return g.lastMove->text->text.rfind("Brannic threw", 0) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableHarness table;
        Position p = user_to_throw({card_id(9), card_id(5), card_id(13)}, {card_id(6, 1), card_id(4, 2), card_id(7, 1)},
                                   {card_id(14, 2), card_id(8, 1)});
        p.deck = {card_id(3, 2), card_id(8, 3)};
        MainGame& game = table.load(p);
        table.step();
        ASSERT_TRUE(dimmed(*game.Cards[card_id(5)].node));
        if (c.before) c.before(table, game);
        table.step();
        table.step();
        // The expected look must be absent after two unchanged frames; otherwise a case could pass
        // without its change having any effect.
        ASSERT_FALSE(c.expected(game));
        c.change(game);
        table.step();
        EXPECT_TRUE(c.expected(game));
    }
}

TEST(TableLooks, TheDiscardFrameStaysLitAfterItsBlinks) {
    TableHarness table;
    MainGame& game = table.load(user_to_throw({card_id(9), card_id(5)}, {card_id(7, 1)}, {card_id(14, 2)}));
    table.tap(card_id(9));
    const Node& lit = *game.discardButton->find("Lit");
    // A one second pause and five changes a quarter second apart.
    const long lit_after = table.frames_until([&] { return lit.active_in_hierarchy(); });
    // At 60 frames a second the pause takes 60 frames and a change 15, so the frame may first
    // light up between frames 120 and 136.
    EXPECT_GE(lit_after, 60 + 4 * 15);
    EXPECT_LE(lit_after, 60 + 5 * 15 + 1);
    // Three more seconds are longer than the whole run of blinks, so a frame that was still
    // blinking or went out afterwards would show up here.
    table.run(3);
    EXPECT_TRUE(lit.active_in_hierarchy());
    table.tap(card_id(9));  // the choice taken back
    table.step();
    EXPECT_FALSE(lit.active_in_hierarchy());
}

TEST(TableLooks, TheEndPanelNamesTheWinnerAndTheRecordAgainstThisPersona) {
    struct Case {
        const char* what;
        std::vector<int> hand;
        const char *result, *record;
        bool confetti;
    };
    const Case cases[] = {
        {"the user's last card", {card_id(10)}, "You won!", "Against Talbin: 4 won, 2 lost", true},
        {"the computer's last card", {card_id(4), card_id(5)}, "Talbin won", "Against Talbin: 3 won, 3 lost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableHarness table;
        // talbin_wins counts the user's wins against Talbin, not his own. From 3 and 2, a win for
        // the user gives 4 won and 2 lost, and a defeat gives 3 and 3.
        table.test.store.set_text("game_stats", "<talbin_wins>3</talbin_wins>\n<talbin_losses>2</talbin_losses>\n");
        // Built without user_to_throw, whose face-down cards would keep the game going. Here the
        // user's 10 is a last card and wins at once; in the other case the 4 goes on the 3 and the
        // computer's last card, an Ace, beats it.
        Position p;
        p.player_hand = c.hand;
        p.pile = {card_id(3, 3)};
        p.opponent_hand = {card_id(14, 2)};
        MainGame& game = table.load(p);
        table.tap(c.hand.front());
        table.press("Discard_Click");
        const Node& confetti = *table.scene().root().find("Celebration");
        const auto bits_shown = [&] {
            int shown = 0;
            // visible is a bool, so adding it counts the bits on show.
            for (const auto& bit : confetti.children()) shown += bit->visible;
            return shown;
        };
        bool confetti_seen = false;
        table.frames_until([&] {
            // Noted in every frame of the wait, so confetti is caught whenever it appears before
            // the panel, and its absence is checked over the whole wait when the computer wins.
            confetti_seen |= bits_shown() > 0;
            return game.PlayAgain->visible;
        });
        EXPECT_EQ(confetti_seen, c.confetti);
        // The panel's texts are filled in the frame after it becomes visible.
        table.step();
        EXPECT_TRUE(game.PlayAgain->modal);
        EXPECT_EQ(game.PlayAgain->find("Result")->text->text, c.result);
        EXPECT_EQ(game.PlayAgain->find("Record")->text->text, c.record);
        // Confetti around the panel, never over it, and gone two seconds later.
        for (const auto& bit : confetti.children())
            if (bit->visible) {
                // Tests the position of each bit, a single point, against the panel's area.
                EXPECT_FALSE(game.PlayAgain->contains_world_point(bit->world_position()));
            }
        EXPECT_EQ(bits_shown() > 0, c.confetti);
        table.run(2.1);
        EXPECT_EQ(bits_shown(), 0);
    }
}

TEST(TableLooks, BurnsAndPickUpsFlyAsCopiesOfTheCards) {
    struct Case {
        const char* what;
        std::vector<int> hand, pile, opponent_hand;
        bool turn_face_down;
    };
    // Three cards leave the pile in both cases: the 5, the 8 and the user's own throw. The 10
    // burns them. The Ace cannot be beaten by the computer's 3 and 4, so it picks them up, and
    // those copies show their backs.
    const Case cases[] = {
        {"the user's 10 burns three cards", {card_id(10), card_id(4)}, {card_id(5, 3), card_id(8, 3)}, {card_id(14, 2)}, false},
        {"the computer picks up", {card_id(14), card_id(4)}, {card_id(5, 3), card_id(8, 3)}, {card_id(3, 2), card_id(4, 2)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableHarness table;
        MainGame& game = table.load(user_to_throw(c.hand, c.pile, c.opponent_hand));
        const Node& ghosts = *game.Table->find("Ghosts");
        // Collects the copies in the order of the children, which is also the order they are drawn
        // in, so the last one found is the pile's top card. The pointers stay owned by the Ghosts
        // node.
        const auto flying = [&] {
            std::vector<const Node*> shown;
            for (const auto& ghost : ghosts.children())
                if (ghost->visible) shown.push_back(ghost.get());
            return shown;
        };
        table.tap(c.hand.front());
        table.press("Discard_Click");
        ASSERT_GT(table.frames_until([&] { return game.Pile.empty(); }), 0);
        table.step();
        const auto copies = flying();
        ASSERT_EQ(copies.size(), 3u);
        const Vec2 first = copies.back()->world_position();
        // After 0.2 seconds the copies must be on their way, and 0.5 seconds later they must be
        // gone. A flight made much longer than that would fail the last check.
        table.run(0.2);
        EXPECT_NE(copies.back()->world_position(), first);
        // The top card is drawn last, over the others.
        EXPECT_EQ(copies.back()->picture, c.turn_face_down ? game.Cards[c.hand.front()].back_image : game.Cards[c.hand.front()].face_image);
        table.run(0.5);
        EXPECT_TRUE(flying().empty());
    }
}

}  // namespace
}  // namespace valcor::testing
