/*
 * Takes tagged fields and query parameters out of request text, and checks or cleans names and
 * codes. read_fields first tries a strict read in the given tag order, with backtracking, and
 * searches for each tag separately only when that fails. clean_name decodes its input one code
 * point at a time and copies the ones it keeps. Nothing is kept between calls; query_value returns
 * a view, so the query or the caller's string must outlive it.
 */
#include "server/request_text.h"

#include "online/common/common.h"

namespace valcor::server {

namespace {

// "<tag>" at `at`.
bool opens_at(std::string_view text, size_t at, std::string_view tag) {
    // The length is tested first, so the reads after it stay inside the text; the 2 stands for the
    // angle brackets.
    return at + tag.size() + 2 <= text.size() && text[at] == '<' && text.compare(at + 1, tag.size(), tag) == 0 &&
           text[at + 1 + tag.size()] == '>';
}

// The next "</tag>" from `from`, or npos.
size_t find_closing(std::string_view text, std::string_view tag, size_t from) {
    for (size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 1)) {
        if (at + tag.size() + 3 <= text.size() && text.compare(at + 2, tag.size(), tag) == 0 &&
            text[at + 2 + tag.size()] == '>')
            return at;
    }
    return std::string_view::npos;
}

// Matches the fields one after another, each starting exactly where the last one ended. read calls
// itself for the next field, and a false return lets the free-text field try a later closing tag.
struct OrderedReader {
    std::string_view text;
    std::span<const std::string_view> tags;
    std::string_view free_text;
    std::vector<std::optional<std::string>>& values;
    int budget = 64;  // bounds the backtracking on hostile texts

    bool read(size_t i, size_t position) {
        // Success needs the whole text used up, so anything after the last field fails the ordered
        // read.
        if (i == tags.size()) return position == text.size();
        // Counts attempts over the whole read, not the depth of the calls.
        if (--budget < 0) return false;
        const std::string_view tag = tags[i];
        if (!opens_at(text, position, tag)) return false;
        size_t begin = position + tag.size() + 2;
        const size_t close_size = tag.size() + 3;
        // The value ends at a closing tag that the next field's opening tag follows.
        for (size_t end = find_closing(text, tag, begin); end != std::string_view::npos;
             end = find_closing(text, tag, end + 1)) {
            // For a name sent as "a</player_name>b", the first closing tag is followed by "b" and
            // not by the next field, so it is passed over and stays part of the value.
            if (i + 1 < tags.size() && !opens_at(text, end + close_size, tags[i + 1])) continue;
            std::string_view value = text.substr(begin, end - begin);
            if (tag != free_text && value.find('<') != std::string_view::npos) return false;
            // May be overwritten when a later closing tag is tried.
            values[i] = std::string(value);
            if (read(i + 1, end + close_size)) return true;
            // Other fields cannot hold "<", so a later closing tag could not give them a valid
            // value either.
            if (tag != free_text) return false;
        }
        return false;
    }
};

}  // namespace

std::vector<std::optional<std::string>> read_fields(std::string_view text, std::span<const std::string_view> tags,
                                                    std::string_view free_text) {
    std::vector<std::optional<std::string>> values(tags.size());
    OrderedReader reader{text, tags, free_text, values};
    if (reader.read(0, 0)) return values;
    // The failed attempt may have left values behind; they are dropped before the tags are read
    // one by one.
    values.assign(tags.size(), std::nullopt);
    for (size_t i = 0; i < tags.size(); ++i) {
        std::string open = "<" + std::string(tags[i]) + ">";
        if (text.find(open) == std::string_view::npos) {
            values[i].reset();
            continue;
        }
        std::string close = "</" + std::string(tags[i]) + ">";
        size_t a = text.find(open), b = text.find(close);
        // A closing tag that is absent or stands before the opening one counts as no value, not as
        // an empty one.
        if (b == std::string_view::npos || a >= b) {
            values[i].reset();
            continue;
        }
        values[i] = Common::get_xml_data(text, tags[i]);
    }
    return values;
}

namespace {

// One code point of well-formed UTF-8 at `at`: its value and length, or length 0 for a malformed,
// overlong or surrogate sequence or a value past U+10FFFF.
struct CodePoint {
    char32_t value = 0;
    size_t length = 0;
};

CodePoint decode_utf8(std::string_view text, size_t at) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    // The lead byte's top bits give the length: 0xC3 shifted right by 5 is 6, so two bytes. A
    // stray continuation byte matches no pattern and gives 0.
    size_t length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return {};
    // Keeps the lead byte's payload bits. For C3 A9 the mask is 0x1F, leaving 3; then 3 * 64 +
    // 0x29 is 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return {};
        value = (value << 6) | (next & 0x3F);
    }
    // The smallest value that needs each length, indexed by it. C0 AF decodes to 0x2F, below 0x80,
    // and is refused as overlong.
    static constexpr char32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < shortest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    return {value, length};
}

// Characters a name never keeps: controls (C0, DEL, C1), the marks and overrides that turn the text
// around it, and the characters of the reply's own markup.
bool kept_in_name(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return false;
    return c != '<' && c != '>' && c != '|' && c != '&';
}

}  // namespace

std::string clean_name(std::string_view name) {
    std::string out;
    size_t characters = 0;
    bool visible = false;
    // The limit counts kept code points, not bytes, so twelve characters may take up to 48 bytes.
    // Dropped ones do not count towards it.
    for (size_t i = 0; i < name.size() && characters < 12;) {
        CodePoint point = decode_utf8(name, i);
        if (point.length == 0) {
            // Only one byte is skipped, so a valid character right after a broken sequence is
            // still found.
            ++i;
            continue;
        }
        if (kept_in_name(point.value)) {
            out.append(name.substr(i, point.length));
            ++characters;
            // A name of nothing but spaces leaves this false and becomes the default.
            visible = visible || point.value != ' ';
        }
        i += point.length;
    }
    return visible ? out : std::string(default_name);
}

bool plain_code(std::string_view text, size_t max_length) {
    if (text.empty() || text.size() > max_length) return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::optional<std::string_view> query_value(std::string_view query, std::string_view name, std::string& unescaped) {
    size_t start = 0;
    // "<=" lets an empty query pass once as an empty pair; the step past amp then ends the loop.
    while (start <= query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string_view::npos) amp = query.size();
        std::string_view pair = query.substr(start, amp - start);
        // The "=" must follow the name directly, so "id" does not match "id2=5". The first match
        // is the one returned.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
            std::string_view raw = pair.substr(name.size() + 1);
            if (raw.find('%') == std::string_view::npos) return raw;  // the client's own form
            unescaped.clear();
            unescaped.reserve(raw.size());
            for (size_t i = 0; i < raw.size(); ++i) {
                auto hex = [](char c) {
                    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                  : c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                                                            : -1;
                };
                // "%41" becomes 4 * 16 + 1 = 65, 'A'. An incomplete or non-hex escape such as "%4"
                // or "%zz" is copied as it stands.
                if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
                    unescaped.push_back(static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2])));
                    i += 2;
                } else {
                    unescaped.push_back(raw[i]);
                }
            }
            // This view lasts only until the caller changes or reuses the string, for instance for
            // another parameter.
            return std::string_view(unescaped);
        }
        start = amp + 1;
    }
    return std::nullopt;
}

}  // namespace valcor::server
