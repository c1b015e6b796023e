// Fuzz target: hostile requests fed to the server's request handling.
//
// The first byte of an input says which part it goes to; the rest is the data:
//   q  a query string: its p and k values, then the whole query sent to get_game.php
//   b  Base64 text: decoded, and the decoded bytes encoded and decoded again
//   f  a request text: read as every endpoint's fields, each value cleaned as a name
//   m  a multipart form: the first line is the content type, the rest the body; parsed, then
//      posted to the picture upload (which decodes what it finds)
//   j  a JPEG stream: its scans counted
//   h  bytes arriving on a connection: the end of the request head searched, in pieces too, and the
//      head read; every text it gives must lie inside the head
//   r  requests: one a line, "endpoint request-text", signed here and answered by the service, with
//      $G standing for a game that two players have started and $C for its code
//   anything else: the whole input as b, f and j
// Every request must be answered exactly once with a known status; a cleaned name must be valid UTF-8
// of at most 12 characters without markup or controls; multipart values must come from the body; any
// crash or undefined behaviour aborts.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "online/common/common.h"
#include "server/clock.h"
#include "server/game_service.h"
#include "server/game_store.h"
#include "server/multipart.h"
#include "server/picture.h"
#include "server/request_head.h"
#include "server/request_text.h"
#include "server/settings.h"

namespace valcor::fuzz {
namespace {

using server::GameService;
using server::Reply;

constexpr const char* prefix = "FuzzPrefix";

[[noreturn]] void broken(const char* what, std::string_view detail) {
    std::fprintf(stderr, "broken: %s: %.*s\n", what, static_cast<int>(std::min<size_t>(detail.size(), 200)), detail.data());
    std::abort();
}

// One service for the whole run, on a SQLite database in memory, with one started game.
struct Service {
    server::ManualClock clock;
    server::Settings settings;
    std::unique_ptr<server::GameStore> store;
    std::unique_ptr<GameService> service;
    std::string game_id, code;

    Service() {
        settings.check_prefix = prefix;
        settings.data_dir = "";
        settings.log_file = "none";
        // Limits high enough that the fuzzer reaches the handlers rather than the limits.
        settings.seat_requests_per_s = settings.seat_burst = 1e9;
        settings.new_games_per_min = settings.joins_per_min = settings.failed_joins_per_min = 1e9;
        settings.failed_join_burst = settings.uploads_per_min = 1e9;
        store = server::open_store(":memory:", "");
        service = std::make_unique<GameService>(settings, *store, clock);
        std::string reply = ask("new_game.php", "<version>2</version><player_name>Host</player_name><avatar_id>3</avatar_id>"
                                                "<device_code>HOSTFUZZ</device_code><pickup_on>1</pickup_on><sevens_on>0</sevens_on>");
        game_id = Common::get_xml_data(reply, "game_id");
        code = Common::get_xml_data(reply, "game_code");
        ask("join_game.php", "<version>1</version><game_code>" + code + "</game_code><player_name>Guest</player_name>"
                             "<avatar_id>5</avatar_id><device_code>GUESTFUZ</device_code>");
        ask("start_game.php", "<game_id>" + game_id + "</game_id>");
    }
    ~Service() {
        service.reset();
        store.reset();
    }

