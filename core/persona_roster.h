#pragma once
// The twelve computer opponents in their fixed order; the row is also the persona's picture.
#include <array>
#include <string>
#include <string_view>

namespace valcor {

struct Persona {
    std::string_view name;
    int picture;
    std::string_view stats_prefix;
};

inline constexpr std::array<Persona, 12> persona_roster{{
    {"Talbin", 0, "talbin"},     {"Ostrel", 1, "ostrel"},     {"Brannic", 2, "brannic"}, {"Mirelda", 3, "mirelda"},
    {"Fayella", 4, "fayella"},   {"Ellowyn", 5, "ellowyn"},   {"Corvella", 6, "corvella"}, {"Adanne", 7, "adanne"},
    {"Thaddor", 8, "thaddor"},   {"Ilvena", 9, "ilvena"},     {"Dravin", 10, "dravin"},   {"Kovrin", 11, "kovrin"},
}};

inline constexpr std::string_view default_persona = "Talbin";

// Names compare exactly; any name outside the roster shows the last picture.
inline int persona_picture(std::string_view name) {
    for (const auto& persona : persona_roster)
        if (persona.name == name) return persona.picture;
    return 11;
}

inline std::string persona_picture_path(int picture) { return "personas/persona_" + std::to_string(picture) + ".svg"; }

}  // namespace valcor
