/*
 * Runs what the two kinds of seat share at the table and the user's taps in detail. The zones of
 * Card pointers and the flags beside them are the position; model_table copies them into a
 * valcor::Table, the rules are asked on that copy, and the resulting events are then carried out
 * on the real cards. The constructor ties the cards to their nodes and pictures, and Reset puts
 * them into the Deck, so it has to come before a deal. selected_card and just_this_card link the
 * steps: together they tell a free selection from an offer of the game.
 */
#include "table/card_table.h"

#include <algorithm>

namespace valcor {

// Members are initialised in the order the class declares them, whatever the order here, so art_
// has to be declared after the rings and inners: they read `art`, which is null once it has been
// moved.
CardTable::CardTable(Scene& scene, const TableObjects& o, std::shared_ptr<TableArt> art)
    : Controller(scene), Table(o.Table), PlayerSide(o.PlayerSide), Middle(o.Middle), OpponentSide(o.OpponentSide),
      Background(o.Background), Vignette(o.Vignette), DeckArea(o.DeckArea), PileArea(o.PileArea),
      PlayerCardsArea(o.PlayerCardsArea), PlayerValcorArea(o.PlayerValcorArea), OpponentCardsArea(o.OpponentCardsArea),
      OpponentValcorArea(o.OpponentValcorArea), PlayerPanel(o.PlayerPanel), OpponentPanel(o.OpponentPanel),
      userDirections(o.userDirections), pickupButton(o.pickupButton), continueButton(o.continueButton),
      discardButton(o.discardButton), undoButton(o.undoButton), menuButton(o.menuButton), Menu(o.Menu),
      PlayAgain(o.PlayAgain), AIAvatars(o.AIAvatars), GoldRing(art->GoldRing), BlueRing(art->BlueRing),
      GrayInner(art->GrayInner), BlueInner(art->BlueInner), art_(std::move(art)) {
    find_look_objects();
    for (int seat = 0; seat < 2; ++seat) panel_avatar_buttons_[seat] = panel_avatars_[seat]->find("Button");
    for (int row = 0; row < 4; ++row) hand_rows_[row] = PlayerCardsArea->find("HandRow" + std::to_string(row));
    pile_fan_ = PileArea->find("PileFan");
    opponent_fan_ = OpponentCardsArea->find("HandFan");
    deck_slot_ = DeckArea->find("DeckSlot");
    pile_slot_ = PileArea->find("PileSlot");
    player_name_text_ = PlayerPanel->find("PlayerName");
    opponent_name_text_ = OpponentPanel->find("PlayerName");
    for (int id = 0; id < card_count; ++id) {
        Card& card = Cards[id];
        card.node = o.cards[id];
        card.face_image = art_->faces[id];
        card.back_image = art_->back;
    }
    bind("OnCardClick", [this](const std::string& argument) {
        // Stays -1 when stoi throws, on text that is no number or too large a one, and the range
        // check then drops the tap.
        int id = -1;
        try {
            id = std::stoi(argument);
        } catch (...) {
        }
        if (id >= 0 && id < card_count) OnCardClick(Cards[id]);
    });
}

// A higher speed gives a shorter delay: 5 gives 100 / 2500 + 0.005 = 0.045, while 100 would give
// 0.007 and is raised to the floor of 0.01.
float CardTable::delay_for_speed(int speed) { return std::max((105 - speed) / 2500.0f + 0.005f, 0.01f); }

const std::string& CardTable::directions() const { return userDirections->text->text; }
void CardTable::set_directions(std::string_view text) { userDirections->text->text = text; }
// `rest` must not be a view of the directions' own text, since the assign overwrites that before
// the append reads it.
void CardTable::set_directions(std::string_view first, std::string_view rest) {
    userDirections->text->text.assign(first).append(rest);
}

void CardTable::play_sound(const std::string& clip) const {
    if (sound_on) play(clip);
}

void CardTable::Reset() {
    state = 0;
    discarding = dealing = just_this_card = waiting_for_pickup = false;
    // The loop below appends every card to Deck, so the zones have to be empty by then, or a
    // second Reset would list cards twice.
    clear_zones();
    continueButton->visible = false;
    pickupButton->visible = false;
    PlayAgain->visible = false;
    set_directions("");
    size_objects();
    for (int i = 0; i < card_count; ++i) {
        Card& card = Cards[i];
        card.node->set_parent(*DeckArea);
        card.node->visible = true;
        Deck.push_back(&card);
        card.SetFaceDown();
        // Each card is shifted by a tenth from the one before, which gives the deck its thickness:
        // card 10 lies at (-1, 1, -1).
        card.node->set_local_position(-0.1f * i, 0.1f * i, -0.1f * i);
        card.node->scale = card_scale;
    }
}

// --- the game model --------------------------------------------------------------------------------

valcor::Table CardTable::model_table() const {
    // The result is a snapshot with the user in seat 0 and the opponent in seat 1. What apply does
    // to it does not reach the zones, so a caller has to move the Card objects itself.
    valcor::Table t;
    t.Deck = deck_ids_.get();
    t.Pile = pile_ids_.get();
    t.Cleared = cleared_ids_.get();
    // Each list straight into its place: a pair made first would be copied again.
    t.hand[0] = player_hand_ids_.get();
    t.hand[1] = opponent_hand_ids_.get();
    t.faceup[0] = player_faceup_ids_.get();
    t.faceup[1] = opponent_faceup_ids_.get();
    t.facedown[0] = player_facedown_ids_.get();
    t.facedown[1] = opponent_facedown_ids_.get();
    t.state = static_cast<State>(state);
    t.sevens_on = sevens_on;
    t.pickup_on = pickup_on;
    t.computer = {false, opponent_is_computer()};
    // Selected cards are an offer just while the flag is set; otherwise they are the user's own
    // choice and the model is not told of them here.
    if (just_this_card) t.offer = selected_ids_.get();
    t.waiting_for_pickup = waiting_for_pickup;
    t.lastdealt = lastdealt_ids_.get();
    return t;
}

valcor::Move CardTable::selection_move() const {
    // Accepting names no cards: the model finds them in the offer, which model_table fills from
    // the same selection under the same flag.
    return just_this_card ? valcor::Move::accept() : valcor::Move::throw_cards(card_ids(selected_card));
}

void CardTable::offer_cards(const Event& offer) {
    const bool face_up = offer.source == OfferSource::FaceUp;
    // The selection must end up holding exactly the offered cards, because model_table passes it
    // on as the offer and selectDeselect refuses taps on any others.
    selected_card.clear();
    for (int id : offer.cards) {
        Card& card = Cards[id];
        card.RaiseUp();
        if (!face_up || highlights_face_up_offer()) card.Highlight();
        selected_card.push_back(&card);
    }
    just_this_card = true;
    // Comes after the selection is filled, as the face-up text depends on how many cards it holds.
    face_up ? handle_face_up_matches() : handle_card_dealt_matches();
}

// --- rules ---------------------------------------------------------------------------------------

bool CardTable::legal_move() const { return valcor::legal_move(selected_card, Pile, sevens_on); }

Card* CardTable::get_lowest_greater_than_or_equal_to(const Zone& hand, int min) const {
    return valcor::get_lowest_greater_than_or_equal_to(hand, min, Pile, sevens_on);
}

bool CardTable::player_must_pickup() const { return must_pick_up(Playerhand, PlayerFU, Pile, sevens_on); }

namespace {
// Burnt cards are hidden and kept in Cleared, so that all the cards remain in some zone; a saved
// table is refused if one is missing. Reset makes them visible again.
void burn(TableZones& table) {
    for (Card* card : table.Pile) {
        card->node->visible = false;
        table.Cleared.push_back(card);
    }
    table.Pile.clear();
}
}  // namespace

void CardTable::handle_10() {
    burn(*this);
    play_sound("ClearSound");
    set_directions(user_moving() ? "10 clears, restart the pile..." : opponent + " clears with 10...");
}

void CardTable::handle_4ofakind() {
    burn(*this);
    play_sound("ClearSound");
    set_directions(user_moving() ? "4 of a kind clears, restart the pile..." : opponent + " clears with 4 of a kind...");
}

// Unlike a 10 or four of a kind, a 2 leaves the pile where it is. When the other seat plays it,
// the directions stay as they were.
void CardTable::handle_2() {
    if (user_moving()) set_directions("2 resets, you go again...");
}

void CardTable::handle_card_dealt_matches() {
    // The drawn card is named by the value on top of the pile, so the throw it matches has to be
    // on Pile before this runs.
    set_directions("You drew another " + get_display_value(top_value(Pile)) + "\nClick on pile to discard");
    show_discard_button();
}

void CardTable::handle_face_up_matches() {
    const std::string name = get_display_value(top_value(Pile));
    // One card or several, the line reads as a sentence.
    set_directions("You can add your face-up " + name + (selected_card.size() == 1 ? "" : "'s") +
                   ".\n Click on pile to discard");
    show_discard_button();
}

// True when the user, seat 0, has neither hand nor face-up cards left. It just asks for a
// face-down card; the turning over happens in selectDeselect when one is tapped.
bool CardTable::no_more_cards(int player) {
    if (player != 0 || !Playerhand.empty() || !PlayerFU.empty()) return false;
    set_directions("Pickup a face down card");
    return true;
}

// --- the user's taps -----------------------------------------------------------------------------

void CardTable::show_discard_button() {
    discardButton->visible = true;
    // `flash` is assigned by the scene builder after this object is constructed, hence the test
    // for null.
    if (flash && offers_blink()) flash->flash();
}

// A tap can add a card to the selection or take it off, decline an offer, or turn over a face-down
// card. The last two return early; after any other tap, even one that changed nothing, the end of
// the method sets the directions and the discard button from the selection.
void CardTable::selectDeselect(Card& card) {
    Card* tapped = &card;
    const bool from_hand = contains(Playerhand, tapped);
    // Face-up cards come into play once the hand is empty; until then a tap on one selects
    // nothing.
    const bool from_faceup = !from_hand && contains(PlayerFU, tapped) && Playerhand.empty();
    // While the game offers matching cards only those may be thrown: any other card stays where it
    // is, else it would be a second throw for free.
    const bool outside_offer = just_this_card && !contains(selected_card, tapped);
    if ((from_hand || from_faceup) && !outside_offer) {
        play_sound("SelectSound");
        if (contains(selected_card, tapped)) {
            remove_card(selected_card, tapped);
            from_hand ? card.returnHand() : card.returnFaceupcard();
            if (just_this_card) {
                // The tapped card was the game's offer: declining it ends the turn.
                just_this_card = false;
                discardButton->visible = false;
                if (from_hand) size_objects();
                // Returns right after this, since the empty selection would otherwise write "Click
                // on cards to select" over the turn that has just begun.
                next_turn();
                return;
            }
        } else {
            // A selection holds one value: with two 5s selected, a third 5 joins them, while a 9
            // lowers both and is selected alone.
            if (!selected_card.empty() && selected_card.front()->value != card.value) {
                for (Card* selected : selected_card) from_hand ? selected->returnHand() : selected->returnFaceupcard();
                selected_card.clear();
            }
            selected_card.push_back(tapped);
            card.RaiseUp();
        }
    } else if (contains(PlayerFD, tapped) && legal(model_table(), 0, valcor::Move::turn_over(card.id))) {
        // The model says what the card may do: it must be thrown, it may be added, or the turn passes.
        valcor::Table table = model_table();
        // The card moves on the copy alone; the lines below repeat the move from PlayerFD to
        // Playerhand on the real zones.
        const Events events = apply(table, 0, valcor::Move::turn_over(card.id));
        Playerhand.push_back(tapped);
        discardButton->visible = false;
        play_sound("Swoosh");
        remove_card(PlayerFD, tapped);
        size_objects();
        const auto offer = [&](const std::string& text) {
            set_directions(text);
            card.RaiseUp();
            selected_card.clear();
            selected_card.push_back(tapped);
            show_discard_button();
        };
        if (events.has(EventKind::MustThrow)) {
            offer(Pile.empty() ? "Click on pile to discard..." : "2 resets, put down your next card");
        } else if (events.has(EventKind::Offer)) {
            card.Highlight();
            offer("Since you got another one you can put it down");
            // Set for the optional card and not for one that must be thrown: tapping the optional
            // card again declines it and passes the turn, while the other can be deselected and
            // selected again with the turn unchanged.
            just_this_card = true;
        } else {
            // The card can't be played, so it stays in the user's hand and the turn passes.
            next_turn();
        }
        return;
    }

    if (selected_card.empty()) {
        set_directions("Click on cards to select");
        discardButton->visible = false;
    } else if (legal_move()) {
        set_directions("Click on the pile to discard");
        show_discard_button();
    } else {
        // An active seven turns the comparison round, so the hint has to follow the pile and the
        // setting.
        set_directions(sevens_active(Pile, sevens_on) ? "Card must be less than or equal"
                                                      : "Card must be greater than or equal");
        discardButton->visible = false;
    }
}

// Lowers by zone, not by card: as face-up cards can be selected just when the hand is empty, a
// hand with cards means the selection came from it. With both zones empty the selection is
// forgotten without moving anything.
void CardTable::lower_selection() {
    for (Card* card : selected_card) {
        if (!Playerhand.empty())
            card->returnHand();
        else if (!PlayerFU.empty())
            card->returnFaceupcard();
    }
    selected_card.clear();
}

void CardTable::player_rearrange_cards() {
    state = 1;
    set_directions("Rearrange face-up cards...");
    continueButton->visible = true;
}

// The first tap holds a card and the second decides: the same card is let go, a second hand card
// is held in place of the first, and a pair with at least one face-up card changes places.
void CardTable::rearrangeCardClick(Card& card) {
    Card* tapped = &card;
    const bool tapped_faceup = contains(PlayerFU, tapped);
    if (!tapped_faceup && !contains(Playerhand, tapped)) return;
    play_sound("SelectSound");
    const auto select = [&] {
        selected_card.assign(1, tapped);
        resort_playerfaceup();
        size_objects();
        for (Card* c : PlayerFU) c->Highlight();
        // The highlights show what the held card may be exchanged with; hand cards qualify just
        // when a face-up card is held.
        if (tapped_faceup)
            for (Card* c : Playerhand) c->Highlight();
        // RaiseUp adds to the position the card has at that moment, so the lift comes after the
        // layout.
        card.RaiseUp();
    };
    if (selected_card.empty()) return select();
    Card* held = selected_card.front();
    const bool held_faceup = contains(PlayerFU, held);
    if (held != tapped && !held_faceup && !tapped_faceup) return select();
    if (held == tapped) {
        sort_playerfaceup();
        for (Card* c : PlayerFU) c->unHighlight();
        size_objects();
        for (Card* c : Playerhand) c->unHighlight();
        selected_card.clear();
        return;
    }
    // Two cards change places, and zones when one of them is a hand card.
    valcor::Table table = model_table();
    // If the model refuses the swap, nothing has moved yet and the first card is still held.
    if (!apply(table, 0, valcor::Move::swap(held->id, tapped->id)).has(EventKind::Swapped)) return;
    // Parents and positions of both cards are read before either is moved; read later, the second
    // card would get the place the first had already taken up instead of the one it left.
    Node& area_of_held = *held->node->parent();
    Node& area_of_tapped = *tapped->node->parent();
    const Vec3 at_held = held->node->local_position();
    const Vec3 at_tapped = tapped->node->local_position();
    // A parent named "ValcorArea" stands for the face-up row, and any other parent counts as the
    // hand.
    held->node->set_parent(area_of_tapped.name == "ValcorArea" ? *PlayerValcorArea : *PlayerCardsArea);
    tapped->node->set_parent(area_of_held.name == "ValcorArea" ? *PlayerValcorArea : *PlayerCardsArea);
    held->node->set_local_position(at_tapped);
    tapped->node->set_local_position(at_held);
    if (held_faceup != tapped_faceup) {
        // The two names tell where each card comes from. Holding a 5 from the hand and tapping a
        // face-up 9 puts the 9 into Playerhand and the 5 into PlayerFU. Two face-up cards skip
        // this, as they change places within one zone.
        Card* faceup = held_faceup ? held : tapped;
        Card* hand = held_faceup ? tapped : held;
        remove_card(PlayerFU, faceup);
        Playerhand.push_back(faceup);
        remove_card(Playerhand, hand);
        PlayerFU.push_back(hand);
    }
    resort_playerfaceup();
    size_objects();
    for (Card* c : Playerhand) c->unHighlight();
    selected_card.clear();
}

// Prepares the user's opening throw without making it: the cards are selected and raised, and the
// discard is left to the user. All cards of the lowest value go together, so a hand of 5, 5 and 9
// selects both 5s. The minimum of 3 keeps 2s out of the search.
void CardTable::user_discard_lowest() {
    Card* lowest = get_lowest_greater_than_or_equal_to(Playerhand, 3);
    selected_card.clear();
    if (lowest) {
        const int v = lowest->value;
        if (how_many_in_hand(Playerhand, v) == 1) {
            set_directions("You start by discarding your " + std::to_string(v));
            lowest->RaiseUp();
            selected_card.push_back(lowest);
        } else {
            set_directions("You start by discarding your " + std::to_string(v) + "'s");
            for (Card* c : Playerhand)
                if (c->value == v) {
                    selected_card.push_back(c);
                    c->RaiseUp();
                }
        }
    }
    show_discard_button();
}

void CardTable::write_table_fields(FieldWriter& out) const {
    out.add("state", state);
    out.add("discarding", discarding);
    out.add("dealing", dealing);
    out.add("just_this_card", just_this_card);
    out.add("waiting_for_pickup", waiting_for_pickup);
    out.add("opponent", opponent);
    out.add("player_name", player_name);
    out.add("sound_on", sound_on);
    out.add("pickup_on", pickup_on);
    out.add("sevens_on", sevens_on);
    out.add("card_speed", card_speed);
    out.add("delay", delay);
    out.add("card_scale", card_scale);
    out.add("card_left", card_left);
    out.add("max_card_x", max_card_x);
    out.add("hand_offset", hand_offset);
    out.add("aspect", aspect);
    const auto zones = play_zones();
    // Names and zones are paired by index, so play_zone_names and play_zones must keep the same
    // order.
    for (std::size_t z = 0; z < zones.size(); ++z) out.add(play_zone_names()[z], ids(*zones[z]));
    out.add("selected_card", ids(selected_card));
    out.add("lastdealt", ids(lastdealt));
    out.add("cards_moving", ids(cards_moving));
    std::vector<int> values;
    // The list follows Cards, which is indexed by id, so entry 7 is the value of card 7.
    for (const Card& card : Cards) values.push_back(card.value);
    out.add("values", values);
}

}  // namespace valcor
