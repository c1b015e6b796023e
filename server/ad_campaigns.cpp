/*
 * Serves ad campaigns kept as folders, one per ad unit, under "ads" in the data directory.
 * handle() takes the unit name from the query and passes it to interstitial(), which answers with
 * a link and a picture address, or to picture(), which sends the image bytes that address asks
 * for. unit_of() has to check the name first, since folder() joins it to the path as it is.
 * Nothing is cached: the files are read again for each request.
 */
#include "server/ad_campaigns.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

namespace valcor::server {

namespace {

namespace fs = std::filesystem;

Reply plain(int status, std::string body, std::string outcome) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.outcome = std::move(outcome);
    return reply;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The unit named in the query, percent-decoded; nullopt when missing or not a plain name.
std::optional<std::string> unit_of(std::string_view query) {
    // Walks the pairs between & signs and stops at the first unit=, so a repeated one is ignored.
    std::string_view value;
    bool found = false;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.substr(0, 5) == "unit=") {
            value = pair.substr(5);
            found = true;
            break;
        }
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    if (!found) return std::nullopt;
    std::string unit;
    // Decoding comes before the checks, so an encoded separator is refused like a plain one.
    // "a%2Db" becomes "a-b" (2 * 16 + 13 = 45); a broken escape such as "%4" keeps its percent
    // sign, which the character check then refuses.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 && hex_value(value[i + 2]) >= 0) {
            unit += static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2]));
            i += 2;
        } else {
            unit += value[i];
        }
    }
    // A folder name and nothing else: no separators, no dot names.
    if (unit.empty() || unit.size() > AdCampaigns::max_unit_chars || unit.front() == '.') return std::nullopt;
    for (unsigned char c : unit)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return std::nullopt;
    return unit;
}

std::optional<std::string> read_file(const fs::path& path, std::size_t limit) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    // The size is checked before the buffer is made, so a file over the limit is not loaded.
    const auto size = fs::file_size(path, error);
    if (error || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
}

// A numeric address needs digits and exactly three dots, starting with "127.", so shortened forms
// are refused; the IPv6 form is expected in its brackets.
bool loopback_host(std::string host) {
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "localhost" || host == "[::1]") return true;
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return dots == 3;
}

}  // namespace

AdCampaigns::AdCampaigns(std::string data_dir) : data_dir_(data_dir.empty() ? "." : std::move(data_dir)) {}

// Plain http is accepted only for this machine, https for other hosts too. For http with
// "localhost:8080/x" the authority is "localhost:8080" and the host "localhost", which passes.
bool AdCampaigns::link_acceptable(const std::string& link) {
    if (link.size() > 2000) return false;
    for (unsigned char c : link)
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == '\\') return false;
    const bool https = link.rfind("https://", 0) == 0;
    if (!https && link.rfind("http://", 0) != 0) return false;
    const std::string rest = link.substr(https ? 8 : 7);
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    if (https) return true;
    // Without a closing bracket find() gives npos, npos + 1 wraps to 0, and the empty host is
    // refused.
    const std::string host =
        authority.front() == '[' ? authority.substr(0, authority.find(']') + 1) : authority.substr(0, authority.find(':'));
    return loopback_host(host);
}

std::string AdCampaigns::folder(const std::string& unit) const { return (fs::path(data_dir_) / "ads" / unit).string(); }

Reply AdCampaigns::handle(std::string_view endpoint, std::string_view query) const {
    const std::optional<std::string> unit = unit_of(query);
    // An unknown endpoint gets 404 even when the unit is bad too.
    if (endpoint != "interstitial" && endpoint != "picture") return plain(404, "", "not found");
    if (!unit) return plain(400, "", "bad ad unit");
    return endpoint == "interstitial" ? interstitial(*unit) : picture(*unit);
}

// Having no ad to show is a 204, not an error: the text is missing or over 4096 bytes, the link is
// refused, or there is no picture. Only the first line of campaign.txt is used.
Reply AdCampaigns::interstitial(const std::string& unit) const {
    const std::optional<std::string> text = read_file(fs::path(folder(unit)) / "campaign.txt", 4096);
    if (!text) return plain(204, "", "no campaign");
    std::string link = text->substr(0, text->find_first_of("\r\n"));
    if (!link_acceptable(link)) return plain(204, "", "campaign link refused");
    const bool has_picture = fs::exists(fs::path(folder(unit)) / "picture.png") ||
                             fs::exists(fs::path(folder(unit)) / "picture.jpg");
    if (!has_picture) return plain(204, "", "campaign without a picture");
    // The unit needs no escaping here, because unit_of() lets through only letters, digits, '-',
    // '_' and '.'.
    return plain(200, "<link>" + link + "</link><picture>/Valcor/ads/picture?unit=" + unit + "</picture>", "ok");
}

Reply AdCampaigns::picture(const std::string& unit) const {
    // PNG goes first; if it is missing, too big or unreadable, the JPEG is tried.
    for (const auto& [name, type] : {std::pair{"picture.png", "image/png"}, std::pair{"picture.jpg", "image/jpeg"}}) {
        if (std::optional<std::string> bytes = read_file(fs::path(folder(unit)) / name, max_picture_bytes)) {
            Reply reply = plain(200, std::move(*bytes), "ok");
            reply.content_type = type;
            return reply;
        }
    }
    return plain(404, "", "no picture");
}

}  // namespace valcor::server
