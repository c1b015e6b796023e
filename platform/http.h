#pragma once
// The platform's HTTP client. Requests are started at once and complete on a later frame; the
// backend is polled once per frame by the loop. A task awaits a request with `co_await fetch(...)`.
#include <memory>
#include <string>
#include <vector>

#include "platform/task.h"

namespace valcor {

struct HttpResponse {
    bool ok = false;     // false on a transport failure or an HTTP error status
    int status = 0;      // HTTP status, 0 when no reply arrived
    std::string body;    // reply text (or picture bytes for a download)
    std::string error;   // what went wrong, for the log
};

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;
    std::string value;         // the field's value, or the file's bytes
    std::string filename;      // non-empty for a file part
    std::string content_type;  // for a file part, e.g. "image/jpeg"
};

// A request in flight; `done` turns true on the frame its reply (or failure) is in.
struct HttpCall {
    bool done = false;
    HttpResponse response;
};
using HttpCallPtr = std::shared_ptr<HttpCall>;

// Awaits a call: `auto call = http.get(url); co_await until_done(*call);` (keep `call` alive in
// the task; the awaiter holds only a pointer).
inline auto until_done(const HttpCall& call) {
    const HttpCall* watched = &call;
    return until([watched] { return watched->done; });
}

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // The address is sent exactly as given: nothing in the query is escaped.
    virtual HttpCallPtr get(const std::string& url) = 0;
    virtual HttpCallPtr post_multipart(const std::string& url, const std::vector<FormPart>& parts) = 0;
    // Moves finished transfers to their calls; never blocks.
    virtual void poll() = 0;
    // True while any request is in flight (the window loop must not sleep then).
    virtual bool busy() const = 0;
};

}  // namespace valcor
