/*
 * Splits an uploaded form body into its parts in one forward pass. The boundary comes out of the
 * content type, then a loop walks from delimiter to delimiter, cutting each part into header lines
 * and data. One helper pulls quoted or bare values out of header text and serves both the boundary
 * and the part's names. A break in the expected layout refuses the whole body, so a caller gets
 * the complete list or nothing.
 */
#include "server/multipart.h"

#include <algorithm>
#include <cctype>

namespace valcor::server {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The value of `key=` in a header such as `form-data; name="x"; filename="y"`.
std::string parameter(std::string_view header, std::string_view key) {
    // Keys are matched in the lower-case copy, but values are cut from the original at the same
    // offsets, which keeps their case. `key` itself has to be given in lower case.
    std::string lowered = lower(header);
    std::string wanted = std::string(key) + "=";
    size_t at = 0;
    while ((at = lowered.find(wanted, at)) != std::string::npos) {
        // A match counts only at the start or after a separator: in `filename="a"; name="b"`, a
        // search for `name` skips the hit inside `filename`, because an `e` stands before it.
        bool boundary_ok = at == 0 || lowered[at - 1] == ';' || lowered[at - 1] == ' ' || lowered[at - 1] == '\t';
        if (!boundary_ok) {
            at += wanted.size();
            continue;
        }
        size_t start = at + wanted.size();
        if (start < header.size() && header[start] == '"') {
            size_t end = header.find('"', start + 1);
            if (end == std::string_view::npos) return {};
            return std::string(header.substr(start + 1, end - start - 1));
        }
        size_t end = header.find(';', start);
        std::string_view value = header.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        return std::string(value);
    }
    return {};
}

}  // namespace

std::optional<std::vector<MultipartPart>> parse_multipart(std::string_view content_type, std::string_view body) {
    if (lower(content_type).rfind("multipart/form-data", 0) != 0) return std::nullopt;
    std::string boundary = parameter(content_type, "boundary");
    if (boundary.empty() || boundary.size() > 200) return std::nullopt;
    std::string delimiter = "--" + boundary;
    size_t position = body.find(delimiter);
    if (position == std::string_view::npos) return std::nullopt;
    std::vector<MultipartPart> parts;
    for (;;) {
        position += delimiter.size();
        if (body.substr(position, 2) == "--") return parts;  // closing delimiter
        if (body.substr(position, 2) != "\r\n") return std::nullopt;
        position += 2;
        size_t headers_end = body.find("\r\n\r\n", position);
        if (headers_end == std::string_view::npos) return std::nullopt;
        MultipartPart part;
        std::string_view headers = body.substr(position, headers_end - position);
        size_t line_start = 0;
        while (line_start <= headers.size()) {
            size_t line_end = headers.find("\r\n", line_start);
            if (line_end == std::string_view::npos) line_end = headers.size();
            std::string_view line = headers.substr(line_start, line_end - line_start);
            size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                std::string name = lower(line.substr(0, colon));
                std::string_view value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
                if (name == "content-disposition") {
                    part.name = parameter(value, "name");
                    part.filename = parameter(value, "filename");
                } else if (name == "content-type") {
                    part.content_type = std::string(value);
                }
            }
            line_start = line_end + 2;
        }
        size_t data_start = headers_end + 4;
        // The line break before a delimiter belongs to the delimiter and stays out of the data.
        // Empty data is found too, with `next` equal to `data_start`.
        size_t next = body.find("\r\n" + delimiter, data_start);
        if (next == std::string_view::npos) return std::nullopt;
        part.data = std::string(body.substr(data_start, next - data_start));
        parts.push_back(std::move(part));
        // A seventeenth part refuses the whole body.
        if (parts.size() > 16) return std::nullopt;
        // Skips the line break only, as the loop expects `position` at the start of a delimiter.
        position = next + 2;
    }
}

}  // namespace valcor::server
