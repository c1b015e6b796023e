#pragma once
// The part of a card table controller that both tables share: the cards and zones, the rules in
// the table's terms, the user's selection, screen fitting, zone layout and card flights.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_model.h"
#include "table/flights.h"
#include "table/rules.h"
#include "table/zones.h"
#include "platform/scene.h"
#include "table/table_frame.h"
#include "table/table_scene.h"

namespace valcor {

class Flash;

class CardTable : public Controller, public TableZones {
public:
    CardTable(Scene& scene, const TableObjects& objects, std::shared_ptr<TableArt> art);

    // --- game progress and settings ---
    int state = 0;
    bool discarding = false;
    bool dealing = false;
    bool just_this_card = false;
    bool waiting_for_pickup = false;
    bool sound_on = false, undo_on = false, pickup_on = false, sevens_on = false;
    int card_speed = 0;
    float delay = 0.047f;
    std::string player_name = "Player";
    std::string opponent = "Talbin";

    // --- fitting values ---
    float card_scale = 1, card_left = -160, max_card_x = -230, hand_offset = 15, aspect = 0;

    // --- scene objects ---
    Node *Table, *PlayerSide, *Middle, *OpponentSide, *Background, *Vignette;
    Node *DeckArea, *PileArea, *PlayerCardsArea, *PlayerValcorArea, *OpponentCardsArea, *OpponentValcorArea;
    Node *PlayerPanel, *OpponentPanel, *userDirections, *pickupButton, *continueButton, *discardButton,
        *undoButton, *menuButton, *Menu, *PlayAgain, *AIAvatars;
    PicturePtr GoldRing, BlueRing, GrayInner, BlueInner;
    Flash* flash = nullptr;
    Node *DeckCount = nullptr, *PileCount = nullptr, *lastMove = nullptr, *Ghosts = nullptr, *Celebration = nullptr;

    static float delay_for_speed(int card_speed);

    // Refits the table in the first frame after the screen changed shape.
    void update() override;

    // --- table ---
    virtual void Reset();

    // --- the game model ---
    // The table as the model reads it: the ids of the cards in the nine zones, the state, the
    // game's offer and the settings in force. The user is seat 0.
    valcor::Table model_table() const;
    // The user's throw: the game's offer while it stands, else the selected cards.
    valcor::Move selection_move() const;
    // Raises and selects the cards the model offers after a throw and invites to add them.
    void offer_cards(const Event& offer);

    // --- rules on this table's zones ---
    bool legal_move() const;
    Card* get_lowest_greater_than_or_equal_to(const Zone& hand, int min) const;
    bool player_must_pickup() const;
    virtual void handle_10();
    virtual void handle_4ofakind();
    virtual void handle_2();
    virtual void handle_card_dealt_matches();
    virtual void handle_face_up_matches();
    // Whether the user is out of hand and face-up cards, asked then to take a face-down card; the
    // computer's face-down card follows from the model's events.
    virtual bool no_more_cards(int player);

    // --- the user's taps ---
    virtual void OnCardClick(Card& card) = 0;
    void selectDeselect(Card& card);
    void rearrangeCardClick(Card& card);
    void player_rearrange_cards();
    void user_discard_lowest();

    // --- fitting and layout ---
    void size_objects();
    void sort_hand();
    void sort_deck();
    void sort_pile();
    void sort_playerfacedown();
    void sort_playerfaceup();
    void resort_playerfaceup();
    void sort_opponentfacedown();
    void sort_opponentfaceup();
    void sort_opponenthand();
    void update_hand_count();
    void highlight_player_turn(int turn);

    // --- motion ---
    // The card flies into the target area; a task may await the flight at once to go on when it lands.
    DealFlight& Deal_Card(Card& card, Node& target_area, float target_x, float target_y, float target_z, bool faceup,
                          bool shrink);
    void show_discard_button();  // shown and blinking

