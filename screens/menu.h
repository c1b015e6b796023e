/*
 * Declares the controller behind the main menu and the function that builds its scene. The
 * controller keeps plain pointers to the scene's nodes beside a little state of its own and offers
 * public handlers, while the click sound, the lobby and the online resume steps stay private.
 */
#pragma once
// The main menu: where the app opens, and the way to every other screen.
#include <string>

#include "platform/scene.h"
#include "platform/task.h"

namespace valcor {

// A forward declaration is enough for the pointer held below; code that reads the holder's members
// needs its full header.
class AvatarHolder;

class Menu : public Controller {
public:
    explicit Menu(Scene& scene);

    // These node pointers start out null, so they have to be assigned before code follows them.
    Node* TopMenuBG = nullptr;
    Node* MidMenuBG = nullptr;
    Node* MidMenu2BG = nullptr;
    Node* line2 = nullptr;
    Node* line3 = nullptr;
    Node* BottomMenuBG = nullptr;
    Node* Logo = nullptr;
    Node* Valcor = nullptr;
    Node* TamberGames = nullptr;
    Node* HowtoPlay = nullptr;
    Node* newgame = nullptr;
    Node* resume = nullptr;
    Node* resume_online = nullptr;  // back to an online game the server may still hold
    Node* SoundOn = nullptr;
    Node* OnorOff = nullptr;
    Node* Button1 = nullptr;
    Node* Button2 = nullptr;
    Node* Button3 = nullptr;
    Node* MenuButton = nullptr;
    Node* Avatar = nullptr;
    Node* PlayerName = nullptr;
    Node* ErrorPopup = nullptr;
    Node* PlayerMode = nullptr;
    Node* EnterCode = nullptr;
    Node* PlayerModeBackground = nullptr;
    const AvatarHolder* avatar_holder = nullptr;  // for the driver's fields only

    int sound_on = 0;
    std::string player_name;
    float aspect = 0;

    void start() override;
    void update() override;
    void fields(FieldWriter& out) const override;

    void OnButton(const std::string& action);
    void Click_Join();
    void close_new_game();
    void Profile_Click();
    void toggle_sound();
    void close_error();

    void show_error();
    bool has_preferences() const;
    void set_defaults();
    bool resume_game() const;
    bool online_game() const;
    void size_objects();

private:
    void click_sound() const;
    void go_to_lobby();
    void resume_online_game();
    Task check_online_game();
    void show_sound_icon();
};

void build_menu_scene(Scene& scene);

}  // namespace valcor
