/*
 * Turns an HTTP request from a phone into one reply. handle() routes it by path to the ads, the
 * pictures, the uploads or, through dispatch_endpoint(), a game handler, which checks its fields
 * and gives games_ a piece of work to run on the game. The reply is held until what the work
 * changed is stored. Pictures take another way, through the decoder and the writer to a callback
 * that answers. The Request moves along with the work, so a handler has to read what it needs
 * before handing it on. The picture cache and marks are shared between threads under
 * pictures_mutex_.
 */
#include "server/game_service.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "online/common/common.h"
#include "server/ad_campaigns.h"
#include "server/local_games.h"
#include "server/move_checks.h"
#include "server/multipart.h"
#include "server/picture.h"
#include "server/request_text.h"
#include "server/shared_games.h"

namespace valcor::server {

namespace {

std::string el(std::string_view tag, std::string_view value) { return Common::element(tag, value); }
std::string el(std::string_view tag, int value) { return Common::element(tag, value); }
std::string error_tag(ProtocolError error) { return Common::element("error", code_of(error)); }

// The burst is one minute's worth but at least 1, so that a rate below one a minute still leaves
// room for a whole request: 30 gives {30, 30}, 0.5 gives {0.5, 1}.
BucketRate per_minute(double rate) { return BucketRate{rate, std::max(1.0, rate)}; }

// Anything from 100 up, so that no one can list the pictures by counting.
int random_picture_number() { return static_cast<int>(random_below(0x7FFFFFFF - 100)) + 100; }

// A picture's use is written to the store at most this often.
constexpr int64_t picture_mark_every_ms = 3600 * 1000;

// A token bucket: refills at `per_second` up to `burst`, starts full, and each request takes one.
bool take_token(double& tokens, int64_t& updated_ms, int64_t now, double per_second, double burst) {
    // A negative count marks a bucket not used yet, which starts full. Otherwise the time since
    // the last request is credited: with 3 tokens, 2 per second, a burst of 10 and 500 ms gone by
    // it holds 4, and 3 once this request has taken its own.
    tokens = tokens < 0 ? burst
                        : std::min(burst, tokens + per_second * static_cast<double>(now - updated_ms) / 1000.0);
    // Stamped on a refusal too: the time up to now is already in `tokens`, and would be credited
    // twice if the old stamp stayed.
    updated_ms = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
}

}  // namespace

// One request on its way to its reply. It starts on the stack of handle() and is moved into a
// shared pointer as soon as work on a game, the decoder or the store has to outlive that call.
struct GameService::Request {
    Respond respond;
    Reply reply;
    std::string text;  // the decoded request text
    std::string peer;
    // Read from the clock once, in handle(), so that limits, presence and stored times of one
    // request all agree.
    int64_t now = 0;
    // The game must be stored before the reply goes out.
    bool changed = false;
    // Work on a game is running: its reply waits here until what it changed is stored.
    bool held = false;

