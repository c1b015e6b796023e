#pragma once
// Reading request texts and cleaning what players send.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace valcor::server {

// The values of the given tags. Elements are read in the order the client writes them, so a value that
// itself holds tag-like text (a player name is sent unescaped) cannot shift the fields after it; a text
// in another order falls back to reading each tag's first occurrence.
// Only the field named `free_text` (the player name) may hold "<"; that decides where it ends.
std::vector<std::optional<std::string>> read_fields(std::string_view text, std::span<const std::string_view> tags,
                                                    std::string_view free_text = "player_name");

// What a player is called who sent no usable name.
inline constexpr std::string_view default_name = "Player";

// A player name as stored and sent back: valid UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF), no "<", ">", "|", "&", no control characters (C0, DEL, C1) and no bidirectional marks or
// overrides, at most 12 characters; a name with nothing visible left is the default.
std::string clean_name(std::string_view name);

// Letters and digits only, 1 to max_length of them.
bool plain_code(std::string_view text, size_t max_length);

// The value of the query parameter `name`, unescaping %XX but leaving "+" as it is: a view into the
// query when it holds no escape (the client's own form), else into `unescaped`.
std::optional<std::string_view> query_value(std::string_view query, std::string_view name, std::string& unescaped);

}  // namespace valcor::server
