/*
 * Declares the settings controller, whose fields mirror the stored settings and whose node
 * pointers are filled in by start().
 */
#pragma once
// The settings screen: sound, undo, voluntary pick-up, the sevens rule and the card speed.
#include "platform/scene.h"

namespace valcor {

class options : public Controller {
public:
    explicit options(Scene& scene);

    Node* Menu = nullptr;
    Node* SoundEffects = nullptr;
    Node* Undo = nullptr;
    Node* Pickup = nullptr;
    Node* Sevens = nullptr;
    Node* CardSpeed = nullptr;
    Node* OptionsPanel = nullptr;
    float aspect = 0;
    bool sound_on = false, undo_on = false, pickup_on = false, sevens_on = false;
    // Runs from 0 to 100 when it comes from the slider; a stored value outside that range is kept
    // as it is.
    int card_speed = 0;

    void start() override;
    void update() override;
    void fields(FieldWriter& out) const override;

    void load_options();
    void size_objects();
    void SwitchSound();
    void SwitchUndo();
    void SwitchPickup();
    void SwitchSevens();
    void CardSpeedChange();

private:
    // Copies the toggle's state into the field and stores it under key as 1 or 0.
    void store_switch(Node* toggle, bool& field, const char* key);
    void show_speed();
};

void build_options_scene(Scene& scene);

}  // namespace valcor
