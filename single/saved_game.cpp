/*
 * Turns the table against the computer into one tagged text and reads it back. Writing puts the
 * opponent, the state and the nine zones down in the order of saved_zone_tags; reading first finds
 * the elements as views into the text and then parses ids and state out of them. The zone arrays
 * in write_saved_game_text and saved_table are matched to the tags by position alone, so a change
 * of that order has to be made in all three places.
 */
#include "single/saved_game.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace valcor {

namespace {
// The content between the first `open` and the first `close`; empty when either is missing or out
// of order.
std::string_view content_between(std::string_view data, std::string_view open, std::string_view close) {
    const auto a = data.find(open);
    const auto b = data.find(close);
    if (a == std::string_view::npos || b == std::string_view::npos) return {};
    // Both searches begin at the front of the data, so a closing tag at 0 can come before an
    // opening one at 4; without the check below, the subtraction would wrap round to a huge
    // length.
    const auto start = a + open.size();
    if (b < start) return {};
    return data.substr(start, b - start);
}

struct TagPair {
    std::string open, close;
};

// "<deck>" and "</deck>" for each zone, made once: the game is saved before every move of the user.
const std::array<TagPair, saved_zone_tags.size()>& zone_tag_pairs() {
    static const auto pairs = [] {
        std::array<TagPair, saved_zone_tags.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = {std::string("<") + saved_zone_tags[i] + ">", std::string("</") + saved_zone_tags[i] + ">"};
        return out;
    }();
    return pairs;
}

// Each zone's tags and its line end.
constexpr std::size_t zone_tags_length() {
    std::size_t length = 0;
    // The 6 is two angle brackets for each of the two tags, the slash and the newline: "deck"
    // takes 2 * 4 + 6 = 14.
    for (const char* tag : saved_zone_tags) length += 2 * std::char_traits<char>::length(tag) + 6;
    return length;
}

char* put(char* at, std::string_view text) { return std::copy(text.begin(), text.end(), at); }

// Card ids are below 52: one or two digits, written without the general conversion.
char* put_id(char* at, int id) {
    // An id outside two digits still comes out whole: 11 characters hold the longest 32-bit int
    // with its sign, and the comma makes the 12 per card that the caller reserves.
    if (id < 0 || id >= 100) return std::to_chars(at, at + 11, id).ptr;
    if (id >= 10) *at++ = static_cast<char>('0' + id / 10);
    *at++ = static_cast<char>('0' + id % 10);
    return at;
}
}  // namespace

std::string get_xml_data(const std::string& data, const std::string& tag) {
    return std::string(content_between(data, "<" + tag + ">", "</" + tag + ">"));
}

void write_saved_game_text(std::string& out, const TableZones& t, const std::string& opponent, int state) {
    const Zone* zones[] = {&t.Deck,       &t.Pile,       &t.PlayerFD,     &t.PlayerFU, &t.OpponentFD,
                           &t.OpponentFU, &t.Playerhand, &t.Opponenthand, &t.Cleared};
    out.clear();
    out.append("<opponent>").append(opponent).append("</opponent>\n<state>");
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, state).ptr).append("</state>\n");
    // The zones are written straight into room made for them: an id with its comma takes 12
    // characters at most.
    std::size_t cards = 0;
    for (const Zone* zone : zones) cards += zone->size();
    const std::size_t head = out.size();
    constexpr std::size_t tags_size = zone_tags_length();
    out.resize(head + tags_size + 12 * cards);
    // Taken after the resize, which may move the text's storage; for the same reason the start is
    // kept as the offset `head`.
    char* const begin = out.data() + head;
    char* at = begin;
    const auto& tags = zone_tag_pairs();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        at = put(at, tags[i].open);
        const Zone& zone = *zones[i];
        for (std::size_t k = 0; k < zone.size(); ++k) {
            // A zone without cards leaves its two tags side by side, which saved_table reads as no
            // ids.
            if (k) *at++ = ',';
            at = put_id(at, zone[k]->id);
        }
        at = put(at, tags[i].close);
        *at++ = '\n';
    }
    // Cuts off the room the estimate left over; a card such as 42 used 3 of its 12 characters.
    out.resize(head + static_cast<std::size_t>(at - begin));
}

