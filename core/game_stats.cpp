/*
 * Keeps win and loss counts as decimal text between tags and works out a win percentage, with both
 * jobs reading numbers through one strict parser, so an unreadable count becomes a fresh 1 or a
 * zero.
 */
#include "core/game_stats.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace valcor {

std::optional<std::int64_t> parse_count(std::string_view text) {
    // Fifteen digits keep wins x 100 well inside 64 bits.
    if (text.empty() || text.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string add_to_counter(std::string text, std::string_view opponent, std::string_view suffix) {
    std::string prefix(opponent);
    // The unsigned char parameter matters: tolower is undefined for negative char values.
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string open = "<" + prefix + std::string(suffix) + ">";
    const std::string close = "</" + prefix + std::string(suffix) + ">";
    const auto a = text.find(open);
    const auto b = text.find(close);
    const auto start = a == std::string::npos ? a : a + open.size();
    // With a tag absent, or the first closing tag ahead of the opening one, a new element goes at
    // the end and the existing text stays.
    if (a == std::string::npos || b == std::string::npos || b < start) {
        text += open + "1" + close + "\n";
        return text;
    }
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    const auto old = parse_count(std::string_view(text).substr(start, b - start));
    // The parser's digit limit keeps the addition from overflowing; a stored 3000000000 comes down
    // to 2147483647.
    const std::int64_t next = old ? std::min(*old + 1, limit) : 1;
    text.replace(start, b - start, std::to_string(next));
    return text;
}

std::int64_t percent_value(std::string_view wins, std::string_view losses) {
    const std::int64_t w = parse_count(wins).value_or(0);
    const std::int64_t total = w + parse_count(losses).value_or(0);
    if (total < 1) return 0;
    // 2 wins and 1 loss give 200 / 3 = 66.
    return w * 100 / total;
}

}  // namespace valcor
