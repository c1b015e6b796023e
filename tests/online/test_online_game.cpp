// Whole online games between two headless clients through the real server.
#include "tests/online/online_bot.h"

namespace valcor::online_test {
namespace {

// The seats are mirrored: what the host holds as its own the guest holds as its opponent's, and
// the comparison pairs them that way. Of 52 cards, nine go to each of two seats, which leaves 34
// in the deck.
TEST(OnlineGame, BothPhonesDealTheServersDeckAlikeBySeat) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    // Taken once both tables are open, so the time in the lobby does not count. The 0.1 s of
    // tolerance below, six frames, covers the game reply that has to come before the deal.
    const double start = h.now();
    ASSERT_TRUE(h.rearranging());
    FriendsGame& a = h.host->game();
    FriendsGame& b = h.guest->game();
    EXPECT_EQ(table_difference(a, b), "");
    EXPECT_EQ(a.Deck.size(), 34u);
    EXPECT_EQ(a.PlayerFD.size(), 3u);
    EXPECT_EQ(b.OpponentFD.size(), 3u);
    // The deal's waits: 239 delay plus 0.75 s, after the game reply of the first frames.
    EXPECT_NEAR(h.now() - start, 239 * a.delay + 0.75, 0.1);
    EXPECT_EQ(a.directions(), "Rearrange face-up cards...");
    EXPECT_TRUE(a.continueButton->visible);
}

TEST(OnlineGame, AGameReplyAfterTheDealChangesNothing) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    ASSERT_TRUE(h.rearranging());
    FriendsGame& a = h.host->game();
    // Copies of the ids, not references, so they still hold the dealt order after the second
    // reply.
    const std::vector<int> deck = ids(a.Deck), hand = ids(a.Playerhand);
    online::GameReply again;
    again.error = "0";
    again.deck = std::vector<int>();
    // A deck in plain id order differs from the shuffled one, so dealing it again would show up in
    // the comparison. The list and its text form carry the same cards.
    for (int id = 0; id < card_count; ++id) again.deck->push_back(id);
    again.deck_text = Common::Card_List_CSV(*again.deck);
    a.update_game(again);
    // Two seconds, 120 frames, give a deal started by mistake time to move cards.
    h.run(2);
    expect_partition(a);
    EXPECT_EQ(ids(a.Deck), deck);
    EXPECT_EQ(ids(a.Playerhand), hand);
}

TEST(OnlineGame, TheArrangementIsExchangedAndTheServerChoosesTheOpener) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    ASSERT_TRUE(h.rearranging());
    FriendsGame& a = h.host->game();
    FriendsGame& b = h.guest->game();
    // The host swaps a hand card with a face-up card.
    Card* hand_card = a.Playerhand.front();
    Card* faceup_card = a.PlayerFU.front();
    a.OnCardClick(*hand_card);
    a.OnCardClick(*faceup_card);
    ASSERT_TRUE(contains(a.PlayerFU, hand_card));
    a.Continue_Click();
    EXPECT_EQ(a.directions(), "Waiting for Bob to rearrange...");
    // The host's arrangement has had time to travel, yet the guest's table must keep the old
    // face-up cards until the guest is done too.
    h.run(2);
    EXPECT_FALSE(contains(b.OpponentFU, &b.Cards[hand_card->id])) << "shown before the guest is done";
    b.Continue_Click();
    ASSERT_TRUE(h.run_until([&] { return a.state >= 2 && b.state >= 2; }, 3));
    // Each phone has its own card objects, so a card of the host's is found on the guest's table
    // by its id, never by its pointer.
    EXPECT_TRUE(contains(b.OpponentFU, &b.Cards[hand_card->id]));
    EXPECT_TRUE(contains(b.Opponenthand, &b.Cards[faceup_card->id]));
    EXPECT_EQ(table_difference(a, b), "");
    // The server may choose either seat, so the roles are read from the state: 2 for the one who
    // opens, 3 for the one who waits. The checks after this hold for both outcomes.
    FriendsGame& opener = a.state == 2 ? a : b;
    FriendsGame& other = a.state == 2 ? b : a;
    EXPECT_EQ(other.state, 3);
    EXPECT_EQ(opener.directions().rfind("You start by discarding your ", 0), 0u) << opener.directions();
    EXPECT_EQ(other.directions(), opener.player_name + " goes first...");
    EXPECT_EQ(opener.turn, opener.my_id);
    // The turn holds a seat number, not "me" or "the other", so both phones store the same value.
    EXPECT_EQ(other.turn, opener.my_id);
}

