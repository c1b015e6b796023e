#pragma once
#include <optional>
#include <string>

namespace valcor::server {

// Decodes an uploaded JPEG and encodes it again at 300 x 300, so that what is stored and served is
// only pixels we made (no metadata, no trailing data). nullopt with the reason when it does not decode.
std::optional<std::string> reencode_avatar(const std::string& jpeg, std::string* why);

constexpr int avatar_size = 300;

}  // namespace valcor::server
