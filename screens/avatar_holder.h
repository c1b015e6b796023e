#pragma once
// The picture cycler: shows the user's avatar by its index and steps through the built-in ring.
#include <string>
#include <vector>

#include "platform/user_pictures.h"
#include "platform/scene.h"
#include "platform/sprite_holder.h"

namespace valcor {

// Index 99 and above is a picture on the game server.
inline constexpr int first_server_avatar = 99;

class AvatarHolder : public Controller {
public:
    AvatarHolder(Scene& scene, Node& image, SpriteHolder sprites);

    std::vector<PicturePtr> Sprites;
    int current_index = 0;
    Node* Image;

    void start() override;
    void next_avatar();
    void previous_avatar();
    Task DownloadImage(std::string MediaUrl);
    // Shows a picture made elsewhere (a new photo); a download still under way no longer replaces it.
    void show_picture(PicturePtr picture);
    void fields(FieldWriter& out) const override;

private:
    void go_to(int index);
    void fetch(int index);
    int last() const { return static_cast<int>(Sprites.size()) - 1; }
    int generation_ = 0;
};

}  // namespace valcor