// The parameters are whether sevens are on and the share of exchanges lost. A share of 0.05 splits
// evenly, about one request in 40 lost on the way out and one in 40 whose reply is lost.
class WholeGame : public ::testing::TestWithParam<std::tuple<bool, double>> {};

TEST_P(WholeGame, PlayedToTheEndByBotsEndsAlike) {
    const auto [sevens, drop_share] = GetParam();
    OnlineHarness h;
    ASSERT_TRUE(h.meet(sevens));
    // Losses begin after the meeting, so its short time limits are not put at risk by them.
    h.host->http.drop_share = drop_share;
    h.guest->http.drop_share = drop_share;
    h.host->http.seed(sevens ? 5 : 6);
    h.guest->http.seed(sevens ? 8 : 9);
    Bot host{*h.host, 3}, guest{*h.guest, 4};
    // This runs at the end of a step, when both clients have had their frame, so the bots act on
    // tables that are up to date for that moment.
    h.each_frame = [&] {
        host.act(h.now());
        guest.act(h.now());
    };
    // Both phones must know of the end; one of them learns it from the other's move through the
    // server and may do so later.
    ASSERT_TRUE(h.run_until([&] { return h.host->game().game_over && h.guest->game().game_over; }, 900))
        << table_difference(h.host->game(), h.guest->game()) << "\nhost " << fields_of(h.host->game())
        << "\nguest " << fields_of(h.guest->game());
    // The Play Again button comes 4.5 s after the end when there is no ad, so 6 s is enough for it
    // to be visible on both.
    h.run(6);
    FriendsGame& a = h.host->game();
    FriendsGame& b = h.guest->game();
    EXPECT_EQ(a.sevens_on, sevens);
    // If neither phone is in state 7, the guest is taken as the winner and the next check fails.
    FriendsGame& winner = a.state == 7 ? a : b;
    FriendsGame& loser = a.state == 7 ? b : a;
    EXPECT_EQ(winner.state, 7);
    EXPECT_EQ(winner.directions(), "YOU WIN!!!");
    EXPECT_EQ(loser.state, 8);
    EXPECT_EQ(loser.directions(), "Sorry, " + winner.player_name + " Won :(");
    EXPECT_TRUE(winner.PlayAgain->visible);
    EXPECT_TRUE(loser.PlayAgain->visible);
    EXPECT_EQ(table_difference(a, b), "");
    expect_partition(a);
    expect_partition(b);
    // Both played honestly: the server refused nothing.
    EXPECT_EQ(h.host->http.refused, std::vector<std::string>{});
    EXPECT_EQ(h.guest->http.refused, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sevens, WholeGame,
                         ::testing::Values(std::make_tuple(false, 0.0), std::make_tuple(true, 0.0),
                                           std::make_tuple(false, 0.05), std::make_tuple(true, 0.05)));

// Many whole games between honest phones whose requests and replies are lost at random: the
// server follows every one of them to its end and refuses none of their moves.
TEST(OnlineGame, HonestPhonesAreNeverRefusedWhateverIsLost) {
    // The running number also feeds the seeds: the twenty games use server seeds 100 to 119, with
    // separate seeds for each phone's losses, so a failing game can be dealt again from its
    // number.
    int games = 0, ended = 0;
    std::vector<std::string> refused;
    for (const double drop_share : {0.1, 0.25}) {
        for (std::uint64_t round = 0; round < 10; ++round, ++games) {
            OnlineHarness h(100 + games);
            // Odd rounds play with sevens on, five of the ten at each share of losses.
            ASSERT_TRUE(h.meet(round % 2 == 1));
            h.host->http.drop_share = drop_share;
            h.guest->http.drop_share = drop_share;
            h.host->http.seed(1000 + games);
            h.guest->http.seed(2000 + games);
            // A game that does not end is counted rather than stopping the test, so the others
            // still run and the totals are compared at the end.
            if (play_to_the_end(h, 50 + games)) ++ended;
            h.run(6);
            EXPECT_EQ(table_difference(h.host->game(), h.guest->game()), "") << "game " << games;
            for (Client* client : {h.host.get(), h.guest.get()})
                for (const std::string& refusal : client->http.refused)
                    if (std::find(refused.begin(), refused.end(), refusal) == refused.end()) refused.push_back(refusal);
        }
    }
    EXPECT_EQ(ended, games);
    std::printf("honest games with losses: %d played, %d ended, %zu different moves refused\n", games, ended,
                refused.size());
    // At most three refusals are printed, but a single one is enough to fail the test.
    for (size_t i = 0; i < std::min<size_t>(refused.size(), 3); ++i) ADD_FAILURE() << "refused: " << refused[i];
}

TEST(OnlineGame, ClocksPlayForAPlayerWhoNeverTaps) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    ASSERT_TRUE(h.run_until([&] { return h.host->scene() == "FriendsTable" && h.host->game().state == 1; }, 10));
    // The clock is measured from the host's own entry into state 1, before the wait for the guest,
    // which may get there later.
    const double opened = h.now();
    ASSERT_TRUE(h.rearranging());
    FriendsGame& a = h.host->game();
    FriendsGame& b = h.guest->game();
    // The guest is done, so from here only the host's clock holds the game up.
    b.Continue_Click();
    // The countdown runs to 35 s: at 31 s it shows 35 - 31 = 4. The arrangement goes out a further
    // 0.75 s after it reaches zero, which is why state 1 is still expected at 35.1 s.
    h.run_until([&] { return h.now() - opened >= 31.0; });
    EXPECT_EQ(a.directions(), "Time is running out...\n(4)");
    h.run_until([&] { return h.now() - opened >= 35.1; });
    EXPECT_EQ(a.directions(), "Time's up!");
    EXPECT_EQ(a.state, 1);
    ASSERT_TRUE(h.run_until([&] { return a.state != 1 || h.host->http.count("send_rearrange.php") > 0; }, 1));
    EXPECT_NEAR(h.now() - opened, 35.75, 1.0 / 30);
    ASSERT_TRUE(h.run_until([&] { return a.state >= 2 && b.state >= 2; }, 2));

    // The guest's bot plays; the host never taps: each of its turns is played 20.5 s after it begins.
    Bot guest{*h.guest};
    // A turn is timed from the frame in which the host enters state 4 to the one in which it
    // passes from 4 to 5. Turns that begin with a forced pick-up are left out, as they do not wait
    // for the 20.5 s clock.
    bool saw_warning = false;
    double turn_began = -1;
    std::vector<double> turn_lengths;
    bool forced = false;
    int last_state = a.state;
    h.each_frame = [&] {
        guest.act(h.now());
        if (a.state == 4 && last_state != 4) {
            turn_began = h.now();
            forced = a.waiting_for_pickup;  // the automatic pick-up comes 2 s into the turn
        }
        if (a.state == 4 && a.directions() == "Time is running out...\n(Autoplay in 5 seconds)") saw_warning = true;
        if (last_state == 4 && a.state == 5 && turn_began >= 0 && !forced) turn_lengths.push_back(h.now() - turn_began);
        // Updated last, since both tests above need the state of the previous frame.
        last_state = a.state;
    };
    // Opening in state 2 runs no clock.
    if (a.state == 2) {
        // 25 s is longer than the 20.5 s of an ordinary turn, so a clock running here would have
        // thrown the card. The test then has to make the opening throw itself.
        h.run(25);
        EXPECT_EQ(a.state, 2);
        EXPECT_FALSE(a.waiting_for_player);
        a.Discard_Click();
    }
    ASSERT_TRUE(h.run_until([&] { return turn_lengths.size() >= 3 || a.game_over; }, 300));
    for (double length : turn_lengths) EXPECT_GE(length, 20.5);
    EXPECT_TRUE(saw_warning);
    // Once the guest has taken over, both tables agree although the automatic throws were not reported.
    h.each_frame = nullptr;
    ASSERT_TRUE(h.run_until([&] { return b.state == 4 && !b.discarding && !b.dealing; }, 10));
    EXPECT_EQ(table_difference(a, b), "") << "after the automatic turns";
    expect_partition(a);
}

