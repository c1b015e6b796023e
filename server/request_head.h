#pragma once
// The head of an HTTP/1.x request, read where it arrived: every text is a view into the received
// bytes, so a request costs no allocation. Only what the server acts on is kept; anything doubtful
// (a bare LF, a folded line, a second Content-Length, a length beside Transfer-Encoding) makes the
// head malformed, so no two readers of one request can disagree about where it ends.
#include <cstddef>
#include <string_view>

namespace valcor::server {

struct RequestHead {
    std::string_view method;
    std::string_view target;
    std::string_view content_type;
    std::string_view accept_encoding;
    std::string_view if_none_match;
    bool keep_alive = true;     // HTTP/1.1 unless "Connection: close"; HTTP/1.0 only with "keep-alive"
    bool chunked = false;       // a Transfer-Encoding was sent: the body's length is not known ahead
    size_t content_length = 0;  // 0 when none was sent
    size_t size = 0;            // bytes of the head, its blank line included
};

// The size of the head at the start of `bytes` (up to and with its blank line), or npos while it is
// still arriving. `searched` is how many bytes an earlier call already looked at, so a head that
// trickles in is scanned once, not again on every read.
size_t request_head_size(std::string_view bytes, size_t searched = 0);

// Reads a whole head, as request_head_size measured it; false when it is malformed.
bool read_request_head(std::string_view bytes, RequestHead& head);

}  // namespace valcor::server
