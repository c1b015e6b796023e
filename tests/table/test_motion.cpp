#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
    table.Deal_Card(card, *table.OpponentCardsArea, 0, 0, 0, false, true);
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
    table.Deal_Card(card, *table.PlayerCardsArea, 100, 0, 0, true, false);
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

// What a frame shows of the cards, their copies and the confetti: where each lies, its size, side
// and tint, whether it is shown, and which cards are in flight.
struct CardsSeen {
    std::vector<Vec3> at;
    std::vector<float> scale;
    std::vector<bool> face_up;
    std::vector<int> moving;
    std::vector<std::uint64_t> pictures;
    std::vector<int> tints;
    std::vector<std::string> confetti_order;
    bool operator==(const CardsSeen&) const = default;
};

CardsSeen seen(BareTable& table) {
    CardsSeen s;
    for (const Card& card : table.Cards) {
        s.at.push_back(card.node->local_position());
        s.scale.push_back(card.node->scale);
        s.face_up.push_back(card.faceUp);
    }
    s.moving = ids(table.cards_moving);
    for (Node* group : {table.Ghosts, table.Celebration})
        for (const auto& node : group->children()) {
            s.at.push_back(node->local_position());
            s.scale.push_back(node->scale);
            s.face_up.push_back(node->visible);
            s.pictures.push_back(node->picture ? node->picture->content_key() : 0);
            s.tints.push_back(node->tint.a);
        }
    for (const auto& node : table.Celebration->parent()->children()) s.confetti_order.push_back(node->name);
    return s;
}

// Flights started on a table: one card dealt face up, one into the small hand, a throw onto the
// pile, the whole deal with up to two cards in flight at once, a card sent off again half way,
// copies of a burnt pile and of a pile taken into the small hand, and the confetti of a win.
struct FlightCase {
    const char* what;
    void (*start)(TableFixture&);
};
const FlightCase flight_cases[] = {
    {"dealt face up", [](TableFixture& f) { f.table().Deal_Card(f.table().Cards[51], *f.table().PlayerCardsArea, 100, 0, 0, true, false); }},
    {"into the small hand", [](TableFixture& f) { f.table().Deal_Card(f.table().Cards[51], *f.table().OpponentCardsArea, 0, 0, 0, false, true); }},
    {"thrown", [](TableFixture& f) {
         BareTable& t = f.table();
         t.give(t.Playerhand, {12, 25});
         t.size_objects();
         t.selected_card = {&t.Cards[12], &t.Cards[25]};
         f.manager.current()->scheduler().start(t.throw_selection(0));
     }},
    {"the deal", [](TableFixture& f) { f.manager.current()->scheduler().start(f.table().deal_cards(true)); }},
    {"sent off again half way", [](TableFixture& f) {
         BareTable& t = f.table();
         t.Deal_Card(t.Cards[51], *t.PlayerCardsArea, 100, 0, 0, true, false);
         for (int i = 0; i < 9; ++i) f.step();
         t.Deal_Card(t.Cards[51], *t.PlayerValcorArea, -50, 20, 0, false, false);
     }},
    {"copies of a burnt pile", [](TableFixture& f) {
         f.table().ghost_flight(Zone{&f.table().Cards[3], &f.table().Cards[16], &f.table().Cards[29]}, {0, 0}, {300, 10},
                                GhostFlight::End::Fading);
     }},
    {"copies into the small hand", [](TableFixture& f) {
         f.table().ghost_flight(Zone{&f.table().Cards[3], &f.table().Cards[16]}, {0, 0}, {-40, -300},
                                GhostFlight::End::IntoSmallHand);
     }},
    {"confetti", [](TableFixture& f) { f.table().celebrate(); }},
};