TEST(OnlineGame, TheFaceDownClockTurnsOverTheFirstCard) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    ASSERT_TRUE(h.rearranging());
    FriendsGame& a = h.host->game();
    a.Continue_Click();
    h.guest->game().Continue_Click();
    ASSERT_TRUE(h.run_until([&] { return a.state >= 2; }, 3));
    // The user with no hand and no face-up card after a throw of his own.
    a.state = 4;
    a.turn = a.my_id;
    // The cards go to the cleared zone rather than vanish, so each card still lies in one zone.
    // This changes the host's table alone.
    for (Card* card : a.Playerhand) a.Cleared.push_back(card);
    for (Card* card : a.PlayerFU) a.Cleared.push_back(card);
    a.Playerhand.clear();
    a.PlayerFU.clear();
    Card* first = a.PlayerFD.front();
    const double start = h.now();
    // Called directly, as after a throw, to start the face-down clock; zero lies at 15 s, so 13 s
    // in shows 2, and the card turns 0.25 s after zero.
    ASSERT_TRUE(a.no_more_cards(0));
    EXPECT_EQ(a.directions(), "Pickup a face down card");
    h.run(13.0);
    EXPECT_EQ(a.directions(), "Time is running out...\n(2)");
    ASSERT_TRUE(h.run_until([&] { return contains(a.Playerhand, first); }, 3));
    EXPECT_NEAR(h.now() - start, 15.25, 1.0 / 30);
    EXPECT_EQ(h.host->http.count("send_pickup_fd.php"), 1);
}

