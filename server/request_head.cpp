/*
 * Finds where a request head ends and splits it into views. request_head_size looks for the blank
 * line while bytes arrive; read_request_head then parses exactly the bytes it measured, first the
 * request line, then one header line at a time. Names, values and the target are checked byte by
 * byte against a table of classes. The caller's buffer must neither move nor be freed while the
 * RequestHead is in use.
 */
#include "server/request_head.h"

#include <array>
#include <cstdint>

namespace valcor::server {

namespace {

// What each byte may be part of, looked up once per byte.
enum : std::uint8_t { in_token = 1, in_target = 2, in_value = 4 };

// Built at compile time, so a check costs one lookup per byte. The classes are bits because a byte
// can be in several: a letter is in all three, a space only in in_value.
constexpr std::array<std::uint8_t, 256> byte_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t bits = 0;
        const bool letter_or_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter_or_digit || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos)
            bits |= in_token;
        // Targets: anything visible (bytes past ASCII too), no spaces or controls.
        if (c > 0x20 && c != 0x7F) bits |= in_target;
        // Field values: visible characters, spaces, tabs and bytes past ASCII; no other controls.
        if ((c >= 0x20 && c != 0x7F) || c == '\t') bits |= in_value;
        classes[static_cast<size_t>(c)] = bits;
    }
    return classes;
}();

// True for an empty text, which is why token tests for that itself while a field value may be
// empty.
bool all_in(std::string_view text, std::uint8_t kind) {
    for (char c : text)
        if (!(byte_classes[static_cast<unsigned char>(c)] & kind)) return false;
    return true;
}

bool token(std::string_view text) { return !text.empty() && all_in(text, in_token); }

bool field_value(std::string_view text) { return all_in(text, in_value); }

// Compares header names without regard to case, for ASCII letters only and whatever the locale:
// 'C' is 0x43, and setting bit 0x20 gives 0x63, 'c'.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x | 0x20);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y | 0x20);
        if (x != y) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The Connection header's tokens that matter: "close" and "keep-alive".
void read_connection(std::string_view value, bool& close, bool& keep) {
    while (!value.empty()) {
        size_t comma = value.find(',');
        // Without a comma the position is npos, and substr then takes the whole remainder as the
        // last option.
        std::string_view option = trimmed(value.substr(0, comma));
        if (same_name(option, "close")) close = true;
        if (same_name(option, "keep-alive")) keep = true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
}

bool read_length(std::string_view value, size_t& length) {
    // Fifteen digits stay below 10^15, so the sum cannot overflow a 64-bit size_t. Signs and
    // spaces fail the digit test below.
    if (value.empty() || value.size() > 15) return false;  // far past any body taken
    length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    return true;
}

bool read_request_line(std::string_view line, RequestHead& head, bool& http_1_1) {
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6. A third space would end up in the version
    // and fail its exact comparison, and two spaces in a row leave the target empty.
    size_t first = line.find(' ');
    if (first == std::string_view::npos) return false;
    size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return false;
    head.method = line.substr(0, first);
    head.target = line.substr(first + 1, second - first - 1);
    std::string_view version = line.substr(second + 1);
    if (!token(head.method) || head.target.empty() || !all_in(head.target, in_target)) return false;
    if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || version[7] < '0' || version[7] > '9') return false;
    // Any minor version from 1 to 9 is treated as 1.1.
    http_1_1 = version[7] >= '1';
    return true;
}

}  // namespace

size_t request_head_size(std::string_view bytes, size_t searched) {
    // Steps back three bytes because the four-byte end mark may be split between reads: with 10
    // bytes searched, the scan starts at 7 and still finds a mark that began there.
    size_t from = searched > 3 ? searched - 3 : 0;
    size_t end = bytes.find("\r\n\r\n", from);
    return end == std::string_view::npos ? std::string_view::npos : end + 4;
}

bool read_request_head(std::string_view bytes, RequestHead& head) {
    // Clears what an earlier request left. After a false return the head may be partly filled and
    // should not be used.
    head = RequestHead{};
    head.size = bytes.size();
    if (bytes.size() < 4 || bytes.substr(bytes.size() - 4) != "\r\n\r\n") return false;
    // Dropping only the last CRLF leaves the one that ends the last line, so each search for a
    // line end below succeeds.
    std::string_view rest = bytes.substr(0, bytes.size() - 2);  // every line, each ending in CRLF
    size_t line_end = rest.find("\r\n");
    bool http_1_1 = false;
    if (!read_request_line(rest.substr(0, line_end), head, http_1_1)) return false;
    rest.remove_prefix(line_end + 2);
    bool close = false, keep = false, has_length = false, has_encoding = false;
    bool has_type = false, has_encodings = false, has_condition = false;
    while (!rest.empty()) {
        line_end = rest.find("\r\n");
        std::string_view line = rest.substr(0, line_end);
        rest.remove_prefix(line_end + 2);
        // A lone CR or LF inside a line, which would end it for some readers and not for others,
        // is refused by the checks of the name and the value.
        size_t colon = line.find(':');
        // This also refuses an empty line in the middle, so the head cannot run past its first
        // blank line.
        if (colon == std::string_view::npos) return false;
        std::string_view name = line.substr(0, colon);
        std::string_view value = trimmed(line.substr(colon + 1));
        // A name with a space in it is no token, which refuses both "Host : x" and a folded line
        // that begins with a space.
        if (!token(name) || !field_value(value)) return false;
        if (same_name(name, "content-length")) {
            // A second length is refused even when it equals the first.
            if (has_length || !read_length(value, head.content_length)) return false;
            has_length = true;
        } else if (same_name(name, "transfer-encoding")) {
            has_encoding = true;
        } else if (same_name(name, "connection")) {
            read_connection(value, close, keep);
        } else if (same_name(name, "content-type")) {
            // The first value counts and later ones are ignored. The flag is needed because that
            // first value may be empty.
            if (!has_type) head.content_type = value;
            has_type = true;
        } else if (same_name(name, "accept-encoding")) {
            if (!has_encodings) head.accept_encoding = value;
            has_encodings = true;
        } else if (same_name(name, "if-none-match")) {
            if (!has_condition) head.if_none_match = value;
            has_condition = true;
        }
    }
    if (has_length && has_encoding) return false;
    head.chunked = has_encoding;
    // "close" wins when both options are sent, in either version.
    head.keep_alive = http_1_1 ? !close : keep && !close;
    return true;
}

}  // namespace valcor::server
