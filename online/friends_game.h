#pragma once
// The online table (scene "FriendsTable"): the same game as MainGame against a friend on another
// phone, every move travelling through the game server.
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ads/table_ads.h"
#include "online/replies.h"
#include "table/card_table.h"

namespace valcor {

class FriendsGame : public CardTable {
public:
    FriendsGame(Scene& scene, const TableObjects& objects, std::shared_ptr<TableArt> art, Node& error_popup);

    int my_id = 0;
    int opponent_id = 1;
    int game_id = 0;
    int turn_id = 0;
    int turn = 0;
    bool game_over = false;
    bool wait_running = false;
    int wait_count = 0;
    int time_left = 0;
    bool waiting_for_player = false;
    bool players_rearranged = false;
    Node *ErrorPopup, *ErrorText;
    Node* ReconnectNotice = nullptr;  // who is reconnecting, and how long the game waits
    std::string YourTurnSound = "YourTurn";
    std::string TimerSound = "TimerSound";
    TableAds ads{scene()};

    void start() override;
    void update() override;
    void fields(FieldWriter& out) const override;

    // --- scene start ---
    void load_settings();
    void load_game();
    void update_game(const online::GameReply& reply);

    // --- turn flow ---
    void player_turn();
    void opponent_turn();
    void next_turn() override;
    void handle_response(const online::CheckInReply& reply);
    void handle_next_turn(const online::TurnReply& reply);
    void handle_set_turn(const online::SetTurnReply& reply);
    bool you_win();
    void show_error(const std::string& error);

    // --- the user's taps and buttons ---
    void OnCardClick(Card& card) override;
    void Discard_Click();
    void pickup_click();
    void auto_pickup();
    void Continue_Click();
    void play_again();
    void main_menu();
    void exit_with_ad();
    void menu_with_ad();

    // --- rules with the online differences ---
    void handle_10() override;
    void handle_4ofakind() override;
    void handle_2() override;
    void handle_card_dealt_matches() override;
    void handle_face_up_matches() override;
    bool no_more_cards(int player) override;

    // --- rearranging and opening ---
    void player_rearrange_cards();
    void handle_rearrange(const online::RearrangeReply& reply);
    void opponent_discard_lowest();

    // --- clocks ---
    void automatic_turn();

    // --- synchronisation ---
    std::string my_parity();
    void handle_sync(const online::SyncReply& reply);

    // --- coming back to a game ---
    // The settings key that keeps what a phone needs to come back to its running game.
    static constexpr const char* rejoin_key = "online_game";
    void remember_game();
    void forget_game();
    void apply_rejoin(const online::RejoinReply& reply);
    void show_connection(const online::CheckInReply& reply);
    void update_connection_notice();

    // --- tasks ---
    Task Get_Game();
    Task Deal();
    Task Check_In();
    Task Send_Discard();
    Task Send_Pickup();
    Task Send_Pickup_FD(int fd);
    Task Set_Next_Turn();
    Task Get_Next_Turn();
    Task wait_for_next_turn();
    Task Set_Game_Over();
    Task Request_Sync();
    Task Send_Rearrange();
    Task wait_for_rearrange();
    Task Check_Rearrange();
    Task Rejoin_Game();
    Task DiscardCard(int player);
    Task pick_up_pile(int player);
    Task show_ad();

private:
    enum class ClockKind { Turn, FaceDown, Rearrange };
    struct Move {
        enum Kind { Discard, Pickup, PickupFaceDown } kind;
        std::vector<int> cards;
    };

    void play_draw_sound(int player, int index) override;
    bool offers_blink() const override { return false; }
    bool highlights_face_up_offer() const override { return false; }
    bool opponent_is_computer() const override { return false; }

    void start_clock(ClockKind kind, int seconds);
    void stop_clock();
    Task count_down(ClockKind kind, std::uint64_t generation);
    void turn_over_face_down(Card& card);
    bool move_running() const { return discarding || pickup_running_ || dealing; }
    // The user's own move may start: his turn, not yet being handed over.
    bool my_move_allowed() const { return user_moving() && turn == my_id && !ending_turn_ && !game_over; }
    void replay(Move move);
    Task Replay_Moves();
    bool opponent_can_throw(const std::vector<int>& ids) const;
    void remove_repeats();
    std::string request(const std::string& endpoint, const std::string& text) const;
    // Sends until a reply arrives (or the game ends, unless past_the_end); for the reports the
    // other phone cannot do without.
    TaskOf<HttpResponse> deliver(std::string url, bool past_the_end = false);
    Task upload_table(std::shared_ptr<bool> done);
    Task download_table(bool final_table);
    TaskOf<bool> try_download_table(bool final_table);  // true once applied (or no longer wanted)
    Task auto_pickup_task(std::uint64_t ticket);
    bool returning() const;
    Task replay_since(std::vector<online::ReportedMove> moves);
    Task replay_own(online::ReportedMove move);

    std::mt19937_64 rng_;
    std::uint64_t clock_generation_ = 0;
    bool timer_playing_ = false;
    bool pickup_running_ = false;
    bool ending_turn_ = false;
    bool rearrange_sent_ = false;
    bool dealt_ = false;
    bool replaying_ = false;
    std::uint64_t pickup_ticket_ = 0;
    std::uint64_t moves_started_ = 0;  // every move on this table, for downloads that arrive late
    int server_turn_id_ = -1;          // the turn number of the poll's last answer
    std::uint64_t check_ins_ = 0;      // answers of the poll so far
    std::deque<Move> replay_queue_;
    bool returning_ = false;      // this table came back to a game already under way
    bool replaying_own_ = false;  // a move of the user's, reported before he came back, is replayed
    int clock_spent_ = 0;         // seconds the next clock has already run while the user was away
    double last_reply_at_ = 0;    // when the poll last had an answer
    std::string friend_away_notice_;  // how long the friend has been away, from that answer
    // The poll answers every half second: this long without an answer, the table says it reconnects.
    static constexpr double reconnecting_after_seconds = 2.5;
};

}  // namespace valcor
