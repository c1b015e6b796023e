#include "server/request_text.h"

#include "online/common/common.h"

namespace valcor::server {

namespace {

struct OrderedReader {
    std::string_view text;
    const std::vector<std::string>& tags;
    std::string_view free_text;
    std::vector<std::optional<std::string>>& values;
    int budget = 64;  // bounds the backtracking on hostile texts

    bool read(size_t i, size_t position) {
        if (i == tags.size()) return position == text.size();
        if (--budget < 0) return false;
        std::string open = "<" + tags[i] + ">";
        std::string close = "</" + tags[i] + ">";
        if (text.compare(position, open.size(), open) != 0) return false;
        size_t begin = position + open.size();
        std::string terminator = i + 1 < tags.size() ? close + "<" + tags[i + 1] + ">" : close;
        for (size_t end = text.find(terminator, begin); end != std::string_view::npos;
             end = text.find(terminator, end + 1)) {
            std::string_view value = text.substr(begin, end - begin);
            if (tags[i] != free_text && value.find('<') != std::string_view::npos) return false;
            values[i] = std::string(value);
            if (read(i + 1, end + close.size())) return true;
            if (tags[i] != free_text) return false;
        }
        return false;
    }
};

}  // namespace

std::vector<std::optional<std::string>> read_fields(std::string_view text, const std::vector<std::string>& tags,
                                                    std::string_view free_text) {
    std::vector<std::optional<std::string>> values(tags.size());
    OrderedReader reader{text, tags, free_text, values};
    if (reader.read(0, 0)) return values;
    values.assign(tags.size(), std::nullopt);
    for (size_t i = 0; i < tags.size(); ++i) {
        std::string open = "<" + tags[i] + ">";
        if (text.find(open) == std::string_view::npos) {
            values[i].reset();
            continue;
        }
        std::string close = "</" + tags[i] + ">";
        size_t a = text.find(open), b = text.find(close);
        if (b == std::string_view::npos || a >= b) {
            values[i].reset();
            continue;
        }
        values[i] = Common::get_xml_data(text, tags[i]);
    }
    return values;
}

std::string clean_name(std::string_view name) {
    std::string out;
    size_t characters = 0;
    size_t i = 0;
    while (i < name.size() && characters < 12) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= name.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            ++i;
            continue;
        }
        if (length == 1 && (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '|' || c == '&')) {
            ++i;
            continue;
        }
        out.append(name.substr(i, length));
        ++characters;
        i += length;
    }
    return out;
}

bool plain_code(std::string_view text, size_t max_length) {
    if (text.empty() || text.size() > max_length) return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name) {
    size_t start = 0;
    while (start <= query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string_view::npos) amp = query.size();
        std::string_view pair = query.substr(start, amp - start);
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
            std::string_view raw = pair.substr(name.size() + 1);
            std::string value;
            for (size_t i = 0; i < raw.size(); ++i) {
                auto hex = [](char c) {
                    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                  : c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                                                            : -1;
                };
                if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
                    value.push_back(static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2])));
                    i += 2;
                } else {
                    value.push_back(raw[i]);
                }
            }
            return value;
        }
        start = amp + 1;
    }
    return std::nullopt;
}

}  // namespace valcor::server
