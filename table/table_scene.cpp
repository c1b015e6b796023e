/*
 * Loads the pictures of a card table and builds the node tree the table is played on. The fixed
 * pictures are read in one go, while user avatars are read on demand and kept in a map. The
 * builder then hangs the table, the menu, the end panel and the confetti under the scene root and
 * returns raw pointers to the nodes a controller works on; others, such as the count badges, have
 * to be found by name. The art has to be loaded first, because its pictures are passed into the
 * nodes as they are made.
 */
#include "table/table_scene.h"

#include "core/persona_roster.h"
#include "platform/widgets.h"

namespace valcor {

namespace {

// The discard button's two looks: a gold frame laid over the pile, bright and dim.
PicturePtr discard_frame(const char* stroke, const char* wash_opacity, int width) {
    // The outline sits 8 units inside the picture (8 + 220 + 8 = 236), and a stroke spreads half
    // its width outwards. The widths used, 14 and 8, reach out 7 and 4 units and fit; a width
    // above 16 would be cut off at the edge.
    return Picture::svg(
        std::string("<svg xmlns='http://www.w3.org/2000/svg' width='236' height='324' viewBox='0 0 236 324'>") +
        "<rect x='8' y='8' width='220' height='308' rx='18' fill='#f4c94a' fill-opacity='" + wash_opacity +
        "' stroke='" + stroke + "' stroke-width='" + std::to_string(width) + "'/></svg>");
}

// The pictures nest by size: ring 72, inner 62, face 54, which leaves rims of 5 and 4 units. The
// ring and the face are both called "Avatar", so the name alone does not tell them apart. The
// empty name label spans -78 to 122, just clear of the ring's right edge at -86.
Node& make_panel_with_avatar(Node& table, const std::string& name, PicturePtr ring, PicturePtr inner,
                             PicturePtr face) {
    Node& panel = make_panel(table, name, {}, {250, 50}, theme::panel, 25);
    panel.blocks_taps = false;
    Node& avatar = make_image(panel, "Avatar", std::move(ring), {-122, 0}, {72, 72});
    Node& button = make_image(avatar, "Button", std::move(inner), {}, {62, 62});
    Node& mask = make_node(button, "MaskImage", {}, {54, 54});
    make_image(mask, "Avatar", std::move(face), {}, {54, 54});
    make_label(panel, "PlayerName", "", {22, 0}, {200, 44}, 23, theme::text);
    return panel;
}

}  // namespace

std::shared_ptr<TableArt> TableArt::load() {
    auto art = std::make_shared<TableArt>();
    // The index in faces is the card id, the same number that TableZones uses for Cards.
    for (int id = 0; id < card_count; ++id) art->faces[id] = asset_picture("cards/card_" + std::to_string(id) + ".svg");
    art->back = asset_picture("cards/back.svg");
    art->outline = asset_picture("cards/outline.svg");
    art->GoldRing = asset_picture("ui/gold_ring.svg");
    art->BlueRing = asset_picture("ui/blue_ring.svg");
    art->GrayInner = asset_picture("ui/gray_inner.svg");
    art->BlueInner = asset_picture("ui/blue_inner.svg");
    art->pile_slot = asset_picture("ui/pile_slot.svg");
    art->deck_slot = asset_picture("ui/deck_slot.svg");
    art->vignette = asset_picture("ui/vignette.svg");
    art->undo = asset_picture("ui/undo.svg");
    art->menu = asset_picture("ui/menu_button.svg");
    art->discard_bright = discard_frame("#f4c94a", "0.18", 14);
    art->discard_dim = discard_frame("#fff3c4", "0", 8);
    for (int n = 0; n < 12; ++n) art->personas[n] = asset_picture(persona_picture_path(n));
    return art;
}

PicturePtr TableArt::avatar(int index) {
    // Anything outside 0 to 98 counts as 0, so -1 and 99 both give the first picture.
    if (index < 0 || index >= 99) index = 0;
    auto it = avatars.find(index);
    if (it != avatars.end()) return it->second;
    PicturePtr picture = asset_picture("avatars/avatar_" + std::to_string(index) + ".svg");
    // The recursion goes one level at most, since index 0 does not ask again. The fallback is also
    // stored under the requested index: if 7 has no picture, keys 0 and 7 share one, and later
    // calls for 7 stop at the map.
    if (!picture && index != 0) picture = avatar(0);
    avatars[index] = picture;
    return picture;
}

TableObjects build_table_scene(Scene& scene, TableArt& art, const TableOptions& options) {
    TableObjects o;
    Node& root = scene.root();

    o.Background = &make_node(root, "Background", {}, root.size);
    o.Background->fill = theme::felt;
    o.Vignette = &make_image(*o.Background, "Vignette", art.vignette, {}, root.size);

    // Everything of the table lives in one container scaled to the screen; its children keep the
    // table's own units.
    o.Table = &make_node(root, "Table", {}, root.size);

    o.PlayerPanel = &make_panel_with_avatar(*o.Table, "PlayerPanel", art.BlueRing, art.GrayInner,
                                            art.avatar(scene.platform().settings.get_int("avatar_index")));
    o.PlayerPanel->anchor = {0.5f, 0};
    o.OpponentPanel = &make_panel_with_avatar(*o.Table, "OpponentPanel", art.BlueRing, art.GrayInner, art.personas[0]);
    o.OpponentPanel->anchor = {0.5f, 1};

    o.OpponentSide = &make_node(*o.Table, "OpponentSide");
    o.OpponentSide->anchor = {0.5f, 1};
    o.OpponentValcorArea = &make_node(*o.OpponentSide, "ValcorArea");
    // The opponent's hand hangs directly from Table, while the user's sits inside PlayerSide, so
    // moving or hiding OpponentSide does not take the opponent's hand along.
    o.OpponentCardsArea = &make_node(*o.Table, "OpponentCardsArea");
    o.OpponentCardsArea->anchor = {0.5f, 1};

    o.PlayerSide = &make_node(*o.Table, "PlayerSide");
    o.PlayerSide->anchor = {0.5f, 0};
    o.PlayerValcorArea = &make_node(*o.PlayerSide, "ValcorArea");
    o.PlayerCardsArea = &make_node(*o.PlayerSide, "PlayerCardsArea");
    // Each row of a big hand is centred on its own.
    for (int row = 0; row < 4; ++row) make_node(*o.PlayerCardsArea, "HandRow" + std::to_string(row));
    // Behind the other player's stacked hand, backs fanned out by its size.
    Node& fan = make_node(*o.OpponentCardsArea, "HandFan");
    // A larger z lies further back, so 1 puts the fan behind the cards of the area.
    fan.set_local_position(0, 0, 1);
    // There is one hidden back per card, so a hand of any size can be fanned without creating
    // nodes during play.
    for (int k = 0; k < card_count; ++k) make_image(fan, "Back" + std::to_string(k), art.back, {}, card_size).visible = false;

    o.Middle = &make_node(*o.Table, "Middle");
    o.DeckArea = &make_node(*o.Middle, "DeckArea");
    make_image(*o.DeckArea, "DeckSlot", art.deck_slot, {}, {card_size.x + 10, card_size.y + 10})
        .set_local_position(0, 0, 1);
    o.PileArea = &make_node(*o.Middle, "PileArea", {}, card_size);
    // The area, PileTap and discardButton share one click name, so a tap on whichever of them
    // receives it means the same discard.
    o.PileArea->button = ButtonPart{"Discard_Click", ""};
    make_image(*o.PileArea, "PileSlot", art.pile_slot, {}, {card_size.x + 10, card_size.y + 10})
        .set_local_position(0, 0, 1);
    // The two cards under the top one peek out to its left.
    Node& pile_fan = make_node(*o.PileArea, "PileFan");
    // Halfway between the slot at 1 and the area's own plane at 0, so the peeking cards cover the
    // slot.
    pile_fan.set_local_position(0, 0, 0.5f);
    for (int k = 1; k <= 2; ++k) make_image(pile_fan, "Under" + std::to_string(k), art.back, {}, card_size).visible = false;
    // The pile's cards are buttons themselves; this lies over them so a tap on the pile discards.
    Node& pile_tap = make_node(*o.PileArea, "PileTap", {}, card_size);
    pile_tap.set_local_position(0, 0, -50);
    pile_tap.button = ButtonPart{"Discard_Click", ""};

    // At 118 by 162 this is exactly half of the 236 by 324 frame picture, so the frame is not
    // distorted and its outline runs along the card's edge.
    o.discardButton = &make_image(*o.Middle, "discardButton", art.discard_bright, {},
                                  {card_size.x + 8, card_size.y + 8});
    o.discardButton->button = ButtonPart{"Discard_Click", ""};
    o.discardButton->visible = false;
    // After its blinks the frame stays lit while it is offered.
    make_image(*o.discardButton, "Lit", art.discard_bright, {}, o.discardButton->size).visible = false;
    // Counts on the deck and the pile, over their top right corners and over the discard frame.
    for (const char* name : {"DeckCount", "PileCount"}) {
        // The badges have no pointer in TableObjects; these names are the handle to them, so a
        // rename has to reach every lookup.
        Node& badge = make_panel(*o.Middle, name, {}, {40, 30}, theme::panel_solid, 15);
        badge.blocks_taps = false;
        make_label(badge, "Count", "", {}, {40, 30}, 18, theme::text).text->bold = true;
        badge.visible = false;
    }
    // What the other player did last, under the status line.
    make_label(*o.Middle, "lastMove", "", {}, {470, 28}, 19, theme::gold).text->bold = true;

    o.userDirections = &make_label(*o.Middle, "userDirections", "", {}, {470, 58}, 21, theme::text);
    o.userDirections->text->bold = true;
    o.pickupButton = &make_button(*o.Middle, "pickupButton", "Pick Up", "pickup_click", "", {}, {118, 46},
                                  theme::button_warm, 21);
    o.pickupButton->visible = false;
    o.continueButton = &make_button(*o.Middle, "continueButton", "Continue", "Continue_Click", "", {}, {150, 52},
                                    theme::button, 23);
    o.continueButton->visible = false;
    o.continueButton->default_button = true;

    // Copies of cards that show a burn or a pick-up on its way; the cards themselves change zone at once.
    Node& ghosts = make_node(*o.Table, "Ghosts");
    // One ghost per card is enough even when the whole deck is on its way.
    for (int k = 0; k < card_count; ++k) make_image(ghosts, "Ghost" + std::to_string(k), art.back, {}, card_size).visible = false;

    for (int id = 0; id < card_count; ++id) {
        Node& card = make_image(*o.DeckArea, "Card" + std::to_string(id), art.back, {}, card_size);
        // The click argument is the card id as text, and the same id indexes cards: a tap on
        // Card17 sends "17" and belongs to cards[17]. Cards start under DeckArea and change parent
        // later, but keep this id.
        card.button = ButtonPart{"OnCardClick", std::to_string(id)};
        o.cards[id] = &card;
    }

    o.AIAvatars = &make_node(root, "AIAvatars");
    o.AIAvatars->visible = false;
    for (int n = 0; n < 12; ++n) make_image(*o.AIAvatars, "Persona" + std::to_string(n), art.personas[n], {}, {54, 54});

    // Without this option undoButton stays null, so users of TableObjects must check it before
    // use.
    if (options.undo_button) {
        o.undoButton = &make_button(root, "undoButton", "", "undo_click", "", {}, {56, 56}, theme::panel, 20);
        o.undoButton->corner_radius = 28;
        o.undoButton->anchor = {0, 1};
        o.undoButton->visible = false;
        make_image(*o.undoButton, "Icon", art.undo, {}, {40, 40});
    }

    o.Menu = &build_top_menu(root, options.menu_entries, "menuButton");
    // The lookup has to follow build_top_menu and use the same name that was passed to it, because
    // the result is used at once.
    o.menuButton = root.find("menuButton");
    o.menuButton->anchor = {1, 1};
    o.menuButton->set_anchored_position(-40, -25);
    o.Menu->anchor = {1, 1};
    // The offset goes to the menu's centre, hence the half sizes. A menu of 200 by 300 gets (-114,
    // -214), which puts its right edge 14 units and its top edge 64 units inside the corner.
    o.Menu->set_anchored_position(-14 - o.Menu->size.x / 2, -64 - o.Menu->size.y / 2);

    // The end panel names the result and the record against this opponent above its question.
    o.PlayAgain = &make_panel(root, "PlayAgain", {}, {400, 340}, theme::panel_solid);
    o.PlayAgain->visible = false;
    o.PlayAgain->modal = true;
    o.PlayAgain->blocks_taps = true;
    make_label(*o.PlayAgain, "Result", "", {0, 128}, {370, 50}, 34, theme::gold).text->bold = true;
    make_label(*o.PlayAgain, "Record", "", {0, 86}, {370, 30}, 20, theme::text_dim);
    make_label(*o.PlayAgain, "Title", "Play again?", {0, 40}, {340, 44}, 27, theme::text).text->bold = true;
    make_button(*o.PlayAgain, "PlayAgainButton", "Play Again", "play_again", "", {0, -26}, {300, 56}, theme::button_warm,
                24)
        .default_button = true;
    make_button(*o.PlayAgain, "MainMenuButton", "Main Menu", "main_menu", "", {0, -96}, {300, 50}, theme::button, 22);
    // Confetti for the user's win.
    Node& celebration = make_node(root, "Celebration");
    for (int k = 0; k < 48; ++k) {
        Node& bit = make_node(celebration, "Bit" + std::to_string(k), {}, {10, 16});
        // The remainder of k by 3 picks the colour, so the 48 bits split into 16 of each.
        bit.fill = k % 3 == 0 ? theme::gold : k % 3 == 1 ? Color{220, 70, 70, 255} : Color{90, 160, 240, 255};
        bit.corner_radius = 3;
        bit.visible = false;
    }

    return o;
}

}  // namespace valcor
