/*
 * Runs HTTP requests on one libcurl multi handle, without a thread of its own. A request passes
 * the address check, gets an easy handle and is filed in transfers_ under that handle; poll() then
 * advances all of them, copies each finished result into the HttpCall shared with the caller, and
 * frees the handles. Nothing moves unless poll() is called, directly or through the wait methods.
 * Once transfers_ has stayed empty long enough, poll() also gives up the multi handle and the
 * library, and the next request gets them again.
 */
#include "platform/net/curl_http_client.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/net/curl_library.h"

namespace valcor {

namespace {

// libcurl calls this once for each piece of a reply, so the pieces are appended; returning any
// other count than it was given would make it abort the transfer.
size_t append_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool loopback_host(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8 written as a dotted quad.
    int parts = 0;
    // -1 means that no digit of the current part has been read, which is how an empty part, as in
    // "127..0.1", is told from a zero.
    int value = -1;
    // Runs one step past the end, so that the last part is closed just as a dot would close it.
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (value < 0 || value > 255) return false;
            if (parts == 0 && value != 127) return false;
            ++parts;
            value = -1;
        } else if (std::isdigit(static_cast<unsigned char>(host[i]))) {
            // "127" builds up as 1, 12, 127; the check after each digit stops a long number before
            // it could overflow.
            value = (value < 0 ? 0 : value * 10) + (host[i] - '0');
            if (value > 255) return false;
        } else {
            return false;
        }
    }
    return parts == 4;
}

}  // namespace

// What one request needs until it ends. libcurl holds raw pointers to body and error, so a
// Transfer lives behind a unique_ptr and must outlast its easy handle.
struct CurlHttpClient::Transfer {
    HttpCallPtr call;
    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    std::string url;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
};

bool CurlHttpClient::address_allowed(const std::string& url, std::string* why) {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return fail("address has no scheme: " + url);
    std::string scheme = lower(url.substr(0, scheme_end));
    if (scheme == "https") return true;
    if (scheme != "http") return fail("unsupported scheme " + scheme);
    size_t host_start = scheme_end + 3;
    size_t host_end = url.find_first_of("/?#", host_start);
    std::string authority = url.substr(host_start, host_end == std::string::npos ? std::string::npos : host_end - host_start);
    if (authority.find('@') != std::string::npos) return fail("credentials in address are refused");
    std::string host;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return fail("bad IPv6 address");
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (!loopback_host(lower(host)))
        return fail("plain http is refused for " + host + ": use https (http only to loopback)");
    return true;
}

CurlHttpClient::CurlHttpClient(CurlHttpOptions options) : options_(std::move(options)) {
    // A file named in the options wins over the environment.
    if (options_.ca_file.empty()) {
        if (const char* env = std::getenv("VALCOR_CA_FILE")) options_.ca_file = env;
    }
}

CurlHttpClient::~CurlHttpClient() {
    // transfers_ is only filled once multi_ exists, and multi_ is only released while transfers_
    // is empty, so without it there is nothing to free.
    if (!multi_) return;
    // A transfer given up on may be resolving its host in a thread that goes on without it.
    if (!transfers_.empty()) keep_curl_library_loaded();
    // Each easy handle leaves the multi handle before it is cleaned up, and its form is freed
    // after it, since the transfer reads from the form. The calls dropped here keep done at false.
    for (auto& [easy, transfer] : transfers_) {
        curl_->multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
        curl_->easy_cleanup(transfer->easy);
        if (transfer->mime) curl_->mime_free(transfer->mime);
    }
    curl_->multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpCallPtr CurlHttpClient::get(const std::string& url) { return start(url, nullptr); }

HttpCallPtr CurlHttpClient::post_multipart(const std::string& url, const std::vector<FormPart>& parts) {
    return start(url, &parts);
}

// Always returns a call, never null: a request that cannot start comes back already done, with ok
// false and the reason in error. A null parts makes it a GET, otherwise the parts are posted as a
// form.
HttpCallPtr CurlHttpClient::start(const std::string& url, const std::vector<FormPart>* parts) {
    auto call = std::make_shared<HttpCall>();
    std::string why;
    if (!address_allowed(url, &why)) {
        // Completed at once: the caller sees it on its next check as any other failure.
        call->done = true;
        call->response.error = why;
        return call;
    }
    std::string problem;
    if (!curl_) curl_ = curl_library(&problem);
    if (curl_ && !multi_) multi_ = curl_->multi_init();
    // Cancels any idle countdown, so that it starts afresh after this transfer ends.
    idle_since_ = -1;
    if (!multi_) {
        call->done = true;
        // problem is empty when the library loaded but gave no multi handle.
        call->response.error = problem.empty() ? "libcurl could not start a transfer" : problem;
        return call;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->call = call;
    transfer->url = url;
    CURL* easy = curl_->easy_init();
    transfer->easy = easy;
    curl_->easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
    curl_->easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body);
    curl_->easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->body);
    curl_->easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    curl_->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_->easy_setopt(easy, CURLOPT_TIMEOUT, options_.timeout_seconds);
    curl_->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options_.connect_timeout_seconds);
    curl_->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to be issued for the host asked for, beyond being signed by a
    // known authority.
    curl_->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects could lead to plain http elsewhere, so none are followed.
    curl_->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_->easy_setopt(easy, CURLOPT_USERAGENT, "");
    if (!options_.ca_file.empty()) curl_->easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str());
    if (parts) {
        curl_mime* mime = curl_->mime_init(easy);
        transfer->mime = mime;
        for (const FormPart& part : *parts) {
            curl_mimepart* field = curl_->mime_addpart(mime);
            curl_->mime_name(field, part.name.c_str());
            // The size is passed along, so file bytes that contain zeros are sent whole.
            curl_->mime_data(field, part.value.data(), part.value.size());
            if (!part.filename.empty()) curl_->mime_filename(field, part.filename.c_str());
            if (!part.content_type.empty()) curl_->mime_type(field, part.content_type.c_str());
        }
        curl_->easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    }
    curl_->multi_add_handle(static_cast<CURLM*>(multi_), easy);
    // Filed under the easy handle because that is what libcurl's completion message carries back
    // to poll().
    transfers_.emplace(easy, std::move(transfer));
    return call;
}