    // --- tasks both tables run ---
    // The 18 cards of the deal from the end of Deck, each group to seat 0 first (the user when
    // user_is_seat0), then seat 1; the caller opens the rearranging afterwards.
    Task deal_cards(bool user_is_seat0);
    // Flies the cards of selected_card onto the pile, one after the other.
    Task throw_selection(int player);
    // Draws from the deck until the player's hand holds three cards; clears `dealing` at the end.
    Task deal_till_three(int player);
    // The discard's common steps. First the selection flies onto the pile and the thrower draws
    // back up to three (sets `discarding`).
    Task throw_and_draw(int player);
    // Then the pile's effect that the model found, with its waits: a 10 or four of a kind burns
    // the pile, a 2 resets it (the thrower moves again after these); None: nothing happens.
    Task apply_pile_effect(PileEffect effect);
    // Last, the table is laid out again and the discard is over.
    void finish_discard();
    // The pile goes into the player's hand.
    void take_pile(int player);
    bool in_play_zone(const Card& card) const;

    // --- turn hooks of each table ---
    virtual void next_turn() = 0;

    const std::string& directions() const;
    // Written into the status text in place: a literal, or a name and its ending, make no string
    // of their own.
    void set_directions(std::string_view text);
    void set_directions(std::string_view first, std::string_view rest);
    void play_sound(const std::string& clip) const;
    bool user_moving() const { return state == 2 || state == 4; }
    // Whether the next refresh of the looks starts something that runs on from the frame it falls
    // in (copies of cards leaving the pile, the confetti of a win). Everything else the looks do
    // follows from the table alone, whichever later frame they are refreshed in.
    bool looks_start_something() const;
    // The settings in force, zones, card values and fitting values for the headless driver.
    void write_table_fields(FieldWriter& out) const;

protected:
    // The sound of each card that deal_till_three draws; `index` counts the cards of one draw.
    virtual void play_draw_sound(int player, int index) = 0;
    virtual bool offers_blink() const { return true; }
    virtual bool highlights_face_up_offer() const { return true; }
    // Whether seat 1 is played by the computer, which takes no offers and turns its face-down
    // cards over by itself.
    virtual bool opponent_is_computer() const { return true; }
    void place_table_container();
    // Scales the table and stacks its bands so that nothing overlaps or leaves the screen.
    void fit_table_frame();
    Extent row_extent(Vec2 area, float face_up_y) const;
    bool opponent_fan_beside_panel() const { return aspect >= 0.8f; }
    float opponent_fan_step() const;
    float opponent_fan_width() const;
    Extent pile_fan_extent() const;
    void sort_opponent_fan();
    void sort_pile_fan();

    // Looks that follow the zones (table_looks.cpp), checked every frame.
    void find_look_objects();
    void refresh_looks();
    void observe_moves();
    bool legal_move_of(const Card& card, const CardList& pile) const;
    std::string last_move_text() const;
    void ghost_flight(const Zone& cards, Vec2 from, Vec2 to, GhostFlight::End end);
    void celebrate();
    // The user's uploaded photo in the user's panel, fetched from the game server.
    Task show_user_photo(int avatar_index);
    // The end panel's line on the record against this opponent; only the game against the computer keeps one.
    virtual std::string record_against_opponent() const { return {}; }
    void sort_row(Zone& zone, Node& area, bool face_up, float x_offset, float y, float second_snap_limit);
    void lower_selection();

