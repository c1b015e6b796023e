#pragma once
#include "platform/scene.h"

namespace valcor {

// The rules screen: shows the portrait or the landscape version of the rules.
class howtoplay : public Controller {
public:
    howtoplay(Scene& scene, Node& menu, Node& portrait, Node& landscape);

    Node* Menu;
    Node* PortraitView;
    Node* LandscapeView;
    float aspect = 0;

    void start() override;
    void update() override;
    void size_objects();
    void fields(FieldWriter& out) const override;
};

// Builds the scene's objects and controllers.
void build_howtoplay_scene(Scene& scene);

}  // namespace valcor