    // Does nothing while the request is held: the outcome's answer callback clears `held` and
    // calls again. The reply is moved out, so an unheld request may get here only once.
    void finish() {
        if (!held) respond(std::move(reply));
    }
    // Leaves the status alone, so a protocol error such as an unknown game goes out with the
    // default status of a Reply and its code in the body. fail() is for requests that deserve an
    // HTTP error.
    void answer(std::string body, std::string outcome = "ok") {
        reply.body = std::move(body);
        reply.outcome = std::move(outcome);
        finish();
    }
    void fail(int status, std::string why) {
        reply.status = status;
        // The body is built before `why` is moved into the outcome; the other way round the
        // message would be empty.
        reply.body = error_tag(ProtocolError::server) + el("message", why);
        reply.outcome = std::move(why);
        finish();
    }
    // A move the server's table does not allow: nothing of it is kept or relayed.
    void refuse(const std::string& why) {
        reply.status = 409;
        reply.body = error_tag(ProtocolError::refused_move) + el("message", why);
        reply.outcome = "refused: " + why;
        finish();
    }
};

GameService::GameService(const Settings& settings, GameStore& store, const Clock& clock)
    : settings_(settings),
      clock_(clock),
      writer_(store),
      limits_(open_address_limits(store.shared_url())),
      decoder_(std::make_unique<PictureDecoder>(
          PictureLimits{settings.picture_max_pixels, settings.picture_max_scans, settings.picture_decode_ms,
                        PictureLimits{}.max_memory},
          settings.picture_queue, settings.picture_queue_per_address, settings.picture_threads)),
      ads_(std::make_unique<AdCampaigns>(settings.data_dir)) {
    // A store that has game rows of its own keeps the games in this process, written through
    // writer_. One that returns null has them shared through the store's URL, where another
    // process may change a game too.
    if (GameRows* rows = store.game_rows())
        games_ = std::make_unique<LocalGames>(*rows, writer_, settings.max_games, rematch_hold_ms(), clock.now_ms());
    else
        games_ = std::make_unique<SharedGames>(store.shared_url(), settings.store_connections, clock,
                                               settings.presence_flush_ms, settings.store_batch_us, settings.max_games,
                                               rematch_hold_ms());
}

GameService::~GameService() = default;

// The order follows the work: a decoded picture is handed to the writer by store_picture(), and
// local games are given the writer as well, so the writer is drained last, after both have put in
// what they had.
void GameService::drain() {
    decoder_->drain();
    games_->drain();
    writer_.drain();
}

std::string GameService::store_figures() const { return games_->figures(); }

size_t GameService::live_games() const { return games_->live_games(); }

// Work on a game for one request. Each run starts from the request as it came (a shared game may be
// run again after a conflict, and only the last run's outcome is answered), and the reply goes out
// once what the work changed is stored. The request and the work are one allocation each.
template <typename Run>
Games::Work GameService::request_work(Request&& request, Run run) {
    // The fields are read by now: no run needs the text.
    request.text = std::string();
    // Shared because two closures use it: the work itself and the answer callback, which is called
    // after the work has returned.
    auto original = std::make_shared<Request>(std::move(request));
    const int game_id = original->reply.game_id;
    // Puts the request back as it came, keeping the endpoint and the game id. Without it a second
    // run could send the body of the first, or store a game because the first run had set
    // `changed`.
    auto restart = [game_id](Request& r) {
        std::string endpoint = std::move(r.reply.endpoint);
        r.reply = Reply{};
        r.reply.endpoint = std::move(endpoint);
        r.reply.game_id = game_id;
        r.changed = false;
    };
    return [original = std::move(original), restart, run = std::move(run)](Game* game) {
        Request& r = *original;
        restart(r);
        // Set before the run, so that an answer(), fail() or persist() inside the work just fills
        // in the reply and sends nothing yet.
        r.held = true;
        run(game, r);
        Games::Outcome outcome;
        outcome.changed = r.changed;
        // Called with whether the change was stored. On failure the body the run wrote is thrown
        // away for a 500, as the client must not be told that a move counts when it was lost.
        outcome.answer = [original, restart](bool ok) {
            original->held = false;
            if (ok) return original->finish();
            restart(*original);
            original->fail(500, "store failed");
        };
        return outcome;
    };
}

// Takes the request over: `r` has been moved from when this returns, so a caller copies into
// `work` whatever it needs later. When there is no such game the work is not run and the caller's
// choice of error is answered.
template <typename Work>
void GameService::on_game(int id, Request& r, ProtocolError not_found, Work work) {
    games_->with_game(id, request_work(std::move(r), [not_found, work = std::move(work)](Game* game, Request& r) {
        if (!game) return r.answer(error_tag(not_found), "unknown game");
        work(*game, r);
    }));
}

// The seat is used as an index without a check here; callers get it from as_seat(), which lets
// through 0 and 1 alone.
template <typename Work>
void GameService::on_seat(int id, int seat, Request& r, ProtocolError not_found, Work work) {
    // Set before on_game(), because request_work() takes the game id from the reply to put it back
    // at the start of a run.
    r.reply.game_id = id;
    // Every request of a seat is rate-limited and counts as the seat being there.
    on_game(id, r, not_found, [this, seat, work = std::move(work)](Game& game, Request& r) {
        if (!seat_allowed(game, seat, r.now)) return r.fail(429, "rate limited");
        // These two marks do not set `changed`, so a request that alters nothing else is answered
        // without waiting for the store.
        game.seats[static_cast<size_t>(seat)].last_seen_ms = r.now;
        game.last_active_ms = r.now;
        work(game, r);
    });
}

// Ends a run that has altered the game. `changed` makes the reply wait for the store; the finish()
// here sends nothing, as the request is still held. The caller fills in the body itself.
void GameService::persist(Game& game, Request& r) {
    game.last_active_ms = std::max(game.last_active_ms, r.now);
    r.changed = true;
    r.finish();
}

// The bucket is kept in the seat, so the limit follows the seat whatever address its requests come
// from.
bool GameService::seat_allowed(Game& game, int seat, int64_t now) {
    Seat& s = game.seats[static_cast<size_t>(seat)];
    return take_token(s.tokens, s.tokens_ms, now, settings_.seat_requests_per_s, settings_.seat_burst);
}

void GameService::handle(const HttpRequestView& http, Respond respond) {
    Request request;
    request.respond = std::move(respond);
    request.peer = std::string(http.peer);
    request.now = clock_.now_ms();

    std::string_view target = http.target;
    size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    // The case without a question mark is needed: npos + 1 wraps to 0, which would make the whole
    // target the query.
    std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    constexpr std::string_view root = "/Valcor/";
    if (path.substr(0, root.size()) != root) {
        // Paths outside the root are all reported under one name instead of whatever text the
        // client sent.
        request.reply.endpoint = "-";
        return request.fail(404, "not found");
    }
    std::string_view endpoint = path.substr(root.size());
    // At most 40 characters of the client's text are kept as the name; the routing below compares
    // the full endpoint.
    request.reply.endpoint = std::string(endpoint.substr(0, 40));
    if (endpoint.substr(0, 9) == "UserPics/") {
        if (http.method != "GET" && http.method != "HEAD") return request.fail(405, "method not allowed");
        return handle_picture(endpoint.substr(9), request);
    }
    if (endpoint == "image_upload.php") {
        if (http.method != "POST") return request.fail(405, "method not allowed");
        return handle_upload(http, request);
    }
    if (endpoint.substr(0, 4) == "ads/") {
        if (http.method != "GET" && http.method != "HEAD") return request.fail(405, "method not allowed");
        Reply reply = ads_->handle(endpoint.substr(4), query);
        // The ads build a Reply of their own, so the endpoint name set above has to be copied into
        // it.
        reply.endpoint = request.reply.endpoint;
        return request.respond(std::move(reply));
    }
    if (http.method != "GET") return request.fail(405, "method not allowed");
    dispatch_endpoint(endpoint, query, request);
}

// The tests run from cheap to dear: name, length, presence of both parameters, check value, and
// last the decoding. A handler is therefore reached only with a text whose check value matched.
void GameService::dispatch_endpoint(std::string_view endpoint, std::string_view query, Request& r) {
    // Built on the first request and kept. The keys are views of string literals, which live as
    // long as the program.
    static const std::unordered_map<std::string_view, Handler> handlers = {
        {"new_game.php", &GameService::new_game},
        {"join_game.php", &GameService::join_game},
        {"waiting_check_in.php", &GameService::waiting_check_in},
        {"start_game.php", &GameService::start_game},
        {"get_game.php", &GameService::get_game},
        {"game_check_in.php", &GameService::game_check_in},
        {"send_rearrange.php", &GameService::send_rearrange},
        {"check_rearrange.php", &GameService::check_rearrange},
        {"send_discard.php", &GameService::send_discard},
        {"send_pickup.php", &GameService::send_pickup},
        {"send_pickup_fd.php", &GameService::send_pickup_fd},
        {"update_cards.php", &GameService::update_cards},
        {"next_turn.php", &GameService::next_turn},
        {"get_turn.php", &GameService::get_turn},
        {"request_sync.php", &GameService::request_sync},
        {"set_game_over.php", &GameService::set_game_over},
        {"rejoin_game.php", &GameService::rejoin_game},
    };
    auto handler = handlers.find(endpoint);
    if (handler == handlers.end()) return r.fail(404, "unknown endpoint");
    // Comes before the query is unescaped and its check computed, so the setting bounds that work
    // as well.
    if (query.size() > settings_.max_query_bytes) return r.fail(414, "query too long");
    // The views returned below may point into these strings, so they must live as long as `body`
    // and `check` do.
    std::string unescaped_body, unescaped_check;
    std::optional<std::string_view> body = query_value(query, "p", unescaped_body);
    std::optional<std::string_view> check = query_value(query, "k", unescaped_check);
    if (!body || !check) return r.fail(400, "missing p or k");
    // The check is computed over the Base64 text exactly as the client built it.
    if (Common::tamber_encode(settings_.check_prefix, *body, 8) != *check) return r.fail(403, "bad check value");
    std::optional<std::string> text = Common::base64decode(*body);
    if (!text) return r.fail(400, "bad Base64");
    r.text = std::move(*text);
    (this->*(handler->second))(r);
}

namespace {

// Fields of one request, read in the client's order.
struct Fields {
    // In the order of the tags given to read(), so handlers pick fields by position. A field
    // without a value is what they take for missing.
    std::vector<std::optional<std::string>> values;
    // Returns a reference into `values`. Called on a temporary, as in send_discard() and
    // send_pickup_fd(), the result has to be copied or used within the same expression.
    const std::optional<std::string>& operator[](size_t i) const { return values[i]; }
};

Fields read(const std::string& text, std::initializer_list<std::string_view> tags) {
    // The array behind an initializer list lives until the caller's full expression ends, so a
    // span over it holds for this call but must not be kept.
    return Fields{read_fields(text, std::span<const std::string_view>(tags.begin(), tags.size()))};
}

// A missing field and one that is not a number both come back empty; the handlers treat them
// alike.
std::optional<int> as_int(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return Common::parse_int(*value);
}

// The check that makes seats[seat] and seats[1 - seat] valid everywhere below: a seat of 2 or -1
// is turned away here and would be out of range there.
std::optional<int> as_seat(const std::optional<std::string>& value) {
    std::optional<int> seat = as_int(value);
    if (seat && (*seat == 0 || *seat == 1)) return seat;
    return std::nullopt;
}

// A field sent empty passes, for a seat with nothing to compare yet; a missing field does not.
bool plain_parity(const std::optional<std::string>& value) {
    if (!value) return false;
    if (value->empty()) return true;
    return plain_code(*value, 32);
}

}  // namespace

void GameService::new_game(Request& r) {
    Fields f = read(r.text, {"version", "player_name", "avatar_id", "device_code", "pickup_on", "sevens_on"});
    std::optional<int> version = as_int(f[0]);
    // Hosting asks for version 2, joining for version 1 only. This and the maintenance answer go
    // out as protocol errors, before the other fields are looked at.
    if (!version || *version < 2) return r.answer(error_tag(ProtocolError::old_version), "old version");
    if (settings_.maintenance) return r.answer(error_tag(ProtocolError::maintenance), "maintenance");
    std::optional<int> avatar = as_int(f[2]);
    if (!f[1] || !avatar || *avatar < 0) return r.fail(400, "bad name or avatar");
    if (!f[3] || !plain_code(*f[3], 32)) return r.fail(400, "bad device code");
    // Taken after the fields have passed, so a malformed request uses up none of the address's
    // allowance.
    if (!limits_->take("new_game", r.peer, per_minute(settings_.new_games_per_min), r.now))
        return r.fail(429, "too many new games");
    picture_used(*avatar, r.now);
    std::string device = *f[3];
    const std::string name = clean_name(*f[1]);
    // Exactly "1" switches a rule on; a missing field or other text leaves it off.
    const bool pickup_on = f[4] && *f[4] == "1", sevens_on = f[5] && *f[5] == "1";
    const int64_t now = r.now;
    // Everything the work needs is captured by copy, since it may run after this function has
    // returned and `r` has been moved away.
    games_->host_game(device, now, request_work(std::move(r), [=, this](Game* game, Request& r) {
        if (!game) return r.answer(error_tag(ProtocolError::server), "no game could be made");
        Seat& host = game->seats[0];
        host.joined = true;
        host.device = device;
        host.name = name;
        host.avatar = *avatar;
        game->pickup_on = pickup_on;
        game->sevens_on = sevens_on;
        // The id is known only now. The restart before another run puts back the one the request
        // came with, so it is set inside the work.
        r.reply.game_id = game->id;
        r.reply.body = error_tag(ProtocolError::none) + el("game_code", game->code) + el("game_id", game->id) +
                       el("player_id", 0);
        persist(*game, r);
    }));
}

void GameService::join_game(Request& r) {
    Fields f = read(r.text, {"version", "game_code", "player_name", "avatar_id", "device_code"});
    std::optional<int> version = as_int(f[0]);
    if (!version || *version < 1) return r.answer(error_tag(ProtocolError::old_version), "old version");
    std::optional<int> avatar = as_int(f[3]);
    if (!f[2] || !avatar || *avatar < 0) return r.fail(400, "bad name or avatar");
    if (!f[4] || !plain_code(*f[4], 32)) return r.fail(400, "bad device code");
    std::string code = f[1] ? *f[1] : std::string();
    // Codes can be typed in either case. The parameter is an unsigned char because toupper() is
    // undefined for negative values. A missing code has become an empty text and fails the length
    // test below.
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    // Codes are short: an address that guesses is held to a few tries a minute once they fail, so that
    // no code can be found by guessing in any useful time.
    const BucketRate failed_joins{settings_.failed_joins_per_min, std::max(1.0, settings_.failed_join_burst)};
    // failed() takes from the failed_join bucket; asking it first refuses an address that has used
    // it up before its code is looked up, and without a token from the join bucket.
    if (!limits_->holds("failed_join", r.peer, failed_joins, r.now) ||
        !limits_->take("join", r.peer, per_minute(settings_.joins_per_min), r.now))
        return r.fail(429, "too many joins");
    // Used both for a code of the wrong form and for one that finds no game, so the answers are
    // the same and both count as failed tries. It holds its own copy of the rate, as it is copied
    // into work that runs later.
    auto failed = [this, failed_joins](Request& r) {
        limits_->take("failed_join", r.peer, failed_joins, r.now);
        r.answer(error_tag(ProtocolError::unknown), "unknown code");
    };
    // Decided from the text alone, before a picture is marked as used or a game is searched for.
    if (code.size() != 5 || !plain_code(code, 5)) return failed(r);
    picture_used(*avatar, r.now);
    std::string device = *f[4];
    const std::string name = clean_name(*f[2]);
    const int64_t now = r.now;
    games_->game_for_code(code, device, now, request_work(std::move(r), [=, this](Game* game, Request& r) {
        if (!game) return failed(r);
        join_seat(*game, r, device, name, *avatar);
    }));
}

// Seats are given by device: a device already seated gets its seat again, a new one the free seat.
void GameService::join_seat(Game& game, Request& r, const std::string& device, const std::string& name, int avatar) {
    // Stays -1 until a seat is found. The host's own device entering its code finds seat 0, and is
    // told so by the player_id in the reply.
    int seat = -1;
    for (int s = 0; s < 2; ++s)
        if (game.seats[static_cast<size_t>(s)].device == device) seat = s;
    // A rematch keeps seat 1 for the device that played in it, for a while.
    if (seat < 0 && !game.seats[1].joined && !game.started && !seats_held(game, r.now, rematch_hold_ms())) seat = 1;
    r.reply.game_id = game.id;
    // Also the answer for a game already started and for a seat 1 still held after a rematch, not
    // just for two other devices.
    if (seat < 0) return r.answer(error_tag(ProtocolError::full), "game full");
    Seat& player = game.seats[static_cast<size_t>(seat)];
    // A device that was seated before goes through here too, so its name and avatar are replaced
    // by those it sends now.
    player.joined = true;
    player.device = device;
    player.name = name;
    player.avatar = avatar;
    player.last_seen_ms = r.now;
    game.last_active_ms = r.now;
    r.reply.body = error_tag(ProtocolError::none) + el("player_id", seat) + el("game_id", game.id) + el("host", game.seats[0].name) +
                   el("game_code", game.code);
    persist(game, r);
}

// One record per joined seat with a bar between them. A seat without a player is left out, so a
// host who waits alone gets a single record and no bar.
std::string GameService::player_records(const Game& game) const {
    std::string records;
    for (int s = 0; s < 2; ++s) {
        const Seat& seat = game.seats[static_cast<size_t>(s)];
        if (!seat.joined) continue;
        if (!records.empty()) records += "|";
        records += el("player_id", s) + el("player_name", seat.name) + el("avatar_id", seat.avatar);
    }
    return records;
}

// Reads the game and changes nothing beyond the marks on_seat() makes, so it can be polled without
// a store.
void GameService::waiting_check_in(Request& r) {
    Fields f = read(r.text, {"game_id", "myid"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    if (!id || !seat) return r.fail(400, "bad game or seat");
    on_seat(*id, *seat, r, ProtocolError::unknown, [=, this](Game& found, Request& r) {
        Game* game = &found;
        r.answer(error_tag(ProtocolError::none) + el("status", game->started ? 1 : 0) + el("players", player_records(*game)));
    });
}

// For requests that name a game but no seat. It applies no rate limit and marks no seat as
// present; a caller that wants a limit asks for it itself, as start_game() does.
template <typename Work>
void GameService::on_game_request(Request& r, ProtocolError not_found, Work work) {
    Fields f = read(r.text, {"game_id"});
    std::optional<int> id = as_int(f[0]);
    if (!id) return r.fail(400, "bad game");
    r.reply.game_id = *id;
    on_game(*id, r, not_found, [work = std::move(work)](Game& game, Request& r) {
        game.last_active_ms = r.now;
        work(game, r);
    });
}

void GameService::start_game(Request& r) {
    on_game_request(r, ProtocolError::server, [=, this](Game& found, Request& r) {
        Game* game = &found;
        // The request names no seat, so it is charged to the host's bucket.
        if (!seat_allowed(*game, 0, r.now)) return r.fail(429, "rate limited");
        if (!game->seats[0].joined || !game->seats[1].joined) return r.answer(error_tag(ProtocolError::server), "no opponent");
        r.reply.body = error_tag(ProtocolError::none);
        // A repeated start gets the same answer as the first, without setting the clock back or
        // storing anything.
        if (game->started) return r.finish();
        game->started = true;
        game->clock_ms = r.now;
        persist(*game, r);
    });
}

void GameService::get_game(Request& r) {
    on_game_request(r, ProtocolError::unknown, [=](Game& found, Request& r) {
        Game* game = &found;
        r.answer(error_tag(ProtocolError::none) + el("pickup_on", game->pickup_on ? 1 : 0) + el("sevens_on", game->sevens_on ? 1 : 0) +
                 el("deck", Common::Card_List_CSV(game->deck)));
    });
}

// The regular poll of a running game. It takes in what the phone knows (turn and parity), notices
// a friend who has left, hands on at most one of his actions, and tells of a new turn or the end
// once nothing is left to see before it.
void GameService::game_check_in(Request& r) {
    Fields f = read(r.text, {"game_id", "myid", "turn_id", "parity"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    std::optional<int> turn_id = as_int(f[2]);
    if (!id || !seat || !turn_id || !plain_parity(f[3])) return r.fail(400, "bad field");
    // Only the parity goes into the work, not every field read.
    on_seat(*id, *seat, r, ProtocolError::unknown, [=, this, parity = std::move(f.values[3])](Game& found, Request& r) {
        Game* game = &found;
        Seat& me = game->seats[static_cast<size_t>(*seat)];
        Seat& other = game->seats[static_cast<size_t>(1 - *seat)];
        // Never lowered, so a delayed poll carrying an older turn does not take back what the seat
        // has already shown to know.
        me.known_turn = std::max(me.known_turn, *turn_id);
        if (parity) me.report_parity(*parity, r.now);

        bool changed = false;
        // The seat that still polls is the one that finds the other gone. With a timeout of 120
        // seconds a silence of 120,000 ms is not enough, 120,001 is. The product is formed in 64
        // bits, as an int would overflow for long timeouts.
        if (!game->over && !game->abandoned && game->started &&
            (!other.joined || r.now - other.last_seen_ms > int64_t(settings_.player_timeout_s) * 1000)) {
            game->abandoned = true;  // stays so: the game cannot continue once a player has left
            changed = true;
        }
        // One action per reply, oldest first, so each reaches the other seat in exactly one reply.
        std::string discard, pickup, pickup_fd;
        // Points into game->actions, which the erase below rearranges. What is needed is copied
        // out before that; afterwards the pointer is only tested against null.
        const Action* pending = nullptr;
        size_t pending_count = 0;
        for (const Action& action : game->actions) {
            // add_action() appends with rising numbers, so the first match is the oldest. With
            // `delivered` at 4 and the friend's actions 5, 6 and 8 waiting, 5 is handed on now and
            // the count is 3.
            if (action.seat == *seat || action.seq <= me.delivered) continue;
            if (!pending) pending = &action;
            ++pending_count;
        }
        if (pending) {
            if (pending->kind == ActionKind::discard) discard = pending->data;
            if (pending->kind == ActionKind::pickup) pickup = "1";
            if (pending->kind == ActionKind::pickup_fd) pickup_fd = pending->data;
            // From here on the action counts as handed over, and the next poll looks past it.
            me.delivered = pending->seq;
            int delivered = me.delivered;
            int mine = *seat;
            // Those after the last table stay for a phone that comes back to the game.
            const int table_seq = game->table_seq;
            game->actions.erase(std::remove_if(game->actions.begin(), game->actions.end(),
                                               [&](const Action& a) {
                                                   // With the last table at 5, a delivered action 5 is
                                                   // dropped, while a delivered 6 stays: rejoin_game()
                                                   // still has to send it on top of that table.
                                                   return a.seat != mine && a.seq <= delivered && a.seq <= table_seq;
                                               }),
                                game->actions.end());
            // The new delivered mark has to be stored before the reply goes out; otherwise a
            // reload of the game could hand on the same action twice.
            changed = true;
        }
        // The turn is handed over once every action of the mover has been handed on.
        std::string next_turn;
        // A count of 1 is the action in this very reply. With two waiting the turn is kept back,
        // and the next poll gets the last action and the turn together. known_turn is not raised
        // here but by the turn_id of a later poll, so the turn is repeated until the phone shows
        // that it has it.
        if (game->last_ender == 1 - *seat && me.known_turn < game->turn_id && pending_count <= 1)
            next_turn = std::to_string(game->turn_id);
        // The end is told only with, or after, the last move this seat has still to see.
        std::string status = game->over && pending_count <= 1 ? "0" : game->abandoned ? "9" : "1";
        // How long the friend has not been heard of, and after how long the game gives up on him.
        const int64_t away_s = other.joined ? std::max<int64_t>(0, (r.now - other.last_seen_ms) / 1000) : 0;
        // The most frequent reply: built in one text.
        std::string& body = r.reply.body;
        body.reserve(256);
        Common::append_element(body, "error", code_of(ProtocolError::none));
        Common::append_element(body, "discard", discard);
        Common::append_element(body, "next_turn", next_turn);
        Common::append_element(body, "pickup", pickup);
        Common::append_element(body, "pickup_fd", pickup_fd);
        Common::append_element(body, "status", status);
        Common::append_element(body, "turn_id", game->turn_id);
        Common::append_element(body, "turn", game->turn);
        Common::append_element(body, "away", static_cast<int>(away_s));
        Common::append_element(body, "leave_after", settings_.player_timeout_s);
        if (pending) r.reply.outcome = "delivered";
        // A new known turn, parity or presence mark is not counted as a change, so a poll that
        // hands on nothing is answered without a store.
        if (changed) return persist(*game, r);
        r.finish();
    });
}

void GameService::send_rearrange(Request& r) {
    Fields f = read(r.text, {"game_id", "my_id", "deck", "fu", "fd", "hand"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    if (!id || !seat) return r.fail(400, "bad game or seat");
    // In the order deck, fu, fd, hand, the same as fields 2 to 5 and as the seat's lists are
    // filled below.
    std::array<std::string, 4> lists;
    for (size_t i = 0; i < 4; ++i) {
        if (!f[i + 2] || !Common::read_card_list_strict(*f[i + 2])) return r.fail(400, "bad card list");
        lists[i] = *f[i + 2];
    }
    on_seat(*id, *seat, r, ProtocolError::unknown, [=, this](Game& found, Request& r) {
        Game* game = &found;
        Seat& me = game->seats[static_cast<size_t>(*seat)];
        r.reply.body = error_tag(ProtocolError::none);
        // Once both have arranged, the opening is fixed; a late repeat changes nothing.
        if (game->seats[0].rearranged && game->seats[1].rearranged) return r.finish();
        std::array<std::vector<int>, 4> ids;
        for (size_t i = 0; i < 4; ++i) ids[i] = Common::read_card_list(lists[i]);
        // Comes before the seat's lists are assigned. A refusal writes its own body over the one
        // prepared above.
        if (std::string why = take_arrangement(*game, *seat, ids); !why.empty()) return r.refuse(why);
        me.deck = lists[0];
        me.fu = lists[1];
        me.fd = lists[2];
        me.hand = lists[3];
        me.rearranged = true;
        // True for the second arrangement only: it opens the play, while the first is just stored.
        // Until then a seat that sends its arrangement again passes through the checks once more.
        if (game->seats[0].rearranged && game->seats[1].rearranged) {
            game->first_turn = open_play(*game);
            game->turn = game->first_turn;
            // Turns count from 1, and next_turn() adds one at each handover.
            game->turn_id = 1;
            game->clock_ms = r.now;
            // Both seats learn of the opening turn from check_rearrange(). Marking turn 1 as known
            // keeps game_check_in() from announcing it as a new one.
            for (Seat& seat_state : game->seats) seat_state.known_turn = std::max(seat_state.known_turn, 1);
        }
        persist(*game, r);
    });
}

void GameService::check_rearrange(Request& r) {
    Fields f = read(r.text, {"game_id", "my_id"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    if (!id || !seat) return r.fail(400, "bad game or seat");
    on_seat(*id, *seat, r, ProtocolError::unknown, [=](Game& found, Request& r) {
        Game* game = &found;
        int ready = int(game->seats[0].rearranged) + int(game->seats[1].rearranged);
        std::string body = error_tag(ProtocolError::none) + el("players_ready", ready);
        // The friend's cards are shown only when both arrangements are in, so nobody can arrange
        // his own after seeing them.
        if (ready == 2) {
            const Seat& other = game->seats[static_cast<size_t>(1 - *seat)];
            // The turn number is fixed at 1 because this describes the opening, even when it is
            // asked for after the play has moved on.
            body += el("opponent_hand", other.hand) + el("opponent_fu", other.fu) + el("opponent_fd", other.fd) +
                    el("first_turn", game->first_turn) + el("turn_id", 1);
        }
        r.answer(std::move(body));
    });
}

// The common path of the three kinds of move. `data` is the text handed to the friend, `move` the
// same thing in the form the server's table checks. The fields are read from the text again, which
// is still there until on_seat() takes the request over.
void GameService::add_action(Request& r, ActionKind kind, std::string data, Move move) {
    Fields f = read(r.text, {"game_id", "my_id", "turn_id"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    std::optional<int> turn_id = as_int(f[2]);
    if (!id || !seat || !turn_id) return r.fail(400, "bad field");
    on_seat(*id, *seat, r, ProtocolError::unknown, [=, this](Game& found, Request& r) {
        Game* game = &found;
        // Answered as a success but not queued, so a late report is neither stored a second time
        // nor handed to the friend again.
        if (arrived_late(*game, *seat, *turn_id, move)) return r.answer(error_tag(ProtocolError::none), "late, in the table");
        const int delivered = game->seats[static_cast<size_t>(1 - *seat)].delivered;
        // Limits how far one seat can run ahead of a friend who does not poll: with 64 moves
        // waiting the next is turned away. Moves already delivered but kept for a rejoin are not
        // counted.
        if (std::count_if(game->actions.begin(), game->actions.end(),
                          [&](const Action& a) { return a.seat == *seat && a.seq > delivered; }) >= 64)
            return r.fail(429, "too many undelivered moves");
        // Must come before the action is queued, as a queued action is handed to the friend
        // without another check.
        if (std::string why = play_reported(*game, *seat, move); !why.empty()) return r.refuse(why);
        // Both seats draw from one sequence, so the numbers give the order of play and can be
        // compared with the delivered marks and table_seq. The closure is not mutable, so `data`
        // is copied in spite of the move, and another run still finds it.
        game->actions.push_back(Action{game->next_seq++, *seat, kind, std::move(data)});
        game->clock_ms = r.now;
        r.reply.body = error_tag(ProtocolError::none);
        persist(*game, r);
    });
}

void GameService::send_discard(Request& r) {
    std::optional<std::string> cards = read(r.text, {"game_id", "my_id", "turn_id", "cards"})[3];
    if (!cards) return r.fail(400, "missing cards");
    std::optional<std::vector<int>> ids = Common::read_card_list_strict(*cards);
    if (!ids || ids->empty()) return r.fail(400, "bad card list");
    // The friend is sent a list rebuilt from the card numbers read, not the text as it came.
    add_action(r, ActionKind::discard, Common::Card_List_CSV(*ids), Move::throw_cards(CardList(*ids)));
}

// game_check_in() sends "1" for this kind without looking at the data; rejoin_game() sends the
// data itself, so it is filled in to match.
void GameService::send_pickup(Request& r) { add_action(r, ActionKind::pickup, "1", Move::pick_up()); }

void GameService::send_pickup_fd(Request& r) {
    std::optional<int> card = as_int(read(r.text, {"game_id", "my_id", "turn_id", "card"})[3]);
    // The cards of one deck are numbered 0 to 51.
    if (!card || *card < 0 || *card > 51) return r.fail(400, "bad card");
    add_action(r, ActionKind::pickup_fd, std::to_string(*card), Move::turn_over(*card));
}

void GameService::update_cards(Request& r) {
    // Read before the other fields, because the tags of the six hand lists depend on which seat is
    // sending.
    std::optional<int> seat = as_seat(Common::get_xml_data(r.text, "myid"));
    if (!seat) return r.fail(400, "bad seat");
    std::string own = "player" + std::to_string(*seat), other = "player" + std::to_string(1 - *seat);
    // Fields 5 to 7 are the sender's own lists and 8 to 10 the friend's, whichever seat sends; the
    // index table below sorts them by seat number.
    Fields f = read(r.text, {"game_id", "myid", "deck", "pile", "cleared", own + "_hand", own + "_fu", own + "_fd",
                             other + "_hand", other + "_fu", other + "_fd"});
    std::optional<int> id = as_int(f[0]);
    if (!id) return r.fail(400, "bad game");
    std::array<std::string, 9> table;
    TableLists lists;
    // Stored by seat number: deck, pile, cleared, then seat 0's and seat 1's three lists.
    const size_t from[9] = {2, 3, 4, size_t(*seat == 0 ? 5 : 8), size_t(*seat == 0 ? 6 : 9), size_t(*seat == 0 ? 7 : 10),
                            size_t(*seat == 0 ? 8 : 5), size_t(*seat == 0 ? 9 : 6), size_t(*seat == 0 ? 10 : 7)};
    // For a sender in seat 1, i = 3 (seat 0's hand) takes field 8, the friend's hand, and i = 6
    // takes field 5, his own.
    for (size_t i = 0; i < 9; ++i) {
        std::optional<std::string>& list = f.values[from[i]];
        std::optional<CardList> cards = list ? read_card_list(*list) : std::nullopt;
        if (!cards) return r.fail(400, "bad card list");
        // The text is kept exactly as sent, since the fingerprint is computed over it; `lists`
        // holds the same cards in parsed form for the check against the moves. An index occurs
        // once in `from`, so no list is moved out twice.
        table[i] = std::move(*list);
        lists[i] = *cards;
    }
    on_seat(*id, *seat, r, ProtocolError::unknown, [=, this](Game& found, Request& r) {
        Game* game = &found;
        // The fingerprint the phones compare (every list but the burnt cards, joined, seat 0's first),
        // worked out only when the seat's moves do not lead to the upload.
        const auto agreed = [&] {
            // The last parity the other seat reported. With none reported there is nothing to
            // agree with, and an empty text must not count as a match.
            const std::string& theirs = game->seats[static_cast<size_t>(1 - *seat)].parity;
            if (theirs.empty()) return false;
            std::string joined;
            // Index 2, the cleared cards, is left out. The order has to be the one the phones use,
            // or equal tables would give different fingerprints.
            for (size_t i : {0, 1, 3, 4, 5, 6, 7, 8}) joined += table[i];
            return Common::tamber_encode(settings_.check_prefix, joined, 8) == theirs;
        };
        if (std::string why = follow_upload(*game, *seat, lists, agreed); !why.empty()) return r.refuse(why);
        game->table = table;
        game->has_table = true;
        // The last number given out, so the table counts as holding every action so far. With
        // next_seq at 8 it becomes 7, and rejoin_game() later adds the actions from 8 on.
        game->table_seq = game->next_seq - 1;
        // Together with the turn number below, this lets rejoin_game() see whether the table was
        // sent by the seat still to move, in that same turn.
        game->table_seat = *seat;
        game->table_turn_id = game->turn_id;
        // Actions both handed on and in this table are needed no more.
        game->actions.erase(std::remove_if(game->actions.begin(), game->actions.end(),
                                           [&](const Action& a) {
                                               // The mark looked up is that of the seat receiving
                                               // the action, not the one that made it. An action
                                               // the friend has not been handed yet stays, although
                                               // the table already contains it, so that his polls
                                               // can still deliver it.
                                               return a.seq <= game->table_seq &&
                                                      a.seq <= game->seats[static_cast<size_t>(1 - a.seat)].delivered;
                                           }),
                            game->actions.end());
        r.reply.body = error_tag(ProtocolError::none);
        persist(*game, r);
    });
}

void GameService::next_turn(Request& r) {
    Fields f = read(r.text, {"game_id", "my_id", "turn"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    // The value names the seat that is to play next, so it has to pass the same test as a seat.
    std::optional<int> turn = as_seat(f[2]);
    if (!id || !seat || !turn) return r.fail(400, "bad field");
    on_seat(*id, *seat, r, ProtocolError::unknown, [=, this](Game& found, Request& r) {
        Game* game = &found;
        Seat& me = game->seats[static_cast<size_t>(*seat)];
        // Checked before anything is counted up, as a refused handover must leave turn_id where
        // both phones expect it.
        if (std::string why = hand_over(*game, *seat, *turn); !why.empty()) return r.refuse(why);
        game->turn_id += 1;
        game->turn = *turn;
        game->last_ender = *seat;
        game->clock_ms = r.now;
        // The sender knows the turn he has just begun. Going from turn 4 to 5 sets his mark to 5
        // while the friend's is still 4, so game_check_in() announces 5 to the friend alone.
        me.known_turn = game->turn_id;
        r.reply.body = error_tag(ProtocolError::none) + el("turn_id", game->turn_id) + el("turn", game->turn);
        persist(*game, r);
    });
}

void GameService::get_turn(Request& r) {
    Fields f = read(r.text, {"game_id", "myid", "parity"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    if (!id || !seat || !plain_parity(f[2])) return r.fail(400, "bad field");
    on_seat(*id, *seat, r, ProtocolError::server, [=](Game& found, Request& r) {
        Game* game = &found;
        Seat& me = game->seats[static_cast<size_t>(*seat)];
        const Seat& other = game->seats[static_cast<size_t>(1 - *seat)];
        if (f[2]) me.report_parity(*f[2], r.now);
        // The question makes sense only after the friend has ended a turn; before that the seat is
        // told to go on waiting.
        if (game->last_ender != 1 - *seat) return r.answer(error_tag(ProtocolError::unknown), "other has not moved");
        // In both results 2 stands for a match and 1 for none. With the game at turn 5, a friend
        // known to be at 5 gives 2, one still at 4 gives 1.
        int turn_matches = other.known_turn >= game->turn_id ? 2 : 1;
        // Two seats that have not reported a parity would compare equal as empty texts, so an
        // empty one is ruled out first.
        int parity_matches = !me.parity.empty() && me.parity == other.parity ? 2 : 1;
        r.answer(error_tag(ProtocolError::none) + el("turn_matches", turn_matches) + el("parity_matches", parity_matches) +
                 el("turn_id", game->turn_id) + el("turn", game->turn));
    });
}

void GameService::request_sync(Request& r) {
    on_game_request(r, ProtocolError::unknown, [=](Game& found, Request& r) {
        Game* game = &found;
        if (!game->has_table) return r.answer(error_tag(ProtocolError::unknown), "no table stored");
        // Must stay in the order in which update_cards() fills game->table, since the tags are
        // matched to the lists by index alone.
        static const char* const tags[9] = {"deck", "pile", "cleared", "player0_hand", "player0_fu", "player0_fd",
                                            "player1_hand", "player1_fu", "player1_fd"};
        std::string body = error_tag(ProtocolError::none);
        for (size_t i = 0; i < 9; ++i) body += el(tags[i], game->table[i]);
        r.answer(std::move(body));
    });
}

// A phone that comes back to its game: everything it needs to lay the table out as it stands, with the
// actions since the last table. The friend's actions are handed over here, so no poll repeats them.
void GameService::rejoin_game(Request& r) {
    Fields f = read(r.text, {"game_id", "my_id"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    if (!id || !seat) return r.fail(400, "bad game or seat");
    on_seat(*id, *seat, r, ProtocolError::unknown, [=, this](Game& found, Request& r) {
        Game* game = &found;
        Seat& me = game->seats[static_cast<size_t>(*seat)];
        const Seat& other = game->seats[static_cast<size_t>(1 - *seat)];
        const bool both = game->seats[0].rearranged && game->seats[1].rearranged;
        // Status is 0 for over, 9 for abandoned and 1 for running. The end is told at once, unlike
        // in game_check_in(), because the reply carries all the open moves too. `rearranged` is 0
        // before this seat has arranged, 1 while it waits for the friend and 2 when both have;
        // until then the friend's lists go out empty. The clock's age is 0 when no clock was
        // started.
        std::string body = error_tag(ProtocolError::none) + el("status", game->over ? "0" : game->abandoned ? "9" : "1") +
                           el("pickup_on", game->pickup_on ? 1 : 0) + el("sevens_on", game->sevens_on ? 1 : 0) +
                           el("game_deck", Common::Card_List_CSV(game->deck)) +
                           el("rearranged", me.rearranged ? (both ? 2 : 1) : 0) + el("own_hand", me.hand) +
                           el("own_fu", me.fu) + el("own_fd", me.fd) + el("opponent_hand", both ? other.hand : "") +
                           el("opponent_fu", both ? other.fu : "") + el("opponent_fd", both ? other.fd : "") +
                           el("first_turn", game->first_turn) + el("turn", game->turn) +
                           el("turn_id", game->turn_id) + el("last_ender", game->last_ender) +
                           el("clock_age", static_cast<int>(game->clock_ms > 0 ? (r.now - game->clock_ms) / 1000 : 0));
        // The table's sender was handing the turn over when it was sent in the turn he still holds.
        const bool ending = game->has_table && game->table_seat == game->turn && game->table_turn_id == game->turn_id;
        body += el("has_table", game->has_table ? 1 : 0) + el("ending", ending ? 1 : 0);
        static const char* const tags[9] = {"deck", "pile", "cleared", "player0_hand", "player0_fu", "player0_fd",
                                            "player1_hand", "player1_fu", "player1_fd"};
        // The nine tags are sent without a table too, just empty, so the reply has the same shape
        // in both cases.
        for (size_t i = 0; i < 9; ++i) body += el(tags[i], game->has_table ? game->table[i] : "");
        std::string moves;
        // Starts from the present mark, so it can rise but not fall.
        int latest_other = me.delivered;
        for (const Action& action : game->actions) {
            // Comes before the test against the table: an action the table already shows counts as
            // handed over too. With a table at 7 and the friend's 6 and 9 and an own 8 waiting,
            // `moves` lists 8 and 9 and the mark becomes 9.
            if (action.seat != *seat) latest_other = std::max(latest_other, action.seq);
            if (action.seq <= game->table_seq) continue;
            if (!moves.empty()) moves += "|";
            moves += el("seat", action.seat) + el("kind", static_cast<int>(action.kind)) + el("data", action.data);
        }
        body += el("moves", moves);
        r.reply.body = std::move(body);
        // Without new actions of the friend nothing in the game has changed, and the reply need
        // not wait for the store.
        if (latest_other == me.delivered) return r.finish();
        me.delivered = latest_other;
        persist(*game, r);
    });
}

void GameService::set_game_over(Request& r) {
    on_game_request(r, ProtocolError::unknown, [=, this](Game& found, Request& r) {
        Game* game = &found;
        r.reply.body = error_tag(ProtocolError::none);
        if (game->over) return r.finish();
        // The server's own view of the game decides whether it has ended, not the phone's word.
        if (std::string why = check_game_over(*game); !why.empty()) return r.refuse(why);
        // The friend hears of it from game_check_in() together with or after the last move he has
        // still to see. A finished game can no longer become abandoned.
        game->over = true;
        persist(*game, r);
    });
}

void GameService::handle_picture(std::string_view name, Request& r) {
    constexpr std::string_view suffix = ".jpg";
    // A name of just the suffix is turned away here as well, so there is at least one digit
    // position left to look at.
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
        return r.fail(404, "no such picture");
    std::string_view digits = name.substr(0, name.size() - suffix.size());
    // Ten digits are enough for the largest int, 2147483647. Letting through digits alone keeps
    // signs, spaces and slashes away from the number.
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return r.fail(404, "no such picture");
    std::optional<int> number = Common::parse_int(digits);
    // random_picture_number() gives out 100 and up, so a lower number cannot be an uploaded
    // picture and the store is not asked.
    if (!number || *number < 100) return r.fail(404, "no such picture");
    std::shared_ptr<const std::string> data;
    {
        std::lock_guard lock(pictures_mutex_);
        auto found = pictures_.find(*number);
        // Just the pointer is copied under the lock. The bytes stay alive through it even if
        // sweep() removes the picture from the cache meanwhile.
        if (found != pictures_.end()) data = found->second;
    }
    if (data) {
        r.reply.content_type = "image/jpeg";
        return r.answer(*data);
    }
    // Read on the store's thread, so a network thread never waits for the disk or a commit.
    auto shared = std::make_shared<Request>(std::move(r));
    // Filled by the job on the store and read by the callback after it, so both closures share it.
    auto stored = std::make_shared<std::optional<std::string>>();
    writer_.submit([stored, number = *number](GameStore& store) { *stored = store.get_picture(number); },
                   [this, shared, stored, number = *number](bool ok) {
                       if (!ok) return shared->fail(500, "store failed");
                       if (!*stored) return shared->fail(404, "no such picture");
                       auto picture = std::make_shared<const std::string>(std::move(**stored));
                       {
                           std::lock_guard lock(pictures_mutex_);
                           // The cache takes in pictures until it holds 20000 and then no more;
                           // the others are read from the store at each request.
                           if (pictures_.size() < 20000) pictures_[number] = picture;
                       }
                       shared->reply.content_type = "image/jpeg";
                       shared->answer(*picture);
                   });
}

void GameService::handle_upload(const HttpRequestView& http, Request& r) {
    // The 64 KB leave room for the form's boundaries, headers and device id. The picture itself is
    // held to the exact limit further down, when the parts are known.
    if (http.body.size() > settings_.max_upload_bytes + 64 * 1024) return r.fail(413, "upload too large");
    if (!limits_->take("upload", r.peer, per_minute(settings_.uploads_per_min), r.now))
        return r.fail(429, "too many uploads");
    std::optional<std::vector<MultipartPart>> parts = parse_multipart(http.content_type, http.body);
    if (!parts) return r.fail(400, "not a multipart form");
    // Both point into `parts`, which lives until this function returns. When a name occurs twice
    // the last part is used.
    const MultipartPart* device = nullptr;
    const MultipartPart* picture = nullptr;
    for (const MultipartPart& part : *parts) {
        if (part.name == "device_id") device = &part;
        if (part.name == "UserPic") picture = &part;
    }
    if (!device || !plain_code(device->data, 32)) return r.fail(400, "bad device_id");
    if (!picture) return r.fail(400, "missing UserPic");
    if (picture->data.size() > settings_.max_upload_bytes) return r.fail(413, "picture over 2 MB");
    auto shared = std::make_shared<Request>(std::move(r));
    // Copied, because the form is gone by the time the decoder calls back.
    std::string device_id = device->data;
    bool queued = decoder_->submit(shared->peer, std::move(picture->data),
                                   [this, shared, device_id](std::optional<std::string> jpeg, std::string why) {
                                       if (!jpeg) return shared->fail(400, "not a usable JPEG: " + why);
                                       // What is stored is the JPEG handed over by the decoder.
                                       store_picture(shared, std::move(*jpeg), device_id);
                                   });
    // The request stays reachable through `shared`, so it can still be answered when the decoder's
    // queue does not take the picture.
    if (!queued) shared->fail(503, "too many pictures being decoded");
}

void GameService::store_picture(std::shared_ptr<Request> request, std::string jpeg, std::string device_id) {
    // Set by the store job and read by the callback. It stays 0 until a number has been taken, and
    // 0 is no valid picture number.
    auto number = std::make_shared<int>(0);
    auto stored = std::make_shared<const std::string>(std::move(jpeg));
    const int64_t now = request->now;
    writer_.submit(
        [number, stored, device_id, now](GameStore& store) {
            // A number already taken is drawn again; with 2^31 of them that is rare.
            for (int attempt = 0; attempt < 16 && *number == 0; ++attempt) {
                int candidate = random_picture_number();
                if (store.add_picture(candidate, *stored, device_id, now)) *number = candidate;
            }
        },
        [this, request, number, stored, now](bool ok) {
            // Covers a failed commit as well as sixteen draws that all hit numbers in use.
            if (!ok || *number == 0) return request->fail(500, "store failed");
            {
                std::lock_guard lock(pictures_mutex_);
                if (pictures_.size() < 20000) pictures_[*number] = stored;
                // The row has just been written with this time, so the first uses of the new
                // picture within the hour need no write of their own.
                pictures_marked_[*number] = now;
            }
            // For an upload the reply's game id carries the picture number.
            request->reply.game_id = *number;
            request->answer(error_tag(ProtocolError::none) + el("avatar_id", *number));
        });
}

void GameService::picture_used(int avatar, int64_t now) {
    if (avatar < 99) return;
    {
        std::lock_guard lock(pictures_mutex_);
        // A number not seen before is entered with a mark of 0, which lies far enough back for the
        // test below to let it through.
        int64_t& marked = pictures_marked_[avatar];
        if (now - marked < picture_mark_every_ms) return;
        // Marked before the job is submitted and still under the lock, so two requests at the same
        // moment lead to one write.
        marked = now;
    }
    // No callback, since no request waits for this. A mark that could not be written is tried
    // again at the first use after the interval.
    writer_.submit([avatar, now](GameStore& store) { store.mark_pictures_used({avatar}, now); }, nullptr);
}

// Counts the marks, not the pictures held in the cache.
size_t GameService::pictures_remembered() const {
    std::lock_guard lock(pictures_mutex_);
    return pictures_marked_.size();
}

// Housekeeping for everything that would otherwise grow without end: idle games, address limits,
// picture marks and unused pictures.
void GameService::sweep() {
    int64_t now = clock_.now_ms();
    // Widened before multiplying, as the milliseconds leave the range of an int from 597 hours on.
    games_->sweep(now, int64_t(settings_.idle_game_hours) * 3600 * 1000);
    limits_->sweep(now);
    {
        // A mark older than the interval throttles nothing, and numbers that name no picture are
        // never removed with one: kept, they would pile up with every number a client makes up.
        std::lock_guard lock(pictures_mutex_);
        std::erase_if(pictures_marked_, [now](const auto& mark) { return now - mark.second >= picture_mark_every_ms; });
    }
    // 30 days are 2,592,000,000 ms, already too many for an int, hence the 64-bit factor in front.
    const int64_t unused_since = now - int64_t(settings_.picture_keep_days) * 24 * 3600 * 1000;
    writer_.submit(
        [this, unused_since](GameStore& store) {
            // The rows go first, without the lock, so picture requests served from memory do not
            // wait for the store.
            std::vector<int> removed = store.remove_pictures_unused_since(unused_since);
            std::lock_guard lock(pictures_mutex_);
            for (int number : removed) {
                // Without this the cache would go on serving a picture whose row is gone. A reply
                // that already holds the pointer keeps its bytes.
                pictures_.erase(number);
                pictures_marked_.erase(number);
            }
        },
        nullptr);
}

}  // namespace valcor::server
