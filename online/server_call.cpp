/*
 * Sends requests to the game server from coroutines, which wait for the call to finish and hand
 * back its response, failed or not. Table requests wait under a deadline, while picture downloads
 * use the plain wait.
 */
#include "online/server_call.h"

#include "online/common/common.h"
#include "platform/user_pictures.h"

namespace valcor::online {

std::string address(const Platform& platform, const std::string& endpoint, const std::string& request_text) {
    return Common::request_url(platform.server_url, endpoint, request_text);
}

// The url is taken by value so that the coroutine owns it across the wait; the client is a
// reference and must outlive the call.
TaskOf<HttpResponse> fetch(HttpClient& http, std::string url) {
    HttpCallPtr call = http.get(url);
    co_await until_done(*call);
    co_return call->response;
}

TaskOf<HttpResponse> fetch_for_table(Platform& platform, std::string url) {
    HttpCallPtr call = platform.http.get(url);
    const Clock* clock = &platform.clock;
    const double deadline = clock->now() + table_reply_seconds;
    const HttpCall* watched = call.get();
    co_await until([watched, clock, deadline] { return watched->done || clock->now() >= deadline; });
    // Tests the call and not the clock, so a reply that lands in the same frame as the deadline
    // still counts.
    if (!call->done) co_return HttpResponse{false, 0, "", "no reply in time"};
    co_return call->response;
}

std::string avatar_address(const Platform& platform, int avatar) { return server_avatar_url(platform.server_url, avatar); }

Task DownloadImage(Platform& platform, Node* Avatar, std::string MediaUrl) {
    const HttpResponse response = co_await fetch(platform.http, MediaUrl);
    if (!response.ok || response.body.empty()) {
        platform.log.line("picture " + MediaUrl + " not downloaded: " + response.error);
        co_return;
    }
    const PicturePtr photo = Picture::encoded(response.body);
    const PicturePtr round = round_picture(platform.pictures, *photo);
    // The node must still exist when the download ends. If no round picture could be made, the
    // photo is shown as it came.
    Avatar->picture = round ? round : photo;
}

}  // namespace valcor::online