void CurlHttpClient::poll() {
    if (!multi_) return;
    CURLM* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_->multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_->multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto found = transfers_.find(message->easy_handle);
        if (found == transfers_.end()) continue;
        Transfer& transfer = *found->second;
        HttpResponse& response = transfer.call->response;
        long status = 0;
        curl_->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        // Stays 0 when the transfer failed before any reply came.
        response.status = static_cast<int>(status);
        response.body = std::move(transfer.body);
        if (message->data.result != CURLE_OK) {
            // A timed-out name lookup goes on in a thread of libcurl's own.
            if (message->data.result == CURLE_OPERATION_TIMEDOUT) keep_curl_library_loaded();
            response.ok = false;
            // The transfer's own buffer has the more detailed text; the general text for the code
            // is used when libcurl left it empty.
            response.error = transfer.error[0] ? transfer.error : curl_->easy_strerror(message->data.result);
        } else if (status < 200 || status >= 300) {
            response.ok = false;
            // A redirect ends up here too, as none is followed: a 302 gives "HTTP status 302",
            // with the body still handed over.
            response.error = "HTTP status " + std::to_string(status);
        } else {
            response.ok = true;
        }
        // Set after the response is filled in, since a waiting task reads the response as soon as
        // done is true.
        transfer.call->done = true;
        // The message must not be read after this call, which is why its result was used above.
        curl_->multi_remove_handle(multi, transfer.easy);
        curl_->easy_cleanup(transfer.easy);
        if (transfer.mime) curl_->mime_free(transfer.mime);
        transfers_.erase(found);
    }
    release_when_idle();
}

double CurlHttpClient::now() const {
    if (options_.clock) return options_.clock->now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The first poll with nothing in flight only notes the time, and later ones compare against it.
// With the default of 30 seconds and an idle start at 100, the first poll at 130 or later
// releases.
void CurlHttpClient::release_when_idle() {
    if (!transfers_.empty()) return;
    if (idle_since_ < 0) {
        idle_since_ = now();
        return;
    }
    if (now() - idle_since_ < options_.idle_release_seconds) return;
    // The multi handle goes first, because cleaning it up needs the functions that curl_ keeps
    // loaded.
    curl_->multi_cleanup(static_cast<CURLM*>(multi_));
    multi_ = nullptr;
    curl_.reset();
    idle_since_ = -1;
}

bool CurlHttpClient::busy() const { return !transfers_.empty(); }

bool CurlHttpClient::wait(const HttpCallPtr& call, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    poll();
    // multi_ is tested on each round because a poll may have released it. multi_poll sleeps for up
    // to 10 ms, less if a transfer has activity, so the limit can be overrun slightly.
    while (multi_ && !call->done && std::chrono::steady_clock::now() < deadline) {
        curl_->multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, 10, nullptr);
        poll();
    }
    return call->done;
}

// Also returns true when nothing was in flight to begin with.
bool CurlHttpClient::wait_all(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    poll();
    while (multi_ && busy() && std::chrono::steady_clock::now() < deadline) {
        curl_->multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, 10, nullptr);
        poll();
    }
    return !busy();
}

HttpResponse http_get_blocking(const std::string& url, CurlHttpOptions options) {
    CurlHttpClient client(std::move(options));
    HttpCallPtr call = client.get(url);
    // On running out of time the client's destructor drops the transfer, so the caller gets a
    // response made here.
    if (!client.wait(call)) return HttpResponse{false, 0, {}, "timed out"};
    return call->response;
}

}  // namespace valcor
