// A game's stored text: written on every change, read back after a restart and by the other
// processes of a shared database, so its form must stay as the rows already stored have it.
#include <gtest/gtest.h>

#include <string>

#include "core/game_model.h"
#include "server/game.h"
#include "server/move_checks.h"

namespace valcor::server {
namespace {

// A game in play with every stored field set, some turns in.
void set_in_play(Game& game) {
    // The id doesn't appear in the stored text, unlike the code on the next line.
    game.id = 77;
    game.code = "K7QWE";
    game.generation = 2;
    game.pickup_on = true;
    game.sevens_on = false;
    // 19 and 52 share no factor, so the formula gives each card once: 5, 24, 43, then 62 - 52 =
    // 10, as the "deck" line begins.
    for (int i = 0; i < 52; ++i) game.deck.push_back((i * 19 + 5) % 52);
    game.follows_moves = true;
    Table dealt = new_table(false, true);
    dealt.Deck = CardList(game.deck);
    // The deal takes 18 cards from the end of the deck, three for each of three rows per seat,
    // starting with 38, 19, 0. The 34 left end in 8, as in "turnstart".
    deal(dealt, 0);
    for (int s = 0; s < 2; ++s) {
        Seat& seat = game.seats[static_cast<size_t>(s)];
        seat.joined = true;
        seat.device = s ? "GUEST0001" : "HOST0001";
        seat.name = s ? "Zoë" : "Host";
        seat.avatar = 100 + s;
        // These lists are plain placeholders that don't match the cards dealt; the text keeps them
        // as they stand. The empty one is stored as "fd0 " with its trailing space.
        seat.deck = "1,2";
        seat.fu = "3";
        seat.fd = "";
        seat.hand = "4,5,6";
        seat.delivered = 3 + s;
        EXPECT_EQ(take_arrangement(game, s, {dealt.Deck.to_vector(), dealt.faceup[s].to_vector(), dealt.facedown[s].to_vector(),
                                             dealt.hand[s].to_vector()}),
                  "");
        seat.rearranged = true;
    }
    game.started = true;
    // Runs after both seats have handed in their arrangement in the loop above.
    game.turn = game.first_turn = open_play(game);
    game.turn_id = 3;
    game.last_ender = 1 - game.turn;
    game.next_seq = 6;
    // Needs more than 32 bits, so a narrower field would change the "created" line.
    game.created_ms = 1'700'000'000'123;
    game.held_until_ms = -1;
    game.has_table = true;
    for (size_t i = 0; i < 9; ++i) game.table[i] = std::to_string(i) + ",1" + std::to_string(i);
    game.table_seq = 4;
    game.table_seat = 1;
    game.table_turn_id = 2;
    const int seat = game.model.seat_to_move();
    game.turn = seat;
    // Copied before the play below, so that "turnstart" and "model" differ: seat 1's row goes from
    // 13,46,27 to 13,46,8, with 27 thrown and 8 drawn from the deck's end.
    game.turn_start = game.model;
    for (int id : game.model.playing_row(seat))
        if (legal(game.model, seat, Move::throw_cards({id}))) {
            EXPECT_EQ(play_reported(game, seat, Move::throw_cards({id})), "");
            break;
        }
    // Set after the copy, so these two fields are filled in "model" and stay empty in "turnstart".
    game.model.offer = CardList{12, 25};
    game.model.lastdealt = CardList{40};
    // The kinds are stored as numbers, discard as 1 and pickup_fd as 3, so renumbering the enum
    // would misread stored rows.
    game.actions = {Action{4, 0, ActionKind::discard, "7,20"}, Action{5, 1, ActionKind::pickup_fd, "33"}};
}

// The text of the game above as stored rows hold it.
const char* const stored_text =
    "v 1\n"
    "code K7QWE\n"
    "gen 2\n"
    "rules 1 0\n"
    "deck 5,24,43,10,29,48,15,34,1,20,39,6,25,44,11,30,49,16,35,2,21,40,7,26,45,12,31,50,17,36,3,22,41,8,27,46,13,32,51,18,37,4,23,42,9,28,47,14,33,0,19,38\n"
    "flags 1 0 0\n"
    "turn 1 3 1 0 6\n"
    "created 1700000000123\n"
    "held -1\n"
    "table 1\n"
    "tablefrom 4 1 2\n"
    "t0 0,10\n"
    "t1 1,11\n"
    "t2 2,12\n"
    "t3 3,13\n"
    "t4 4,14\n"
    "t5 5,15\n"
    "t6 6,16\n"
    "t7 7,17\n"
    "t8 8,18\n"
    "model 4 0 1 0 0|5,24,43,10,29,48,15,34,1,20,39,6,25,44,11,30,49,16,35,2,21,40,7,26,45,12,31,50,17,36,3,22,41|27||18,51,32|28,9,42|38,19,0|13,46,8|23,4,37|33,14,47|12,25|40\n"
    "turnstart 3 0 1 0 0|5,24,43,10,29,48,15,34,1,20,39,6,25,44,11,30,49,16,35,2,21,40,7,26,45,12,31,50,17,36,3,22,41,8|||18,51,32|28,9,42|38,19,0|13,46,27|23,4,37|33,14,47||\n"
    "seat0 1 100 1 3 HOST0001\n"
    "name0 Host\n"
    "deck0 1,2\n"
    "fu0 3\n"
    "fd0 \n"
    "hand0 4,5,6\n"
    "seat1 1 101 1 4 GUEST0001\n"
    "name1 Zoë\n"
    "deck1 1,2\n"
    "fu1 3\n"
    "fd1 \n"
    "hand1 4,5,6\n"
    "act 4 0 1 7,20\n"
    "act 5 1 3 33\n";

TEST(GameSnapshot, KeepsTheStoredFormAndComesBackWhole) {
    Game game;
    set_in_play(game);
    const std::string text = game.snapshot();
    // The fixed text is what guards old rows: a round trip alone would still pass if writer and
    // reader changed together.
    EXPECT_EQ(text, stored_text);
    Game back;
    ASSERT_TRUE(Game::restore(back, text));
    // Compares what the text carries; a field that snapshot leaves out, such as the id, isn't
    // checked.
    EXPECT_EQ(back.snapshot(), text);
}

}  // namespace
}  // namespace valcor::server
