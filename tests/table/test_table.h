/*
 * Builds a small scene around a table whose turns do nothing but count, and drives it frame by
 * frame on a clock set by hand. The fixture loads the scene in its constructor, so a test can use
 * the table at once and then call step to let time pass.
 */
#pragma once
// A card table with no game of its own, for the layout and motion shared by both tables.
#include <cmath>

#include "platform/scene_manager.h"
#include "table/card_table.h"
#include "tests/platform/test_platform.h"

namespace valcor::testing {

class BareTable : public CardTable {
public:
    using CardTable::CardTable;
    using CardTable::celebrate;
    using CardTable::ghost_flight;
    void start() override { Reset(); }
    void next_turn() override { ++turns_passed; }
    void OnCardClick(Card& card) override { selectDeselect(card); }
    void play_draw_sound(int, int) override {}
    int turns_passed = 0;

    // Moves cards from the deck into a zone, as a deal would.
    void give(Zone& zone, std::initializer_list<int> card_ids) {
        // The card leaves the deck before it joins the zone, so that it is never counted in both.
        for (int id : card_ids) {
            remove_card(Deck, &Cards[id]);
            zone.push_back(&Cards[id]);
        }
    }
};

struct TableFixture {
    TestPlatform test;
    SceneManager manager{test.platform};
    long frame = 0;

    explicit TableFixture(int width = 450, int height = 800) {
        test.screen.set_pixels(width, height);
        auto art = TableArt::load();
        manager.register_scene("T", [art](Scene& scene) {
            const TableObjects objects = build_table_scene(scene, *art, {});
            BareTable& table = scene.add_controller<BareTable>(objects, art);
            table.flash = &scene.add_controller<Flash>(*objects.discardButton, art->discard_bright, art->discard_dim);
            table.delay = 0.023f;
        });
        manager.load("T");
        manager.apply_pending();
    }
    // The cast relies on the scene builder adding the table before the Flash.
    BareTable& table() { return static_cast<BareTable&>(*manager.current()->controllers().front()); }
    // The clock moves before the frame runs, by 1/60 s. A wait of 0.023 s is 1.38 frames long and
    // so ends on the second step.
    void step() {
        ++frame;
        test.clock.set(frame / 60.0);
        manager.frame();
        manager.end_frame();
    }
};

}  // namespace valcor::testing
