#pragma once
// The user's photo on its way to the game server.
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/pictures.h"

namespace valcor {

inline constexpr int upload_side = 300;
inline constexpr int upload_jpeg_quality = 75;

// The picture drawn to fill a new 300 x 300 RGBA picture (stretched when not square).
PicturePtr TexToTex2(PictureCodec& codec, const Picture& tex);

// The upload form: the installation's id and the photo as "avatar.jpg".
std::vector<FormPart> avatar_upload_form(const std::string& device_id, std::string jpeg);
std::string avatar_upload_url(const std::string& server_url);

}  // namespace valcor
