/*
 * Declares the lobby controller and the set of scene nodes it works on. build_lobby_scene hands
 * the nodes back as a LobbyObjects, and the Friends constructor takes them together with the
 * avatar pictures. The longer work is declared as Task coroutines, while plain methods cover the
 * buttons, the settings and the display of the two players.
 */
#pragma once
// The lobby (scene "Friends"): two players meet under a game code and the host starts the game.
#include <string>
#include <vector>

#include "ads/lobby_share.h"
#include "platform/scene.h"

namespace valcor {

// The pointers start as null, so a node left unassigned can be told from a real one.
struct LobbyObjects {
    Node *MainPanel = nullptr, *ClickMenuPanel = nullptr, *ErrorPopup = nullptr, *ErrorText = nullptr,
         *Player1 = nullptr, *Player2 = nullptr, *HeaderText = nullptr, *FooterText = nullptr, *GameCode = nullptr,
         *PlayButton = nullptr, *Background = nullptr, *Avatars = nullptr;
};

LobbyObjects build_lobby_scene(Scene& scene);

class Friends : public Controller {
public:
    Friends(Scene& scene, const LobbyObjects& objects, std::vector<PicturePtr> avatar_pictures);

    // These have no initialisers, unlike the ones in LobbyObjects, so the constructor must set
    // them before anything reads them.
    Node *MainPanel, *ClickMenuPanel, *ErrorPopup, *ErrorText, *Player1, *Player2, *HeaderText, *FooterText, *GameCode,
        *PlayButton, *Background, *Avatars;
    int my_id = 0;
    int opponent_id = -1;
    std::string player_name = "Player";
    int avatar_id = 0;
    int play_av = 0;
    std::string opponent_name;
    int opponent_avatar = 0;
    int opp_av = 0;
    bool sound_on = false, pickup_on = false, sevens_on = false;
    // Must stay above `sharing`: members are built in declaration order, and that initialiser is
    // given this string.
    std::string game_code;
    int game_id = -1;
    bool check_for_friends = false;
    bool paused = false;
    std::string device_code;
    float aspect = 0;
    int response_time = 0;
    bool not_responded = false;
    // The invitation's screenshot and share sheet; reads `game_code` when it shares.
    LobbyShare sharing{scene(), game_code};

    void start() override;
    void update() override;
    void fields(FieldWriter& out) const override;

    void load_settings();
    void check_game_code();
    int update_players(const std::string& xml);
    void display_players();
    void game_started();
    void show_error(const std::string& error);
    void size_objects();

    void Click_Play();
    void Click_Menu();
    void Click_Avatar(int id);
    void Main_Menu();
    void Click_Exit();
    void exit();
    void Click_How_to_Play();
    void Click_Settings();
    void share();

    Task new_game_code();
    Task join_game();
    Task Check_In();
    Task Timer();
    Task StartGame();

private:
    // `downloaded` is a reference, so a value written there outlives the call.
    void fill_slot(Node& slot, const std::string& name, int avatar, int& downloaded);
    std::vector<PicturePtr> avatar_pictures_;
    bool leaving_ = false;
};

}  // namespace valcor