    std::shared_ptr<TableArt> art_;
    // The zones' ids as the model reads them (model_table).
    ZoneIds deck_ids_{Deck}, pile_ids_{Pile}, cleared_ids_{Cleared}, player_hand_ids_{Playerhand},
        opponent_hand_ids_{Opponenthand}, player_faceup_ids_{PlayerFU}, opponent_faceup_ids_{OpponentFU},
        player_facedown_ids_{PlayerFD}, opponent_facedown_ids_{OpponentFD}, selected_ids_{selected_card},
        lastdealt_ids_{lastdealt};
    // The user's hand as last laid out, in its area's units, lifted cards included.
    std::array<Node*, 4> hand_rows_{};
    Node* pile_fan_ = nullptr;
    // The cards the pile's fanned copies last showed, under the top one, and at what size.
    struct PileFan {
        std::array<const Card*, 2> under{};
        float card_scale = 0;
        bool operator==(const PileFan&) const = default;
    };
    std::optional<PileFan> pile_fan_shown_;
    Node* opponent_fan_ = nullptr;
    int opponent_fan_cards_ = -1;  // the hand's size the backs were last fanned out for
    Node *deck_slot_ = nullptr, *pile_slot_ = nullptr;
    // The name and card count in each player's panel.
    Node *player_name_text_ = nullptr, *opponent_name_text_ = nullptr;
    // What the looks last saw of the zones, to tell who moved which cards where.
    struct ThrowSeen {
        int value = 0, count = 0;
        bool burnt = false;
    };
    Zone seen_pile_;
    std::uint64_t seen_pile_changes_ = ~std::uint64_t{0};  // the pile's count when it was last seen
    std::uint64_t seen_opponent_ = 0, seen_user_ = 0;  // one bit a card id: the cards on each side
    const std::array<ZoneBits, 3> user_bits_{ZoneBits{Playerhand}, ZoneBits{PlayerFU}, ZoneBits{PlayerFD}};
    const std::array<ZoneBits, 3> opponent_bits_{ZoneBits{Opponenthand}, ZoneBits{OpponentFU}, ZoneBits{OpponentFD}};
    std::vector<ThrowSeen> opponent_throws_;
    bool opponent_picked_up_ = false;
    // The other player's last move as shown; written again only when what it tells changed.
    bool last_move_stale_ = true;
    std::string last_move_opponent_;
    // What the cards' tints and outlines follow, as they were last set. While the user is not
    // choosing a throw they follow the highlights alone, and the lists are not kept.
    struct CardLooksInput {
        bool choosing = false, refusing = false, just_this_card = false, sevens_on = false;
        std::uint64_t highlight_changes = 0;
        Zone selected, playable, pile;
    };
    std::optional<CardLooksInput> card_looks_input_;
    // Everything the looks follow, read in a few loads every frame; the looks are worked out again
    // only in a frame where one of these differs from the last frame that did.
    struct LooksInput {
        // Edits of the zones the looks read: the pile, both sides' cards, the deck, the choice and
        // the cards in flight.
        std::uint64_t pile = 0, sides = 0, deck = 0, selected = 0, moving = 0, highlight_changes = 0;
        int state = 0, flash_blinks = -1;
        bool discarding = false, dealing = false, just_this_card = false, sevens_on = false, refusing = false;
        bool discard_shown = false, play_again_shown = false;
        const Picture* avatar_rings[2] = {nullptr, nullptr};
        float card_scale = 0;
        bool operator==(const LooksInput&) const = default;
    };
    LooksInput looks_input() const;
    std::optional<LooksInput> looks_input_;
    // Parts of the looks' objects, found once.
    Node *deck_count_text_ = nullptr, *pile_count_text_ = nullptr, *discard_lit_ = nullptr;
    std::array<Node*, 2> panel_avatars_{};
    // The disc inside each player's ring, lit on that player's turn.
    std::array<Node*, 2> panel_avatar_buttons_{};
    bool end_shown_ = false, celebrated_ = false;
    Extent hand_extent_ = Extent::around({}, {card_size.x / 2, card_size.y / 2});
    // The deck and the card scale as the deck was last laid out: only a flight moves a card of the
    // deck otherwise, and a card leaves the deck when its flight ends.
    struct DeckLayout {
        std::uint64_t deck = 0;
        float card_scale = 0;
        bool operator==(const DeckLayout&) const = default;
    };
    std::optional<DeckLayout> deck_layout_;
};

// Blinks the discard button: five picture changes a quarter second apart after a one second pause.
class Flash : public Controller {
public:
    Flash(Scene& scene, Node& button, PicturePtr image1, PicturePtr image2);
    PicturePtr image1, image2;
    int index = 0;
    int t = 0;
    void flash();

private:
    Task blink();
    Node& button_;
};

}  // namespace valcor