// Throw a 6 on a 4 and draw a 6: the drawn 6 is offered, and a 9 tapped meanwhile stays in the hand.
TEST(OnlineGame, AnOfferTakesNoOtherCard) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    ASSERT_TRUE(h.rearranging());
    FriendsGame& a = h.host->game();
    a.Continue_Click();
    h.guest->game().Continue_Click();
    ASSERT_TRUE(h.run_until([&] { return a.state >= 2; }, 3));
    // Ids run through the values 2 to 14 of one suit, then the next: the 4 of suit 3 is 2 + 39 =
    // 41, the 6 of suit 0 is 4 and the 6 of suit 1 is 17.
    const auto card = [&](int value, int suit) { return &a.Cards[value - 2 + 13 * suit]; };
    for (Zone* zone : a.play_zones()) zone->clear();
    a.selected_card.clear();
    a.Pile = {card(4, 3)};
    a.Playerhand = {card(6, 0), card(9, 0), card(13, 0)};
    a.PlayerFD = {card(3, 0)};
    a.Opponenthand = {card(14, 2), card(12, 2), card(11, 2)};
    a.Deck = {card(8, 1), card(6, 1)};  // the 6 is drawn first
    // The ten cards placed above stay where they are and the rest count as cleared, so no card is
    // missing from the table.
    for (Card& c : a.Cards)
        if (!a.in_play_zone(c)) a.Cleared.push_back(&c);
    a.size_objects();
    a.state = 4;
    a.turn = a.my_id;
    a.OnCardClick(*card(6, 0));
    a.Discard_Click();
    ASSERT_TRUE(h.run_until([&] { return a.just_this_card && !a.discarding; }, 5));
    EXPECT_EQ(a.directions(), "You drew another 6\nClick on pile to discard");
    a.OnCardClick(*card(9, 0));
    // The selection still holds the drawn 6, id 17, and the tapped 9, id 7, has neither joined nor
    // replaced it.
    EXPECT_EQ(ids(a.selected_card), std::vector<int>{card(6, 1)->id});
    a.Discard_Click();
    ASSERT_TRUE(h.run_until([&] { return !a.discarding && a.Pile.size() >= 3; }, 5));
    std::vector<int> pile = ids(a.Pile);
    // Only the bottom three cards are compared, because play may have put more on top by the time
    // the wait ends.
    pile.resize(3);
    EXPECT_EQ(pile, (std::vector<int>{card(4, 3)->id, card(6, 0)->id, card(6, 1)->id}));
    EXPECT_TRUE(contains(a.Playerhand, card(9, 0)));
}

