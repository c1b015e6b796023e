/*
 * Declares the profile controller, which ties the name field, the avatar cycler, the image picker
 * and the photo upload together.
 */
#pragma once
// The player profile: the name and the avatar, a built-in picture or an uploaded photo.
#include <string>

#include "platform/scene.h"

namespace valcor {

class AvatarHolder;

// Counted in characters, not bytes.
inline constexpr int max_name_length = 12;

class Profile : public Controller {
public:
    explicit Profile(Scene& scene);
    ~Profile() override;

    Node* AvatarImage = nullptr;
    AvatarHolder* avatar_holder = nullptr;  // the cycler on AvatarImage
    Node* PlayerName = nullptr;
    Node* ErrorPanel = nullptr;
    Node* ErrorText = nullptr;
    Node* MainPanel = nullptr;
    Node* Menu = nullptr;  // the drop-down of this screen

    // The server's number for a photo uploaded during this visit; 0 until an upload succeeds.
    int avatar_id = 0;
    std::string player_name;
    float aspect = 0;
    bool sound_on = false;
    std::string Device_ID;

    void start() override;
    void update() override;
    void fields(FieldWriter& out) const override;

    void size_screen();
    void validate_name();
    void Click_OK();
    void Click_Exit();
    void show_error(const std::string& msg);
    void dismiss_error();
    void browse_and_crop();
    // Takes the picture by value so that the coroutine holds its own share of it while it runs.
    Task UploadAvatar(PicturePtr tex);

    void OnImageLoad(const std::string& imgPath, PicturePtr tex, int imgOrientation);
    void OnImageSelect(const std::string& imgPath, int imgOrientation);
    void OnError(const std::string& errorMsg);
    void OnCancel();

private:
    void click_sound() const;
    int picker_token_ = 0;
    // Raised for each upload; a waiting upload whose number is no longer the latest drops its
    // reply.
    int upload_generation_ = 0;
};

void build_profile_scene(Scene& scene);

}  // namespace valcor
