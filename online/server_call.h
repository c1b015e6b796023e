#pragma once
// A request to the game server, awaited by a task without holding up the frame.
#include <string>

#include "platform/http.h"
#include "platform/node.h"
#include "platform/platform.h"
#include "platform/task.h"

namespace valcor::online {

// base + "/Valcor/" + endpoint with the request text signed by the build's check prefix.
std::string address(const Platform& platform, const std::string& endpoint, const std::string& request_text);

// GETs the address; the outcome is the platform's reply, a failure included.
TaskOf<HttpResponse> fetch(HttpClient& http, std::string url);

// A table's request: a reply not here within this many seconds is taken as lost (the table copes with
// lost replies). A link gone silent would otherwise hold the poll, and with it the player's presence
// on the server, long after the network is back.
constexpr double table_reply_seconds = 5;
TaskOf<HttpResponse> fetch_for_table(Platform& platform, std::string url);

// The picture of an uploaded avatar number on the game server.
std::string avatar_address(const Platform& platform, int avatar);

// Downloads a picture into the node; a failure leaves its picture as it is and writes a log line.
Task DownloadImage(Platform& platform, Node* Avatar, std::string MediaUrl);

}  // namespace valcor::online
