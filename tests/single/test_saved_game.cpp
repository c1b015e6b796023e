/*
 * Checks the text a game is stored as, on its way into a MainGame and back out again. mid_game()
 * supplies one position, whose text is loaded through a TableHarness, played on or altered, and
 * then compared with the running game or with the store. Later tests feed in damaged, partial or
 * oddly nested texts and check that a fresh game is dealt, or that two readers of the text agree.
 * Whole strings are compared, so the order of elements and of the cards within a list counts.
 */
#include <gtest/gtest.h>

#include "tests/single/table_harness.h"

namespace valcor::testing {
namespace {

// card_id(value, suit) works out as value - 2 + 13 * suit: this deck is stored as 14,33,2, from 3
// - 2 + 13, 9 - 2 + 26 and 4 - 2. The last entry of the deck and of the pile is the top one, so
// the 4 is drawn next and the 7 is the card to beat. Tests below depend on both: they search for a
// deck that starts with 14, and throw a 9 on the 7.
Position mid_game() {
    Position p;
    p.opponent = "Corvella";
    p.deck = {card_id(3, 1), card_id(9, 2), card_id(4, 0)};
    p.pile = {card_id(6, 0), card_id(2, 3), card_id(7, 1)};
    p.player_fd = {card_id(5, 1), card_id(11, 3)};
    p.player_fu = {card_id(8, 2)};
    p.opponent_fd = {card_id(12, 0), card_id(13, 0), card_id(14, 0)};
    p.opponent_fu = {card_id(4, 3), card_id(6, 2)};
    p.player_hand = {card_id(14, 1), card_id(9, 1), card_id(9, 0)};  // high to low, as the layout keeps it
    p.opponent_hand = {card_id(12, 2), card_id(7, 3)};
    p.cleared = {card_id(10, 0), card_id(10, 1)};
    return p;
}

TEST(SavedGame, LoadThenSaveKeepsEveryListInOrder) {
    TableHarness table;
    const std::string text = mid_game().text();
    MainGame& game = table.load(text);
    EXPECT_EQ(game.state, 4);
    EXPECT_EQ(game.opponent, "Corvella");
    // A list loaded in another order would still hold the same cards; comparing the whole text
    // catches that too.
    EXPECT_EQ(saved_game_text(game, game.opponent, 4), text);
    EXPECT_EQ(top_value(game.Pile), 7);
    EXPECT_EQ(game.Deck.back()->id, card_id(4, 0));  // drawn next
    for (int id : mid_game().cleared) EXPECT_FALSE(game.Cards[id].node->visible);
    EXPECT_TRUE(game.Cards[card_id(7, 1)].node->visible);
}

TEST(SavedGame, SaveWritesElevenElementsAndTheUndoRecord) {
    TableHarness table;
    MainGame& game = table.load(mid_game());
    table.tap(card_id(9, 0));
    table.press("Discard_Click");
    const std::string stored = table.test.store.get_text("current_game");
    // The save is made while the thrown 9 still counts as in hand, so the stored text is the
    // position before the move. The undo record is that same text.
    EXPECT_EQ(stored, mid_game().text());
    EXPECT_EQ(game.undo_data, stored);
    // rfind from position 0 can match only at the start, so this checks a prefix. The numbers are
    // spelled out to pin the format itself, whatever text() builds.
    EXPECT_EQ(stored.rfind("<opponent>Corvella</opponent>\n<state>4</state>\n<deck>14,33,2</deck>\n"
                           "<pile>4,39,18</pile>\n<playerfacedowncards>16,48</playerfacedowncards>\n",
                           0),
              0u);
    EXPECT_GT(table.test.store.flushes, 0);
}

TEST(SavedGame, AMoveAfterAnUndoLeavesTheSameTextStoredAndAnyOtherMoveWritesItsOwn) {
    TableHarness table;
    MainGame& game = table.load(mid_game());
    auto& store = table.test.store;
    const std::string first = mid_game().text();
    table.tap(card_id(9, 0));
    table.press("Discard_Click");
    table.settle();
    // Back in state 4 the computer has answered, so the undo takes back its move along with the
    // user's.
    ASSERT_EQ(game.state, 4);
    table.press("undo_click");
    ASSERT_EQ(saved_game_text(game, game.opponent, 4), first);

    // The same position is saved again: the store holds it already, and is flushed all the same.
    const int writes = store.text_writes, flushes = store.flushes;
    // A different 9 is thrown this time, yet the text is the same, because it is taken before the
    // card leaves the hand. The write is therefore skipped, while the flush is not.
    table.tap(card_id(9, 1));
    table.press("Discard_Click");
    EXPECT_EQ(store.get_text("current_game"), first);
    EXPECT_EQ(game.undo_data, first);
    EXPECT_EQ(store.text_writes, writes);
    EXPECT_GT(store.flushes, flushes);

    table.settle();
    ASSERT_EQ(game.state, 4);
    const std::string second = saved_game_text(game, game.opponent, 4);
    ASSERT_NE(second, first);
    // A pick-up saves the position before it just as a throw does. This text is new to the store,
    // so exactly one write is added.
    table.press("pickup_click");
    EXPECT_EQ(store.get_text("current_game"), second);
    EXPECT_EQ(game.undo_data, second);
    EXPECT_EQ(store.text_writes, writes + 1);
}

TEST(SavedGame, TextWrittenOverAnEarlierOneIsTheSameAsAFreshOne) {
    TableHarness table;
    MainGame& game = table.load(mid_game());
    const std::string fresh = saved_game_text(game, "Corvella", 4);
    // The old contents are shorter, far longer, equal to the result or a cut-off start of it. All
    // must be replaced, with nothing appended and no old tail left behind.
    const std::string earlier[] = {"", "x", std::string(2000, 'y'), fresh, fresh.substr(0, 40)};
    for (const std::string& before : earlier) {
        std::string out = before;
        write_saved_game_text(out, game, "Corvella", 4);
        EXPECT_EQ(out, fresh) << before.size();
    }
}

TEST(SavedGame, NewGameTextsDealAgainstTheNamedPersona) {
    // Neither text lists cards, so there is nothing to resume: a missing state and a state of 0
    // both begin at 0, and seven seconds are enough for the deal to reach state 1.
    const std::string texts[] = {"<opponent>Dravin</opponent>\n", "<opponent>Dravin</opponent>\n<state>0</state>\n"};
    for (const std::string& text : texts) {
        TableHarness table;
        MainGame& game = table.load(text);
        EXPECT_EQ(game.state, 0);
        EXPECT_EQ(game.opponent, "Dravin");
        EXPECT_EQ(game.OpponentPanel->find("PlayerName")->text->text, "Dravin (0)");
        table.run(7);
        EXPECT_EQ(game.state, 1);
    }
}

TEST(SavedGame, EmptyOpponentIsTalbinWithTheFirstPicture) {
    TableHarness table;
    Position p = mid_game();
    p.opponent = "";
    MainGame& game = table.load(p);
    EXPECT_EQ(game.opponent, "Talbin");
    EXPECT_EQ(game.state, 4);
    EXPECT_EQ(game.OpponentPanel->find_path("Avatar/Button/MaskImage/Avatar")->picture,
              game.AIAvatars->children()[0]->picture);
}

TEST(SavedGame, TextsThisProgramDidNotWriteDealAFreshGame) {
    const std::string good = mid_game().text();
    // Makes one edit to a good text, so each refusal has a single cause. The searched piece must
    // occur in the text: find would otherwise return npos, and std::string::replace throws for
    // that position.
    const auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string bad[] = {
        replace("<deck>14", "<deck>x14"),                 // not a number
        replace("<deck>14", "<deck>77"),                 // no such card
        replace("<deck>14", "<deck>-1,14"),               // no such card
        replace("<deck>14,", "<deck>14,14,"),             // listed twice
        replace("<deck>14,", "<deck>"),                  // not listed at all
        replace("<state>4", "<state>four"),             // not a number
        replace("<state>4", "<state>4.5"),
        replace("</pile>", ""),                         // pile element cut off: its cards are missing
    };
    for (const std::string& text : bad) {
        TableHarness table;
        MainGame& game = table.load(text);
        // A resumed game would be in state 4, so 0 shows that the card lists were refused as a
        // whole. The opponent's name is still taken from the text.
        EXPECT_EQ(game.state, 0) << text;
        EXPECT_EQ(game.opponent, "Corvella");
        EXPECT_EQ(game.Deck.size(), 52u);
        table.run(7);
        EXPECT_EQ(game.state, 1) << text;
        EXPECT_EQ(partition_fault(game), "") << text;
    }
}

TEST(SavedGame, EmptyPiecesBetweenCommasAreSkipped) {
    TableHarness table;
    std::string text = mid_game().text();
    // The nine characters are the opening tag, the 14 and its comma. The list becomes ,14,,33,2,
    // which is five pieces but three cards.
    text.replace(text.find("<deck>14,"), 9, "<deck>,14,,");
    MainGame& game = table.load(text);
    EXPECT_EQ(game.state, 4);
    EXPECT_EQ(game.Deck.size(), 3u);
}

TEST(SavedGame, RearrangePhaseResumesInStateOne) {
    TableHarness table;
    Position p = mid_game();
    p.state = 1;
    MainGame& game = table.load(p);
    EXPECT_EQ(game.state, 1);
    // No tap or frame comes between, so loading itself has to set the prompt.
    EXPECT_EQ(table.status(), "Rearrange face-up cards...");
}

TEST(SavedGame, ElementsReadInOnePassAreThoseEachTagFindsAlone) {
    const std::string good = mid_game().text();
    // No expected values are listed: get_xml_data, searching for one tag at a time, is the
    // yardstick. A change to its rules must be matched in saved_elements, or these texts will tell
    // the two apart.
    const std::string texts[] = {
        good,
        "",
        "<deck>1,2</deck>",
        "</deck><deck>5</deck>",                            // closed before it opens
        "<deck>1</deck><deck>2</deck><pile></pile>",       // given twice: the first counts
        "<deck>1<deck>2</deck>",                            // opened twice
        "<deck>1</deck",                                    // cut off inside the closing tag
        "<deck>1</pile></deck><pile>3",                     // another element's close comes first
        "<<deck>>7</deck>",                                 // a '<' before the tag
        "<decks>1</decks><deck>4</deck>",                   // a longer name is not the tag
        "<deck >1</deck><deck>9</ deck></deck>",            // spaces make other names
        "<state>4</state><state>5</state>",
        "</state>3<state>",
        "<playerhand>3</computer1hand><computer1hand>8</playerhand></computer1hand>",
        good.substr(0, good.size() / 2),
        good + good,
        "<deck>" + std::string(300, '<') + "</deck>",
    };
    for (const std::string& text : texts) {
        const SavedElements elements = saved_elements(text);
        // zones and saved_zone_tags run in parallel, so reordering one without the other fails
        // here.
        for (std::size_t z = 0; z < saved_zone_tags.size(); ++z)
            EXPECT_EQ(elements.zones[z], get_xml_data(text, saved_zone_tags[z])) << text << " / " << saved_zone_tags[z];
        EXPECT_EQ(elements.state, get_xml_data(text, "state")) << text;
    }
}

TEST(SavedGame, XmlDataTakesTheFirstTagsInOrder) {
    EXPECT_EQ(get_xml_data("<a>1</a><a>2</a>", "a"), "1");
    EXPECT_EQ(get_xml_data("</a><a>1", "a"), "");
    // An element that is never closed reads the same as one with nothing in it, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(get_xml_data("<a>1", "a"), "");
    EXPECT_EQ(get_xml_data("<a></a>", "a"), "");
}

}  // namespace
}  // namespace valcor::testing