// The flights are stepped by the frames that run: a frame shows them as it would had every frame
// before it run. Besides the frames chosen, frames run where a task goes on, and the next.
TEST(Motion, AFrameShowsTheFlightsAsIfEveryFrameHadRun) {
    const std::vector<std::vector<long>> choices = {
        {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31},  // the frames between the steps
        {5, 10, 15, 20, 25, 30, 35, 40},
        {13, 14, 40, 41, 42, 200, 700},
        {},
    };
    for (const FlightCase& c : flight_cases) {
        TableFixture every;
        c.start(every);
        std::vector<CardsSeen> reference{seen(every.table())};
        for (int i = 0; i < 800; ++i) {
            every.step();
            reference.push_back(seen(every.table()));
        }
        EXPECT_TRUE(every.table().cards_moving.empty()) << c.what;
        EXPECT_NE(reference[0], reference.back()) << c.what;
        for (const auto& chosen : choices) {
            TableFixture some;
            c.start(some);
            const long start = some.frame;
            Scheduler& scheduler = some.manager.current()->scheduler();
            std::uint64_t runs = scheduler.task_runs();
            auto wanted = chosen.begin();
            long checked = 0;
            while (some.frame < start + 800) {
                while (wanted != chosen.end() && start + *wanted <= some.frame) ++wanted;
                long next = wanted != chosen.end() ? start + *wanted : start + 800;
                const bool ran = std::exchange(runs, scheduler.task_runs()) != scheduler.task_runs();
                const double task = scheduler.next_task_time();
                if (ran) next = some.frame + 1;
                if (task > 0) next = std::min(next, std::max(some.frame + 1, Scheduler::tick_of(task)));
                some.frame = next - 1;
                some.step();
                ++checked;
                ASSERT_TRUE(seen(some.table()) == reference[some.frame - start]) << c.what << ", frame " << some.frame;
            }
            EXPECT_LT(checked, 700) << c.what;
        }
    }
}

// A drawn card joins the hand when it lands, and the draw ends thirteen waits later, at the same
// frames whether every frame runs or only those the scheduler says a task goes on in.
TEST(Motion, ADrawGoesOnWhenEachCardLandsWhicheverFramesRun) {
    for (bool every_frame : {true, false}) {
        TableFixture f;
        BareTable& t = f.table();
        t.give(t.Playerhand, {12});
        t.size_objects();
        t.dealing = true;
        f.manager.current()->scheduler().start(t.deal_till_three(0));
        std::vector<long> joined;
        long dealt = 0;
        std::uint64_t runs = 0;
        while (t.dealing && f.frame < 600) {
            Scheduler& scheduler = f.manager.current()->scheduler();
            const bool ran = std::exchange(runs, scheduler.task_runs()) != scheduler.task_runs();
            if (!every_frame && !ran && scheduler.next_task_time() > 0)
                f.frame = std::max(f.frame, Scheduler::tick_of(scheduler.next_task_time()) - 1);
            const std::size_t before = t.Playerhand.size();
            f.step();
            if (t.Playerhand.size() != before) joined.push_back(f.frame);
            dealt = f.frame;
        }
        // A wait of two frames, then eleven steps of two frames for each card; the last card's
        // thirteen waits of 0.023 s end at the eighteenth frame after it lands.
        EXPECT_EQ(joined, (std::vector<long>{24, 46})) << every_frame;
        EXPECT_EQ(dealt, 64) << every_frame;
        EXPECT_EQ(t.Playerhand.size(), 3u);
    }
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

namespace valcor::testing {
namespace {

// Frames may be skipped only while the looks would start nothing there: copies fly off when cards
// leave the pile, and confetti falls once the user has won; both begin in the frame that sees it.
TEST(Motion, TheLooksTellWhenTheirNextRefreshStartsSomething) {
    struct Case {
        const char* what;
        void (*change)(BareTable&);
        bool starts;
    } cases[] = {
        {"nothing changed", [](BareTable&) {}, false},
        {"a card thrown onto the pile", [](BareTable& t) { t.give(t.Pile, {30}); }, false},
        {"the pile burnt", [](BareTable& t) {
             for (Card* card : Zone(t.Pile)) t.Cleared.push_back(card);
             t.Pile.clear();
         }, true},
        {"the pile taken up", [](BareTable& t) {
             t.Playerhand.insert(t.Playerhand.end(), t.Pile.begin(), t.Pile.end());
             t.Pile.clear();
         }, true},
        {"the user won", [](BareTable& t) { t.state = 7; }, true},
    };
    for (const Case& c : cases) {
        TableFixture f;
        BareTable& t = f.table();
        t.give(t.Pile, {3, 16});
        f.step();
        EXPECT_FALSE(t.looks_start_something()) << c.what;
        c.change(t);
        EXPECT_EQ(t.looks_start_something(), c.starts) << c.what;
        f.step();
        EXPECT_FALSE(t.looks_start_something()) << c.what << ", once seen";
    }
}

}  // namespace
}  // namespace valcor::testing