    Reply handle(std::string_view method, const std::string& target, std::string_view content_type = {},
                 std::string_view body = {}) {
        auto answered = std::make_shared<std::promise<Reply>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        service->handle({method, target, content_type, body, "127.0.0.1"}, [answered, calls](Reply reply) {
            if (calls->fetch_add(1) != 0) broken("answered twice", reply.body);
            answered->set_value(std::move(reply));
        });
        Reply reply = answered->get_future().get();
        static const int known[] = {200, 400, 403, 404, 405, 409, 413, 414, 429, 500, 503};
        if (std::find(std::begin(known), std::end(known), reply.status) == std::end(known))
            broken("unexpected status", std::to_string(reply.status));
        clock.advance_ms(50);
        return reply;
    }
    std::string ask(const std::string& endpoint, const std::string& text) {
        return handle("GET", Common::request_url("", endpoint, text, prefix)).body;
    }
};

Service& service() {
    static Service instance;
    return instance;
}

void check_name(std::string_view sent) {
    std::string name = server::clean_name(sent);
    if (name.empty()) broken("empty name", sent);
    size_t characters = 0;
    for (size_t i = 0; i < name.size(); ++characters) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&' || c == '|') broken("markup or control kept", name);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > name.size()) broken("invalid UTF-8 kept", name);
        i += length;
    }
    if (characters > 12) broken("name over 12 characters", name);
}

void fields(std::string_view text) {
    static const std::vector<std::vector<std::string_view>> lists = {
        {"version", "player_name", "avatar_id", "device_code", "pickup_on", "sevens_on"},
        {"version", "game_code", "player_name", "avatar_id", "device_code"},
        {"game_id", "myid", "turn_id", "parity"},
        {"game_id", "my_id", "deck", "fu", "fd", "hand"},
        {"game_id", "my_id", "turn_id", "cards"},
        {"game_id", "myid", "deck", "pile", "cleared", "player0_hand", "player0_fu", "player0_fd", "player1_hand",
         "player1_fu", "player1_fd"},
    };
    for (const auto& tags : lists) {
        std::vector<std::optional<std::string>> values = server::read_fields(text, tags);
        if (values.size() != tags.size()) broken("field count", text);
        for (const auto& value : values)
            if (value && value->size() > text.size()) broken("field longer than the text", text);
    }
    check_name(text);
}

void base64(std::string_view text) {
    std::optional<std::string> decoded = Common::base64decode(text);
    if (decoded && Common::base64decode(Common::base64encode(*decoded)) != decoded) broken("Base64 round trip", text);
    if (Common::base64decode(Common::base64encode(text)) != std::string(text)) broken("Base64 of the input", text);
}

void multipart(std::string_view data) {
    size_t line = data.find('\n');
    std::string_view type = data.substr(0, line);
    std::string_view body = line == std::string_view::npos ? std::string_view() : data.substr(line + 1);
    if (auto parts = server::parse_multipart(type, body))
        for (const server::MultipartPart& part : *parts)
            if (body.find(part.data) == std::string_view::npos) broken("part not from the body", part.data);
    service().handle("POST", "/Valcor/image_upload.php", type, body);
}

void head(std::string_view data) {
    const size_t size = server::request_head_size(data);
    // Searched in two pieces, the end must be found at the same place.
    const size_t split = data.size() / 2;
    if (server::request_head_size(data.substr(0, split)) == std::string_view::npos &&
        server::request_head_size(data, split) != size)
        broken("head end depends on the pieces", data);
    if (size == std::string_view::npos) return;
    const std::string_view bytes = data.substr(0, size);
    server::RequestHead read;
    if (!server::read_request_head(bytes, read)) return;
    for (std::string_view text : {read.method, read.target, read.content_type, read.accept_encoding, read.if_none_match})
        if (!text.empty() && (text.data() < bytes.data() || text.data() + text.size() > bytes.data() + bytes.size()))
            broken("head text outside the head", data);
    if (read.method.empty() || read.target.empty() || read.size != size) broken("head without method or target", data);
    if (read.chunked && read.content_length != 0) broken("length beside an encoding", data);
}

void requests(std::string_view data) {
    Service& s = service();
    size_t start = 0;
    for (int count = 0; start < data.size() && count < 32; ++count) {
        size_t end = data.find('\n', start);
        std::string line(data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? data.size() : end + 1;
        for (auto [token, value] : {std::pair<std::string, std::string>{"$G", s.game_id}, {"$C", s.code}})
            for (size_t at = line.find(token); at != std::string::npos; at = line.find(token, at + value.size()))
                line.replace(at, token.size(), value);
        size_t space = line.find(' ');
        s.ask(line.substr(0, space), space == std::string::npos ? std::string() : line.substr(space + 1));
    }
}

}  // namespace
}  // namespace valcor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, std::size_t size) {
    using namespace valcor::fuzz;
    if (size == 0) return 0;
    const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    switch (bytes[0]) {
        case 'q': {
            std::string unescaped;
            if (auto value = valcor::server::query_value(data, "p", unescaped); value && value->size() > data.size())
                broken("query value longer than the query", data);
            valcor::server::query_value(data, "k", unescaped);
            service().handle("GET", "/Valcor/get_game.php?" + std::string(data));
            break;
        }
        case 'b': base64(data); break;
        case 'f': fields(data); break;
        case 'm': multipart(data); break;
        case 'j': valcor::server::count_jpeg_scans(std::string(data)); break;
        case 'h': head(data); break;
        case 'r': requests(data); break;
        default:
            base64(data);
            fields(data);
            valcor::server::count_jpeg_scans(std::string(data));
    }
    return 0;
}
