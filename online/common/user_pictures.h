#pragma once
// Where the game server keeps the user pictures it was sent.
#include <string>

namespace valcor {

inline std::string server_avatar_url(const std::string& server_url, int index) {
    return server_url + "/Valcor/UserPics/" + std::to_string(index) + ".jpg";
}

}  // namespace valcor
