#pragma once
#include <string>

namespace valcor::sdl {

// Makes the folder (and the folders above it) if missing, private to the user; false when it
// cannot be made or is not the user's own folder.
bool make_private_dir(const std::string& path);

}  // namespace valcor::sdl
