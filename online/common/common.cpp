#include "online/common/common.h"

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <random>

#include "build_settings.h"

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
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(strToEncrypt.data(), strToEncrypt.size(), digest, &size, EVP_md5(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

std::string Common::base64encode(std::string_view text) {
    std::string out(4 * ((text.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

std::optional<std::string> Common::base64decode(std::string_view text) {
    // EVP_DecodeBlock skips white space and ignores bad padding, so the form is checked here first.
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '/';
        if (c == '=') {
            if (i + 2 < text.size()) return std::nullopt;
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    if (text.empty()) return std::string();
    std::string out(text.size() / 4 * 3, '\0');
    int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    out.resize(static_cast<size_t>(written) - padding);
    // Reject non-canonical encodings: the unused bits of the last character must be zero.
    if (base64encode(out) != text) return std::nullopt;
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
