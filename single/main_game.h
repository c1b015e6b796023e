#pragma once
// The table against a computer persona (scene "Table").
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "ads/table_ads.h"
#include "table/card_table.h"

namespace valcor {

class MainGame : public CardTable {
public:
    MainGame(Scene& scene, const TableObjects& objects, std::shared_ptr<TableArt> art);

    std::string undo_data;

    void start() override;
    void update() override;
    void fields(FieldWriter& out) const override;

    // --- scene start and table ---
    void load_settings();
    void Reset() override;
    void Shuffle();
    void load_game();
    void load_table(const std::string& game_string);
    void save_game();
    void reset_saved_game();

    // --- turn cycle ---
    void next_turn() override;
    bool user_goes_first() const;
    void Continue_Click();
    bool you_win();
    bool computer_win();
    void save_win();
    void save_lose();

    // --- the user's buttons ---
    void OnCardClick(Card& card) override;
    void Discard_Click();
    void pickup_click();
    void auto_pickup();
    void undo_click();
    void play_again();
    void main_menu();
    void menu_with_ad();
    void exit_with_ad();

    // --- the computer ---
    void rearrange_computer_cards();
    void computer_discard_lowest();
    void computer_normal_turn();

    // --- tasks ---
    Task Deal();
    // The move goes through the game model; its events become the flights, texts and sounds.
    Task DiscardCard(int player, valcor::Move move);
    Task pick_up_pile(int player);
    Task show_ad();
    Task show_ad_menu();
    Task show_ad_exit();
    void RequestInterstitial();
    // The advertisement sequences shared with the online table; holds `interstitial`.
    TableAds ads;

    // A pick-up task is under way (not among the Parts' fields; it keeps taps and undo away).
    bool picking_up() const { return pickup_running_; }

private:
    Task auto_pickup_task(std::uint64_t ticket);
    void play_draw_sound(int player, int index) override;
    std::string record_against_opponent() const override;
    // The computer, out of hand and face-up cards, takes the face-down card the model turned over.
    void computer_takes_face_down(int id);
    void clear_offer_marks();

    // What this table last wrote under "current_game"; empty when it wrote nothing or removed it.
    std::string stored_game_;
    std::mt19937_64 rng_;
    bool pickup_running_ = false;
    // Each forced pick-up gets a ticket; an older automatic pick-up whose position was abandoned
    // (by undo) must not fire into the new one.
    std::uint64_t pickup_ticket_ = 0;
};

}  // namespace valcor
