#include "online/common/common.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <random>

#include "build_settings.h"
#include "online/common/md5.h"

namespace valcor {

std::string Common::tamber_encode(std::string_view text, int length) {
    return tamber_encode(build::check_prefix, text, length);
}

std::string Common::tamber_encode(std::string_view prefix, std::string_view text, int length) {
    std::string joined;
    joined.reserve(prefix.size() + text.size());
    joined.append(prefix).append(text);
    std::string digest = Md5Sum(joined);
    if (length < 0) length = 0;
    return digest.substr(0, static_cast<size_t>(length));
}

std::string Common::Md5Sum(std::string_view strToEncrypt) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint8_t byte : md5_digest(strToEncrypt)) {
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    }
    return out;
}

namespace {

constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_index(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Common::base64encode(std::string_view text) {
    std::string out;
    out.reserve(4 * ((text.size() + 2) / 3));
    const auto byte = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    size_t i = 0;
    for (; i + 3 <= text.size(); i += 3) {
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(base64_alphabet[(group >> shift) & 63]);
    }
    const size_t rest = text.size() - i;
    if (rest > 0) {
        const std::uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        out.push_back(base64_alphabet[(group >> 18) & 63]);
        out.push_back(base64_alphabet[(group >> 12) & 63]);
        out.push_back(rest == 2 ? base64_alphabet[(group >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> Common::base64decode(std::string_view text) {
    // Only the canonical form is accepted: whole groups, padding at the very end, no white space.
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        const int value = base64_index(text[i]);
        if (value < 0) return std::nullopt;
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            out.push_back(static_cast<char>(group >> 16));
            out.push_back(static_cast<char>(group >> 8));
            out.push_back(static_cast<char>(group));
            group = 0;
        }
    }
    if (padding == 2) {
        if (group & 0xf) return std::nullopt;  // unused bits must be zero
        out.push_back(static_cast<char>(group >> 4));
    } else if (padding == 1) {
        if (group & 0x3) return std::nullopt;
        out.push_back(static_cast<char>(group >> 10));
        out.push_back(static_cast<char>(group >> 2));
    }
    return out;
}

std::string Common::Card_List_CSV(const std::vector<int>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) out.push_back(',');
        out += std::to_string(ids[i]);
    }
    return out;
}

namespace {

template <typename Piece>
void for_each_piece(std::string_view text, Piece piece) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        if (comma > start && !piece(text.substr(start, comma - start))) return;
        start = comma + 1;
    }
}

std::optional<int> parse_decimal(std::string_view piece) {
    if (piece.empty() || piece.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::vector<int> Common::read_card_list(std::string_view text) {
    std::vector<int> ids;
    for_each_piece(text, [&](std::string_view piece) {
        if (auto id = parse_int(piece)) ids.push_back(*id);
        return true;
    });
    return ids;
}

std::optional<std::vector<int>> Common::read_card_list_strict(std::string_view text) {
    std::vector<int> ids;
    std::array<bool, 52> seen{};
    bool ok = true;
    for_each_piece(text, [&](std::string_view piece) {
        auto id = parse_decimal(piece);
        if (!id || *id > 51 || seen[static_cast<size_t>(*id)]) {
            ok = false;
            return false;
        }
        seen[static_cast<size_t>(*id)] = true;
        ids.push_back(*id);
        return true;
    });
    if (!ok) return std::nullopt;
    return ids;
}

std::string Common::get_xml_data(std::string_view data, std::string_view tag) {
    std::string open = "<" + std::string(tag) + ">";
    std::string close = "</" + std::string(tag) + ">";
    size_t a = data.find(open);
    size_t b = data.find(close);
    if (a == std::string_view::npos || b == std::string_view::npos || a >= b) return std::string();
    size_t begin = a + open.size();
    if (begin > b) return std::string();
    return std::string(data.substr(begin, b - begin));
}

std::optional<int> Common::parse_int(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Common::IntTag Common::read_xml_int(std::string_view data, std::string_view tag) {
    IntTag result;
    std::string value = get_xml_data(data, tag);
    result.present = !value.empty();
    if (result.present) result.value = parse_int(value);
    return result;
}

int Common::get_xml_int(std::string_view data, std::string_view tag) {
    IntTag tag_value = read_xml_int(data, tag);
    return tag_value.value.value_or(-1);
}

std::string Common::rand_string(int len) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 35);
    std::string out;
    for (int i = 0; i < len; ++i) out.push_back(alphabet[pick(engine)]);
    return out;
}

std::string Common::element(std::string_view tag, std::string_view value) {
    std::string out;
    out.reserve(tag.size() * 2 + value.size() + 5);
    out.append("<").append(tag).append(">").append(value).append("</").append(tag).append(">");
    return out;
}

std::string Common::element(std::string_view tag, int value) {
    return element(tag, std::to_string(value));
}

std::string Common::request_url(std::string_view base, std::string_view endpoint,
                                std::string_view request_text) {
    return request_url(base, endpoint, request_text, build::check_prefix);
}

std::string Common::request_url(std::string_view base, std::string_view endpoint,
                                std::string_view request_text, std::string_view prefix) {
    std::string body = base64encode(request_text);
    std::string url(base);
    url.append("/Valcor/").append(endpoint).append("?p=").append(body);
    url.append("&k=").append(tamber_encode(prefix, body, 8));
    return url;
}

}  // namespace valcor
