#pragma once
// The drop-down menu that every screen carries, opened by a button in the top corner.
#include <string>
#include <vector>

#include "platform/scene.h"

namespace valcor {

struct TopMenuEntry {
    std::string caption;
    std::string handler;
    std::string argument;
};

// Main menu, rules, settings, statistics, privacy and exit, bound to TopMenu's operations.
std::vector<TopMenuEntry> standard_top_menu_entries();

// Adds the corner button (named button_name, anchored to the top-left corner) and the hidden
// drop-down panel "Menu" under it; returns the panel.
Node& build_top_menu(Node& root, const std::vector<TopMenuEntry>& entries, const std::string& button_name = "MenuButton");

// Add it to the scene after the screen's own controller: the screen must see the drop-down still
// open in the frame the back key closes it, so that the key only closes it.
class TopMenu : public Controller {
public:
    TopMenu(Scene& scene, Node& menu);

    Node* Menu;

    void top_button_click();
    void hide_menu();
    void Change_Scene(const std::string& Scene);
    void Privacy_Click();
    void exit_game();
    void update() override;
};

}  // namespace valcor
