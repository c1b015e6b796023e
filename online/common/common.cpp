/*
 * Builds and reads the text the protocol exchanges: hex digests, Base64, comma-separated card
 * lists, tagged elements and whole request addresses. A request leaves through request_url, which
 * encodes it with base64encode and then has tamber_encode compute a check value over the encoded
 * form. Values are read back through get_xml_data, on which the integer readers rest.
 * read_card_list passes over pieces it cannot parse, while base64decode and read_card_list_strict
 * refuse the whole text at the first bad part. Only rand_string keeps anything between calls, a
 * generator for each thread.
 */
#include "online/common/common.h"

#include <algorithm>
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

// Feeding both pieces to one Md5 gives the digest of prefix and text joined, without building the
// joined string.
std::string Common::tamber_encode(std::string_view prefix, std::string_view text, int length) {
    static constexpr char hex[] = "0123456789abcdef";
    Md5 md5;
    md5.add(prefix);
    md5.add(text);
    const std::array<std::uint8_t, 16> digest = md5.finish();
    // A digest of 16 bytes has 32 hex digits, so longer requests are cut to 32 and a negative
    // length gives the empty text.
    const size_t wanted = static_cast<size_t>(std::clamp(length, 0, 32));
    std::string out(wanted, '0');
    // Even positions show the high half of a byte and odd ones the low half: i = 3 reads digest[1]
    // with shift 0. A length of 8 thus covers the first four bytes.
    for (size_t i = 0; i < wanted; ++i) out[i] = hex[(digest[i / 2] >> (i % 2 ? 0 : 4)) & 15];
    return out;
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

// Each byte's value in the alphabet, or -1.
constexpr std::array<std::int8_t, 256> base64_values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    // Stopping at 64 leaves out the literal's closing null, so a zero byte keeps the value -1 and
    // is refused when decoding.
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(base64_alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}();

// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
int base64_index(char c) { return base64_values[static_cast<unsigned char>(c)]; }

}  // namespace

std::string Common::base64encode(std::string_view text) {
    std::string out;
    // Every started group of three bytes becomes four characters, so 5 bytes reserve 4 * (7 / 3) =
    // 8.
    out.reserve(4 * ((text.size() + 2) / 3));
    const auto byte = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    size_t i = 0;
    for (; i + 3 <= text.size(); i += 3) {
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        // Takes the 24 bits six at a time from the top: "Man" is 0x4d616e, which splits into 19,
        // 22, 5, 46 and gives "TWFu".
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(base64_alphabet[(group >> shift) & 63]);
    }
    const size_t rest = text.size() - i;
    if (rest > 0) {
        // One or two bytes are left, and the missing ones count as zero bits. "M" becomes
        // 0x4d0000, whose first two sextets are 19 and 16, giving "TQ==".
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
    const size_t whole = (text.size() - padding) / 4;  // groups without padding
    // Each padding character stands for one byte less: 8 characters with one "=" decode to 2 * 3 -
    // 1 = 5 bytes.
    std::string out(text.size() / 4 * 3 - padding, '\0');
    char* to = out.data();
    const char* from = text.data();
    for (size_t group = 0; group < whole; ++group, from += 4, to += 3) {
        const int a = base64_index(from[0]), b = base64_index(from[1]), c = base64_index(from[2]), d = base64_index(from[3]);
        // A single -1 makes the combined value negative, so one test covers all four. It also
        // catches a "=" before the end, which has no value in the alphabet.
        if ((a | b | c | d) < 0) return std::nullopt;
        const std::uint32_t bits = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d);
        to[0] = static_cast<char>(bits >> 16);
        to[1] = static_cast<char>(bits >> 8);
        to[2] = static_cast<char>(bits);
    }
    // Empty text also returns here, as an empty string rather than nullopt, before the code below
    // reads from a last group that does not exist.
    if (padding == 0) return out;
    // The last group: two or three characters, then the padding; the bits they leave unused are zero.
    const int a = base64_index(from[0]), b = base64_index(from[1]);
    const int c = padding == 1 ? base64_index(from[2]) : 0;
    if ((a | b | c) < 0) return std::nullopt;
    const std::uint32_t bits = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6;
    // Without this check several texts would decode to the same bytes. "TQ==" gives 0x4d0000 and
    // passes, but "TR==" gives 0x4d1000 and is refused, though both start with the byte 0x4d.
    if (padding == 2 && (bits & 0xffff) != 0) return std::nullopt;
    if (padding == 1 && (bits & 0xff) != 0) return std::nullopt;
    to[0] = static_cast<char>(bits >> 16);
    if (padding == 1) to[1] = static_cast<char>(bits >> 8);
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

// Calls piece for each non-empty stretch between commas until it returns false. "5,,7" yields "5"
// and "7", and empty text yields nothing.
template <typename Piece>
void for_each_piece(std::string_view text, Piece piece) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        if (comma > start && !piece(text.substr(start, comma - start))) return;
        // After the last piece comma equals the text's size, so start passes the size and the loop
        // ends.
        start = comma + 1;
    }
}

// Accepts digits alone, with no sign or space. The limit of nine digits keeps value at 999999999
// or less, so the multiplication cannot overflow an int.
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
        // The order of the tests matters: seen is indexed only once the id is known to be 0..51.
        // parse_decimal cannot return a negative number, so no lower bound is needed.
        if (!id || *id > 51 || seen[static_cast<size_t>(*id)]) {
            ok = false;
            return false;
        }
        seen[static_cast<size_t>(*id)] = true;
        ids.push_back(*id);
        return true;
    });
    // Empty text never clears ok, so it gives an empty list and not nullopt.
    if (!ok) return std::nullopt;
    return ids;
}

std::string Common::get_xml_data(std::string_view data, std::string_view tag) {
    std::string open = "<" + std::string(tag) + ">";
    std::string close = "</" + std::string(tag) + ">";
    // Both searches start at the beginning of data, so a closing tag that comes before the opening
    // one makes the result empty even if another follows.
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
    // from_chars takes a minus sign but not a plus, so a leading plus is removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // The number must fill the whole text and fit an int: "12a" stops early and 2147483648 is out
    // of range, and both give nullopt.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Common::IntTag Common::read_xml_int(std::string_view data, std::string_view tag) {
    IntTag result;
    std::string value = get_xml_data(data, tag);
    // A missing tag and an empty one look the same here. A value of blanks alone counts as present
    // but has no number.
    result.present = !value.empty();
    if (result.present) result.value = parse_int(value);
    return result;
}

// A result of -1 can also be a literal -1 in the text; callers that must tell them apart use
// read_xml_int.
int Common::get_xml_int(std::string_view data, std::string_view tag) {
    IntTag tag_value = read_xml_int(data, tag);
    return tag_value.value.value_or(-1);
}

std::string Common::rand_string(int len) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Seeded once for each thread, so later calls continue the same sequence and threads need no
    // lock.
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
    std::string out;
    append_element(out, tag, value);
    return out;
}

void Common::append_element(std::string& out, std::string_view tag, std::string_view value) {
    out.append("<").append(tag).append(">").append(value).append("</").append(tag).append(">");
}

void Common::append_element(std::string& out, std::string_view tag, int value) {
    // The longest int, -2147483648, takes 11 characters. to_chars writes no closing null, so the
    // length comes from end.
    char digits[12];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    append_element(out, tag, std::string_view(digits, static_cast<size_t>(end - digits)));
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
    // The check value is taken over the Base64 body, not the plain request, so a receiver has to
    // check p as it was sent, before decoding it.
    url.append("&k=").append(tamber_encode(prefix, body, 8));
    return url;
}

}  // namespace valcor
