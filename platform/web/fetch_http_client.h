#pragma once
// HttpClient on the browser's fetch, to the page's own origin only. A request starts at once; its
// answer arrives between frames and reaches its call at the next poll, so nothing ever blocks.
#include <map>
#include <string>

#include "platform/http.h"

namespace valcor::web {

class FetchHttpClient final : public HttpClient {
public:
    explicit FetchHttpClient(std::string origin) : origin_(std::move(origin)) {}

    HttpCallPtr get(const std::string& url) override;
    HttpCallPtr post_multipart(const std::string& url, const std::vector<FormPart>& parts) override;
    void poll() override;
    bool busy() const override { return !in_flight_.empty() || !arrived_.empty(); }

    // The page's answer to request `id` (status 0: no reply, with why).
    void arrived(int id, int status, std::string body, std::string error);

    // The multipart form as the page's script reads it: per part four fields (name, value,
    // filename, content type), each a decimal length, ':' and the bytes.
    static std::string form_fields(const std::vector<FormPart>& parts);

private:
    HttpCallPtr start(const std::string& url, const std::vector<FormPart>* parts);

    std::string origin_;
    int next_id_ = 1;
    std::map<int, HttpCallPtr> in_flight_;
    std::map<int, HttpResponse> arrived_;
};

}  // namespace valcor::web
