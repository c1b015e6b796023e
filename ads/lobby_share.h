#pragma once
// The lobby's invitation: a screenshot of the lobby with its game code and the store link, handed
// to the share sheet. The lobby owns one and its `share` button calls into it.
#include <string>

#include "platform/task.h"

namespace valcor {

class Scene;

class LobbyShare {
public:
    static constexpr const char* file_name = "shared img.png";
    static constexpr const char* subject = "Play Valcor...";

    // `game_code` is the lobby's own field, read when the share is prepared.
    LobbyShare(Scene& scene, const std::string& game_code) : scene_(scene), game_code_(game_code) {}

    static std::string invitation(const std::string& game_code) { return "Enter Code to Join Game: " + game_code; }

    // Button handler: only starts the task.
    void share();
    Task TakeScreenshotAndShare();

    // The back key goes to an open share sheet first; returns whether it took the key.
    bool handle_back();

private:
    // The screen as a PNG in the temporary folder; its path, or "" when there is no frame to read.
    std::string write_screenshot();

    Scene& scene_;
    const std::string& game_code_;
};

}  // namespace valcor
