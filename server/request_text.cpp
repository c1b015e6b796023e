#include "server/request_text.h"

#include "online/common/common.h"

namespace valcor::server {

std::vector<std::optional<std::string>> read_fields(std::string_view text, const std::vector<std::string>& tags) {
    std::vector<std::optional<std::string>> values(tags.size());
    size_t position = 0;
    bool in_order = true;
    for (size_t i = 0; i < tags.size() && in_order; ++i) {
        std::string open = "<" + tags[i] + ">";
        std::string close = "</" + tags[i] + ">";
        if (text.compare(position, open.size(), open) != 0) {
            in_order = false;
            break;
        }
        size_t begin = position + open.size();
        size_t end;
        if (i + 1 < tags.size()) {
            end = text.find(close + "<" + tags[i + 1] + ">", begin);
        } else {
            end = text.size() >= close.size() + begin ? text.size() - close.size() : std::string_view::npos;
            if (end != std::string_view::npos && text.substr(end) != close) end = std::string_view::npos;
        }
        if (end == std::string_view::npos) {
            in_order = false;
            break;
        }
        values[i] = std::string(text.substr(begin, end - begin));
        position = end + close.size();
    }
    if (in_order) return values;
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
