#pragma once
// Addresses the app builds or is handed: escaping, and which links it agrees to open.
#include <string>

namespace valcor {

// Every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX.
std::string percent_encode(const std::string& text);
// A file:// address for an absolute path, each byte of it escaped but the slashes.
std::string file_url(const std::string& path);
// An https address, or plain http to this device (localhost, 127.x.x.x, [::1]); nothing with
// spaces, control characters or a user name in it.
bool link_allowed(const std::string& url);

}  // namespace valcor
