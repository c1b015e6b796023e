#pragma once
// HttpClient on libcurl's multi interface: transfers advance only inside poll(), which never blocks.
// libcurl itself is loaded when the first transfer starts, and let go once nothing has been in
// flight for a while.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/http.h"

namespace valcor {

struct CurlLibrary;

struct CurlHttpOptions {
    std::string ca_file;  // empty: VALCOR_CA_FILE from the environment, else the system's store
    long timeout_seconds = 30;  // whole transfer; a stuck server must not hold a call forever
    long connect_timeout_seconds = 10;
    // With nothing in flight for this long, the connections are closed and libcurl let go. A game
    // asks for little between its rounds, while online play asks every few seconds.
    double idle_release_seconds = 30;
    const Clock* clock = nullptr;  // what idle time is measured on; nullptr: the steady clock
};

// The defaults, with idle time measured on `clock`.
inline CurlHttpOptions curl_options_on(const Clock& clock) {
    CurlHttpOptions options;
    options.clock = &clock;
    return options;
}

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(CurlHttpOptions options = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpCallPtr get(const std::string& url) override;
    HttpCallPtr post_multipart(const std::string& url, const std::vector<FormPart>& parts) override;
    void poll() override;
    bool busy() const override;

    // For tests and tools: polls, sleeping in curl's own wait, until the call is done or time runs out.
    bool wait(const HttpCallPtr& call, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The same for every call in flight: a test's frame then sees each reply in the frame after its request.
    bool wait_all(std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Plain http is allowed only to loopback; https anywhere. Exposed for tests.
    static bool address_allowed(const std::string& url, std::string* why);

private:
    struct Transfer;
    HttpCallPtr start(const std::string& url, const std::vector<FormPart>* parts);
    double now() const;
    void release_when_idle();

    CurlHttpOptions options_;
    // Both made by the first transfer, so that a client nobody calls never loads libcurl, and
    // both let go after idle_release_seconds with nothing in flight.
    std::shared_ptr<const CurlLibrary> curl_;
    void* multi_ = nullptr;
    double idle_since_ = -1;  // when the last transfer ended; -1 while one is in flight
    std::map<void*, std::unique_ptr<Transfer>> transfers_;
};

// Blocking GET for tests and tools.
HttpResponse http_get_blocking(const std::string& url, CurlHttpOptions options = {});

}  // namespace valcor
