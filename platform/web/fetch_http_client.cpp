/*
 * Starts requests through the page's script and hands each answer to its caller at a frame
 * boundary. start() files the shared call under a fresh id, the script's answer comes to arrived()
 * under the same id, and poll() fills the call and forgets it. In between, the answer waits in
 * arrived_, so a call changes only inside poll().
 */
#include "platform/web/fetch_http_client.h"

#include "platform/web/page_bridge.h"

namespace valcor::web {

// A name "a" with the value "hi" and no filename or type gives "1:a2:hi0:0:"; the lengths let a
// field hold any byte, colons included.
std::string FetchHttpClient::form_fields(const std::vector<FormPart>& parts) {
    std::string out;
    for (const FormPart& part : parts)
        for (const std::string* field : {&part.name, &part.value, &part.filename, &part.content_type}) {
            out += std::to_string(field->size());
            out += ':';
            out += *field;
        }
    return out;
}

HttpCallPtr FetchHttpClient::get(const std::string& url) { return start(url, nullptr); }

HttpCallPtr FetchHttpClient::post_multipart(const std::string& url, const std::vector<FormPart>& parts) {
    return start(url, &parts);
}

HttpCallPtr FetchHttpClient::start(const std::string& url, const std::vector<FormPart>* parts) {
    auto call = std::make_shared<HttpCall>();
    const int id = next_id_++;
    // The page talks to the server it came from and nothing else.
    if (url.compare(0, origin_.size() + 1, origin_ + "/") != 0) {
        // Refused without a fetch, yet delivered by the next poll() like a failed request, so
        // callers have one path.
        arrived_[id] = HttpResponse{false, 0, {}, "not this page's server: " + url};
        in_flight_[id] = call;
        return call;
    }
    // Filed before the fetch starts, since arrived() drops an answer whose id is not in flight.
    in_flight_[id] = call;
    if (parts) {
        const std::string fields = form_fields(*parts);
        valcor_js_fetch(id, url.c_str(), fields.data(), static_cast<int>(fields.size()));
    } else {
        valcor_js_fetch(id, url.c_str(), nullptr, 0);
    }
    return call;
}

void FetchHttpClient::arrived(int id, int status, std::string body, std::string error) {
    if (!in_flight_.count(id)) return;
    HttpResponse response;
    response.status = status;
    response.ok = status >= 200 && status < 300;
    response.body = std::move(body);
    response.error = status == 0 ? std::move(error) : response.ok ? std::string() : "HTTP status " + std::to_string(status);
    arrived_[id] = std::move(response);
}

void FetchHttpClient::poll() {
    for (auto& [id, response] : arrived_) {
        auto it = in_flight_.find(id);
        if (it == in_flight_.end()) continue;
        it->second->response = std::move(response);
        it->second->done = true;
        in_flight_.erase(it);
    }
    arrived_.clear();
}

}  // namespace valcor::web