std::string saved_game_text(const TableZones& t, const std::string& opponent, int state) {
    std::string text;
    write_saved_game_text(text, t, opponent, state);
    return text;
}

// No zone is written, so saved_state reads 0 from this text while saved_table gives nullopt, as no
// card is listed.
std::string new_game_text(const std::string& opponent) {
    return "<opponent>" + opponent + "</opponent>\n<state>0</state>\n";
}

namespace {
std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars stops at the first character that is no digit, so "12a" is refused by the end
    // check and an overflowing number by the error code.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<int> state_in(std::string_view content) {
    if (content.empty()) return 0;
    return parse_int(content);
}
}  // namespace

// The views point into the caller's text and hold only while it lives unchanged.
SavedElements saved_elements(std::string_view text) {
    constexpr std::size_t none = std::string_view::npos;
    std::array<std::string_view, saved_zone_tags.size() + 1> names;
    for (std::size_t i = 0; i < saved_zone_tags.size(); ++i) names[i] = saved_zone_tags[i];
    names.back() = "state";
    std::array<std::size_t, names.size()> opens, closes;
    opens.fill(none);
    closes.fill(none);
    // Every tag begins at a '<' and holds no other, and at most one of them fits at any '<': so the
    // first place each tag fits is where a search for that tag alone would stop.
    for (std::size_t at = text.find('<'); at != none; at = text.find('<', at + 1)) {
        const bool closing = at + 1 < text.size() && text[at + 1] == '/';
        // `closing` counts as 1 and steps over the slash.
        const std::size_t name_start = at + 1 + closing;
        const std::size_t end = text.find('>', name_start);
        if (end == none) break;  // no tag fits here or further on
        const std::string_view name = text.substr(name_start, end - name_start);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (name == names[i]) {
                std::size_t& place = closing ? closes[i] : opens[i];
                // Later repeats are ignored, which keeps the result equal to that of get_xml_data.
                if (place == none) place = at;
                break;
            }
    }
    const auto content = [&](std::size_t i) -> std::string_view {
        if (opens[i] == none || closes[i] == none) return {};
        // The 2 is the brackets of the opening tag: the content of "state" starts 5 + 2 = 7
        // characters after its '<'.
        const std::size_t start = opens[i] + names[i].size() + 2;
        if (closes[i] < start) return {};
        return text.substr(start, closes[i] - start);
    };
    SavedElements out;
    for (std::size_t i = 0; i < out.zones.size(); ++i) out.zones[i] = content(i);
    out.state = content(names.size() - 1);
    return out;
}

std::optional<int> saved_state(const std::string& text) { return state_in(saved_elements(text).state); }

std::optional<valcor::Table> saved_table(const std::string& text) {
    valcor::Table table;
    CardList* zones[] = {&table.Deck,        &table.Pile,        &table.facedown[0], &table.faceup[0], &table.facedown[1],
                         &table.faceup[1],   &table.hand[0],     &table.hand[1],     &table.Cleared};
    std::array<bool, card_count> listed{};
    const SavedElements elements = saved_elements(text);
    for (std::size_t z = 0; z < elements.zones.size(); ++z) {
        const std::string_view content = elements.zones[z];
        std::size_t start = 0;
        // For "3,17" the pieces start at 0 and 2, and the next start, 5, is past the size of 4 and
        // ends the loop.
        while (start <= content.size()) {
            auto comma = content.find(',', start);
            if (comma == std::string_view::npos) comma = content.size();
            const std::string_view piece = content.substr(start, comma - start);
            start = comma + 1;
            // Covers an empty zone as well as a doubled or trailing comma.
            if (piece.empty()) continue;
            const auto id = parse_int(piece);
            // The range is tested before the id is used as an index, and a card seen earlier in
            // any zone refuses the whole text.
            if (!id || *id < 0 || *id >= card_count || listed[*id]) return std::nullopt;
            listed[*id] = true;
            zones[z]->push_back(*id);
        }
    }
    for (bool seen : listed)
        if (!seen) return std::nullopt;
    table.state = static_cast<State>(state_in(elements.state).value_or(0));
    return table;
}

}  // namespace valcor