TEST(OnlineGame, ALostDiscardIsRepairedByTheFingerprint) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    int dropped = 0;
    // The endpoint is tested first, so only discards are counted. The first is lost before it
    // reaches the server and later ones pass.
    h.host->http.drop = [&](const std::string& endpoint, const std::string&) {
        return endpoint == "send_discard.php" && dropped++ == 0;
    };
    Bot host{*h.host}, guest{*h.guest};
    // This text also marks that no comparison has been made, so it happens once, at the first
    // guest turn after the loss.
    std::string difference = "not compared";
    h.each_frame = [&] {
        // Compared as the guest's turn begins, before it moves.
        if (dropped > 0 && difference == "not compared" && h.guest->game().state == 4)
            difference = table_difference(h.host->game(), h.guest->game());
        host.act(h.now());
        guest.act(h.now());
    };
    ASSERT_TRUE(h.run_until([&] { return dropped > 0 && difference != "not compared"; }, 60));
    EXPECT_EQ(difference, "");
    EXPECT_GE(h.guest->http.count("request_sync.php"), 1);
}

TEST(OnlineGame, APlayerLeavingEndsTheGameOnTheOtherPhone) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    ASSERT_TRUE(h.rearranging());
    // A paused phone sends no word that it is leaving, so the host can learn of it only from the
    // silence.
    h.guest->paused = true;
    ASSERT_TRUE(h.run_until([&] { return h.host->game().game_over; }, 40));
    EXPECT_TRUE(h.host->object("ErrorPopup").visible);
    EXPECT_EQ(h.host->text("ErrorText"), "Player left game...\nSorry, a player has left, the game cannot continue...");
    const int polls = h.host->http.count("game_check_in.php");
    h.run(3);
    EXPECT_EQ(h.host->http.count("game_check_in.php"), polls);
}

TEST(OnlineGame, WithNoAdPlayAgainShows4Point5SecondsAfterTheEnd) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    Bot host{*h.host, 3}, guest{*h.guest, 4};
    h.each_frame = [&] {
        host.act(h.now());
        guest.act(h.now());
    };
    ASSERT_TRUE(h.run_until([&] { return h.host->game().state == 8 || h.guest->game().state == 8; }, 900));
    h.each_frame = nullptr;
    FriendsGame& loser = h.host->game().state == 8 ? h.host->game() : h.guest->game();
    const double end = h.now();
    // With an ad ready the delay would not be the one measured here. The tolerance below is one
    // and a half frames.
    EXPECT_FALSE(loser.ads.ready());
    ASSERT_TRUE(h.run_until([&] { return loser.PlayAgain->visible; }, 6));
    EXPECT_NEAR(h.now() - end, 4.5, 1.5 / 60);
}

TEST(OnlineGame, PlayAgainStartsARematchUnderTheSameCode) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    const int first_game = h.host->store.get_int("game_id");
    const std::string code = h.host->store.get_text("game_code");
    // The game is played to its end; both tables go back to the lobby.
    ASSERT_TRUE(play_to_the_end(h));
    h.host->game().play_again();
    h.guest->game().play_again();
    // Objects are looked up in the current scene and must exist there, so the lobby has to be
    // loaded before the Play button is asked for.
    h.run(0.1);
    ASSERT_TRUE(h.run_until([&] { return h.host->object("PlayButton").visible; }, 3));
    EXPECT_EQ(h.host->text("GameCode"), code);
    h.host->lobby().Click_Play();
    ASSERT_TRUE(h.run_until([&] { return h.guest->scene() == "FriendsTable"; }, 3));
    // The code stays the same, but the rematch is a new game on the server with a number of its
    // own.
    EXPECT_NE(h.guest->store.get_int("game_id"), first_game);
}

}  // namespace
}  // namespace valcor::online_test
