#pragma once
// The opponent chooser: one button per persona, exactly one selected, then a new game against it.
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/sprite_holder.h"

namespace valcor {

class AvatarHolder;

class OpponentButton {
public:
    OpponentButton(Node& node, std::string name, PicturePtr default_image, PicturePtr selected_image);

    Node* Image;  // the button's own scene object
    bool selected = false;
    PicturePtr defaultImage;
    PicturePtr selectedImage;
    std::string opponent_name;

    void Select();
    void DeSelect();
    // Sizes the face, caption and mark for a square of the given side.
    void fit(float side);
};

class Opponents : public Controller {
public:
    Opponents(Scene& scene, SpriteHolder personas);

    Node* OpponentsPanel = nullptr;
    Node* Menu = nullptr;
    Node* HeaderText = nullptr;
    Node* Avatar = nullptr;
    Node* PlayerName = nullptr;
    std::vector<Node*> Characters;
    Node* BackButton = nullptr;
    Node* ContinueButton = nullptr;
    Node* MenuButton = nullptr;
    std::vector<Node*> selected_opponents;
    SpriteHolder AIAvatars;
    float aspect = 0;
    bool sound_on = false;
    bool button_clicked = false;
    std::string player_name;
    const AvatarHolder* avatar_holder = nullptr;  // for the driver's fields only

    void start() override;
    void update() override;
    void fields(FieldWriter& out) const override;

    void OnButton(Node* clickedCharacter);
    void unSelectfirst(Node* unselectCharacter);
    void Click_Profile();
    void Back();
    void Continue();
    void size_objects();

    OpponentButton* button_of(const Node* node) const;

private:
    void click_sound() const;
    std::vector<std::unique_ptr<OpponentButton>> buttons_;
};

void build_opponents_scene(Scene& scene);

}  // namespace valcor
