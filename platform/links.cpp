/*
 * Builds percent-encoded text and file addresses, and decides which links may be opened. Both
 * encoders share one byte-by-byte escaper. The link check first refuses unwanted bytes anywhere in
 * the address, then takes the scheme, cuts out the authority and, for plain http only, tests the
 * host against the loopback names.
 */
#include "platform/links.h"

#include <cctype>

namespace valcor {

namespace {

bool unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

std::string escaped(const std::string& text, bool keep_slashes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (unreserved(c) || (keep_slashes && c == '/')) {
            out += static_cast<char>(c);
        } else {
            // The high half of the byte comes first: a space, 0x20, becomes %20, and each byte of
            // a multi-byte UTF-8 character gets its own triplet.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Only text is lowered, so prefix must be given in lower case.
bool starts_with_nocase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool loopback_host(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.a.b.c, four decimal parts each below 256
    int parts = 0;
    std::size_t i = 0;
    while (i <= host.size()) {
        std::size_t end = host.find('.', i);
        if (end == std::string::npos) end = host.size();
        const std::string part = host.substr(i, end - i);
        // An empty part also catches a doubled or trailing dot, and the limit of three digits
        // keeps stoi within range below.
        if (part.empty() || part.size() > 3) return false;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        if (std::stoi(part) > 255 || (parts == 0 && part != "127")) return false;
        ++parts;
        i = end + 1;
    }
    return parts == 4;
}

}  // namespace

std::string percent_encode(const std::string& text) { return escaped(text, false); }

std::string file_url(const std::string& path) { return "file://" + escaped(path, true); }

bool link_allowed(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '\\') return false;
    std::string rest;
    bool https = false;
    if (starts_with_nocase(url, "https://")) {
        https = true;
        rest = url.substr(8);
    } else if (starts_with_nocase(url, "http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    // With no delimiter find_first_of gives npos and the whole rest is the authority.
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    if (https) return true;
    std::string host = authority;
    if (host.front() == '[') {
        // The brackets stay, as loopback_host compares against "[::1]"; with no closing bracket
        // npos + 1 wraps to 0, and the empty host is refused.
        host = host.substr(0, host.find(']') + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return loopback_host(host);
}

}  // namespace valcor
