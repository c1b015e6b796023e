#include "single/saved_game.h"

#include <charconv>

namespace valcor {

std::string get_xml_data(const std::string& data, const std::string& tag) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const auto a = data.find(open);
    const auto b = data.find(close);
    if (a == std::string::npos || b == std::string::npos) return {};
    const auto start = a + open.size();
    if (b < start) return {};
    return data.substr(start, b - start);
}

namespace {
// Appended in place: the game is saved before every move of the user.
void append_ids(std::string& out, const Zone& zone) {
    char digits[4];
    for (std::size_t i = 0; i < zone.size(); ++i) {
        if (i) out += ',';
        const auto end = std::to_chars(digits, digits + sizeof digits, zone[i]->id).ptr;
        out.append(digits, end);
    }
}
}  // namespace

std::string saved_game_text(const TableZones& t, const std::string& opponent, int state) {
    const Zone* zones[] = {&t.Deck,       &t.Pile,       &t.PlayerFD,     &t.PlayerFU, &t.OpponentFD,
                           &t.OpponentFU, &t.Playerhand, &t.Opponenthand, &t.Cleared};
    std::string text;
    // 52 ids of at most two digits with their commas, the tags and the opponent's name.
    text.reserve(512 + opponent.size());
    text.append("<opponent>").append(opponent).append("</opponent>\n<state>").append(std::to_string(state)).append("</state>\n");
    for (std::size_t i = 0; i < saved_zone_tags.size(); ++i) {
        const char* tag = saved_zone_tags[i];
        text.append("<").append(tag).append(">");
        append_ids(text, *zones[i]);
        text.append("</").append(tag).append(">\n");
    }
    return text;
}

std::string new_game_text(const std::string& opponent) {
    return "<opponent>" + opponent + "</opponent>\n<state>0</state>\n";
}

namespace {
std::optional<int> parse_int(const std::string& text) {
    int value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}
}  // namespace

std::optional<int> saved_state(const std::string& text) {
    const std::string content = get_xml_data(text, "state");
    if (content.empty()) return 0;
    return parse_int(content);
}

std::optional<valcor::Table> saved_table(const std::string& text) {
    valcor::Table table;
    CardList* zones[] = {&table.Deck,        &table.Pile,        &table.facedown[0], &table.faceup[0], &table.facedown[1],
                         &table.faceup[1],   &table.hand[0],     &table.hand[1],     &table.Cleared};
    std::array<bool, card_count> listed{};
    for (std::size_t z = 0; z < saved_zone_tags.size(); ++z) {
        const std::string content = get_xml_data(text, saved_zone_tags[z]);
        std::size_t start = 0;
        while (start <= content.size()) {
            auto comma = content.find(',', start);
            if (comma == std::string::npos) comma = content.size();
            const std::string piece = content.substr(start, comma - start);
            start = comma + 1;
            if (piece.empty()) continue;
            const auto id = parse_int(piece);
            if (!id || *id < 0 || *id >= card_count || listed[*id]) return std::nullopt;
            listed[*id] = true;
            zones[z]->push_back(*id);
        }
    }
    for (bool seen : listed)
        if (!seen) return std::nullopt;
    table.state = static_cast<State>(saved_state(text).value_or(0));
    return table;
}

}  // namespace valcor
