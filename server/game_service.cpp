#include "server/game_service.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "online/common/common.h"
#include "server/ad_campaigns.h"
#include "server/multipart.h"
#include "server/picture.h"
#include "server/request_text.h"

namespace valcor::server {

namespace {

// No 0/O or 1/I/L, so a code read aloud or typed cannot be mistaken.
constexpr std::string_view code_alphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

uint32_t random_below(uint32_t bound) {
    // Rejection sampling keeps the draw uniform.
    uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
            throw std::runtime_error("no random source");
        if (value < limit) return value % bound;
    }
}

std::vector<int> shuffled_deck() {
    std::vector<int> deck(52);
    for (int i = 0; i < 52; ++i) deck[static_cast<size_t>(i)] = i;
    for (size_t i = deck.size() - 1; i > 0; --i) std::swap(deck[i], deck[random_below(static_cast<uint32_t>(i + 1))]);
    return deck;
}

// Opening rank of a hand: the lowest card of 3 or more other than a 10, failing that a 10, failing
// that a 2. Lower ranks open.
int opening_rank(const std::string& hand) {
    int best = 1000;
    for (int id : Common::read_card_list(hand)) {
        int value = Common::card_value(id);
        int rank = value == 2 ? 200 : value == 10 ? 100 : value;
        best = std::min(best, rank);
    }
    return best;
}

std::string random_code() {
    std::string code;
    for (int i = 0; i < 5; ++i) code.push_back(code_alphabet[random_below(code_alphabet.size())]);
    return code;
}

// A new game under a code (a fresh random one when empty); a rematch keeps the seats and rules of the
// previous game.
std::shared_ptr<Game> fresh_game(const std::string& code, const Game* previous, int64_t now) {
    auto game = std::make_shared<Game>();
    // Random ids so that one game's number tells nothing about another's.
    game->id = static_cast<int>(random_below(0x7FFFFFFF - 1) + 1);
    game->code = code.empty() ? random_code() : code;
    if (previous) {
        game->generation = previous->generation + 1;
        game->pickup_on = previous->pickup_on;
        game->sevens_on = previous->sevens_on;
        for (size_t s = 0; s < 2; ++s) {
            game->seats[s].device = previous->seats[s].device;
            game->seats[s].name = previous->seats[s].name;
            game->seats[s].avatar = previous->seats[s].avatar;
        }
    }
    game->deck = shuffled_deck();
    game->created_ms = now;
    game->last_active_ms = now;
    for (Seat& seat : game->seats) seat.last_seen_ms = now;
    return game;
}

std::string el(std::string_view tag, std::string_view value) { return Common::element(tag, value); }
std::string el(std::string_view tag, int value) { return Common::element(tag, value); }

// A token bucket: refills at `per_second` up to `burst`, starts full, and each request takes one.
bool take_token(double& tokens, int64_t& updated_ms, int64_t now, double per_second, double burst) {
    tokens = tokens < 0 ? burst
                        : std::min(burst, tokens + per_second * static_cast<double>(now - updated_ms) / 1000.0);
    updated_ms = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
}

}  // namespace

int first_turn_for(const std::string& hand0, const std::string& hand1) {
    return opening_rank(hand1) < opening_rank(hand0) ? 1 : 0;
}

struct GameService::Request {
    Respond respond;
    Reply reply;
    std::string text;  // the decoded request text
    std::string peer;
    int64_t now = 0;
    // Run against a shared database: the reply waits until the batch is written.
    bool deferred = false;
    bool changed = false;

    void finish() { respond(std::move(reply)); }
    void answer(std::string body, std::string outcome = "ok") {
        reply.body = std::move(body);
        reply.outcome = std::move(outcome);
        finish();
    }
    void fail(int status, std::string why) {
        reply.status = status;
        reply.body = el("error", 1) + el("message", why);
        reply.outcome = std::move(why);
        finish();
    }
};

GameService::GameService(const Settings& settings, GameStore& store, const Clock& clock)
    : settings_(settings), clock_(clock), writer_(store), ads_(std::make_unique<AdCampaigns>(settings.data_dir)) {
    std::string shared_url = store.shared_url();
    if (shared_url.empty()) {
        load();
        return;
    }
    shared_ = std::make_unique<SharedGames>(shared_url, settings.store_connections, clock, settings.presence_flush_ms,
                                            settings.store_batch_us);
}

void GameService::drain() {
    if (shared_) shared_->drain();
    writer_.drain();
}

GameService::~GameService() = default;

void GameService::load() {
    std::vector<StoredGame> stored = writer_.read([](GameStore& store) { return store.load_games(); });
    int64_t now = clock_.now_ms();
    std::unique_lock lock(games_mutex_);
    for (const StoredGame& row : stored) {
        auto game = std::make_shared<Game>();
        if (!Game::restore(*game, row.state)) continue;
        game->id = row.id;
        game->last_active_ms = row.updated_ms;
        // Nobody could poll while the server was down; the timeout counts again from the restart.
        for (Seat& seat : game->seats) seat.last_seen_ms = now;
        // Only the seat that ended the last turn is known to hold the current turn_id.
        if (game->last_ender >= 0) game->seats[static_cast<size_t>(game->last_ender)].known_turn = game->turn_id;
        auto current = codes_.find(game->code);
        if (current == codes_.end() || games_[current->second]->generation < game->generation)
            codes_[game->code] = game->id;
        if (!game->seats[0].device.empty()) hosted_[game->seats[0].device] = game->code;
        games_[game->id] = std::move(game);
    }
}

std::string GameService::store_figures() const { return shared_ ? shared_->figures() : std::string(); }

size_t GameService::live_games() const {
    if (shared_) return shared_->cached_games();
    std::shared_lock lock(games_mutex_);
    return games_.size();
}

std::shared_ptr<Game> GameService::find_game(int id) const {
    std::shared_lock lock(games_mutex_);
    auto found = games_.find(id);
    return found == games_.end() ? nullptr : found->second;
}

// Called with games_mutex_ held exclusively.
std::shared_ptr<Game> GameService::create_game(const std::string& code_to_reuse, const Game* previous, int64_t now) {
    std::shared_ptr<Game> game;
    do {
        game = fresh_game(code_to_reuse, previous, now);
    } while (games_.count(game->id) || (code_to_reuse.empty() && codes_.count(game->code)));
    games_[game->id] = game;
    codes_[game->code] = game->id;
    return game;
}

void GameService::on_game(int id, Request& r, std::string not_found, GameWork work) {
    if (!shared_) {
        std::shared_ptr<Game> game = find_game(id);
        if (!game) return r.answer(std::move(not_found), "unknown game");
        std::lock_guard lock(game->mutex);
        return work(*game, r);
    }
    auto original = std::make_shared<Request>(std::move(r));
    shared_->submit(id, [original, not_found = std::move(not_found), work = std::move(work)](Game* game) {
        // Each run starts from the request as it came, so a run again after a conflict is clean.
        Request attempt = *original;
        attempt.deferred = true;
        auto reply = std::make_shared<Reply>();
        attempt.respond = [reply](Reply given) { *reply = std::move(given); };
        if (game) {
            work(*game, attempt);
        } else {
            attempt.answer(not_found, "unknown game");
        }
        SharedGames::Outcome outcome;
        outcome.changed = attempt.changed;
        outcome.answer = [original, reply](bool ok) {
            if (!ok) return original->fail(500, "store failed");
            original->respond(std::move(*reply));
        };
        return outcome;
    });
}

void GameService::on_seat(int id, int seat, Request& r, std::string not_found, GameWork work) {
    r.reply.game_id = id;
    // Every request of a seat is rate-limited and counts as the seat being there.
    on_game(id, r, std::move(not_found), [this, seat, work = std::move(work)](Game& game, Request& r) {
        if (!seat_allowed(game, seat, r.now)) return r.fail(429, "rate limited");
        game.seats[static_cast<size_t>(seat)].last_seen_ms = r.now;
        game.last_active_ms = r.now;
        work(game, r);
    });
}

void GameService::persist(Game& game, Request& r) {
    if (r.deferred) {
        r.changed = true;
        return r.finish();
    }
    StoredGame row{game.id, game.code, r.now, game.snapshot()};
    auto shared = std::make_shared<Request>(std::move(r));
    writer_.submit([row = std::move(row)](GameStore& store) { store.put_game(row); },
                   [shared](bool ok) {
                       if (!ok) {
                           shared->fail(500, "store failed");
                           return;
                       }
                       shared->finish();
                   });
}

bool GameService::seat_allowed(Game& game, int seat, int64_t now) {
    Seat& s = game.seats[static_cast<size_t>(seat)];
    return take_token(s.tokens, s.tokens_ms, now, settings_.seat_requests_per_s, settings_.seat_burst);
}

bool GameService::address_allowed(std::unordered_map<std::string, Bucket>& buckets, std::string_view peer,
                                  double per_minute) {
    int64_t now = clock_.now_ms();
    std::lock_guard lock(buckets_mutex_);
    Bucket& bucket = buckets[std::string(peer)];
    return take_token(bucket.tokens, bucket.updated_ms, now, per_minute / 60.0, std::max(1.0, per_minute));
}

void GameService::handle(const HttpRequestView& http, Respond respond) {
    Request request;
    request.respond = std::move(respond);
    request.peer = std::string(http.peer);
    request.now = clock_.now_ms();

    std::string_view target = http.target;
    size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    constexpr std::string_view root = "/Valcor/";
    if (path.substr(0, root.size()) != root) {
        request.reply.endpoint = "-";
        return request.fail(404, "not found");
    }
    std::string_view endpoint = path.substr(root.size());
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
        reply.endpoint = request.reply.endpoint;
        return request.respond(std::move(reply));
    }
    if (http.method != "GET") return request.fail(405, "method not allowed");
    dispatch_endpoint(endpoint, query, request);
}

void GameService::dispatch_endpoint(std::string_view endpoint, std::string_view query, Request& r) {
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
    if (query.size() > settings_.max_query_bytes) return r.fail(414, "query too long");
    std::optional<std::string> body = query_value(query, "p");
    std::optional<std::string> check = query_value(query, "k");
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
    std::vector<std::optional<std::string>> values;
    const std::optional<std::string>& operator[](size_t i) const { return values[i]; }
};

Fields read(const std::string& text, std::vector<std::string> tags) { return Fields{read_fields(text, tags)}; }

std::optional<int> as_int(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return Common::parse_int(*value);
}

std::optional<int> as_seat(const std::optional<std::string>& value) {
    std::optional<int> seat = as_int(value);
    if (seat && (*seat == 0 || *seat == 1)) return seat;
    return std::nullopt;
}

bool plain_parity(const std::optional<std::string>& value) {
    if (!value) return false;
    if (value->empty()) return true;
    return plain_code(*value, 32);
}

}  // namespace

void GameService::new_game(Request& r) {
    Fields f = read(r.text, {"version", "player_name", "avatar_id", "device_code", "pickup_on", "sevens_on"});
    std::optional<int> version = as_int(f[0]);
    if (!version || *version < 2) return r.answer(el("error", 3), "old version");
    if (settings_.maintenance) return r.answer(el("error", 4), "maintenance");
    std::optional<int> avatar = as_int(f[2]);
    if (!f[1] || !avatar || *avatar < 0) return r.fail(400, "bad name or avatar");
    if (!f[3] || !plain_code(*f[3], 32)) return r.fail(400, "bad device code");
    if (!address_allowed(new_game_buckets_, r.peer, settings_.new_games_per_min))
        return r.fail(429, "too many new games");
    std::string device = *f[3];
    if (shared_) return new_game_shared(r, device, clean_name(*f[1]), *avatar, f[4] && *f[4] == "1", f[5] && *f[5] == "1");

    std::shared_ptr<Game> game;
    {
        std::unique_lock lock(games_mutex_);
        // The host of a finished game asking again gets a rematch under the same code.
        std::shared_ptr<Game> previous;
        auto hosted = hosted_.find(device);
        if (hosted != hosted_.end()) {
            auto code = codes_.find(hosted->second);
            if (code != codes_.end()) {
                auto found = games_.find(code->second);
                if (found != games_.end() && found->second->seats[0].device == device) {
                    std::lock_guard game_lock(found->second->mutex);
                    if (found->second->finished()) previous = found->second;
                }
            }
        }
        if (!previous && games_.size() >= settings_.max_games) return r.answer(el("error", 1), "too many games");
        if (previous) {
            std::lock_guard game_lock(previous->mutex);
            game = create_game(previous->code, previous.get(), r.now);
        } else {
            game = create_game("", nullptr, r.now);
        }
        hosted_[device] = game->code;
    }
    std::lock_guard lock(game->mutex);
    Seat& host = game->seats[0];
    host.joined = true;
    host.device = device;
    host.name = clean_name(*f[1]);
    host.avatar = *avatar;
    game->pickup_on = f[4] && *f[4] == "1";
    game->sevens_on = f[5] && *f[5] == "1";
    r.reply.game_id = game->id;
    r.reply.body = el("error", 0) + el("game_code", game->code) + el("game_id", game->id) + el("player_id", 0);
    persist(*game, r);
}

void GameService::join_game(Request& r) {
    Fields f = read(r.text, {"version", "game_code", "player_name", "avatar_id", "device_code"});
    std::optional<int> version = as_int(f[0]);
    if (!version || *version < 1) return r.answer(el("error", 3), "old version");
    std::optional<int> avatar = as_int(f[3]);
    if (!f[2] || !avatar || *avatar < 0) return r.fail(400, "bad name or avatar");
    if (!f[4] || !plain_code(*f[4], 32)) return r.fail(400, "bad device code");
    std::string code = f[1] ? *f[1] : std::string();
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    if (code.size() != 5 || !plain_code(code, 5)) return r.answer(el("error", 2), "unknown code");
    std::string device = *f[4];
    if (shared_) return join_game_shared(r, code, device, clean_name(*f[2]), *avatar);

    std::shared_ptr<Game> game;
    {
        std::unique_lock lock(games_mutex_);
        auto found = codes_.find(code);
        if (found == codes_.end()) return r.answer(el("error", 2), "unknown code");
        game = games_.at(found->second);
        std::unique_lock game_lock(game->mutex);
        if (game->finished()) {
            // A finished game's code starts a rematch: fresh game and deck, the same seats.
            std::shared_ptr<Game> previous = game;
            game = create_game(previous->code, previous.get(), r.now);
        }
    }
    std::lock_guard lock(game->mutex);
    join_seat(*game, r, device, clean_name(*f[2]), *avatar);
}

// Seats are given by device: a device already seated gets its seat again, a new one the free seat.
void GameService::join_seat(Game& game, Request& r, const std::string& device, const std::string& name, int avatar) {
    int seat = -1;
    for (int s = 0; s < 2; ++s)
        if (game.seats[static_cast<size_t>(s)].device == device) seat = s;
    if (seat < 0 && !game.seats[1].joined && !game.started) seat = 1;
    r.reply.game_id = game.id;
    if (seat < 0) return r.answer(el("error", 9), "game full");
    Seat& player = game.seats[static_cast<size_t>(seat)];
    player.joined = true;
    player.device = device;
    player.name = name;
    player.avatar = avatar;
    player.last_seen_ms = r.now;
    game.last_active_ms = r.now;
    r.reply.body = el("error", 0) + el("player_id", seat) + el("game_id", game.id) + el("host", game.seats[0].name) +
                   el("game_code", game.code);
    persist(game, r);
}

// The lobby on a shared database: codes, rematches and hosts are looked up there, and a new game is
// an insert that the database refuses when another process took the same code or rematch first.
void GameService::new_game_shared(Request& r, const std::string& device, const std::string& name, int avatar,
                                  bool pickup_on, bool sevens_on) {
    auto original = std::make_shared<Request>(std::move(r));
    shared_->run_task(std::hash<std::string>()(device), [=](PgConnection& connection) {
        std::shared_ptr<Game> previous;
        if (std::optional<SharedGames::Row> hosted = SharedGames::latest_hosted_by(connection, device)) {
            Game last;
            if (Game::restore(last, hosted->state) && last.seats[0].device == device && last.finished()) {
                std::optional<SharedGames::Row> current = SharedGames::latest_for_code(connection, last.code);
                if (current && current->id == hosted->id) {
                    previous = std::make_shared<Game>();
                    Game::restore(*previous, hosted->state);
                }
            }
        }
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::shared_ptr<Game> game = fresh_game(previous ? previous->code : "", previous.get(), original->now);
            Seat& host = game->seats[0];
            host.joined = true;
            host.device = device;
            host.name = name;
            host.avatar = avatar;
            game->pickup_on = pickup_on;
            game->sevens_on = sevens_on;
            if (SharedGames::insert_game(connection, *game, original->now)) {
                original->reply.game_id = game->id;
                return original->answer(el("error", 0) + el("game_code", game->code) + el("game_id", game->id) +
                                        el("player_id", 0));
            }
            // The rematch was started elsewhere meanwhile: a game under a new code, as when the code is taken.
            previous.reset();
        }
        original->fail(500, "no free game code");
    });
}

void GameService::join_game_shared(Request& r, const std::string& code, const std::string& device,
                                   const std::string& name, int avatar) {
    auto original = std::make_shared<Request>(std::move(r));
    shared_->run_task(std::hash<std::string>()(code), [=, this](PgConnection& connection) {
        std::optional<SharedGames::Row> row = SharedGames::latest_for_code(connection, code);
        Game current;
        if (!row || !Game::restore(current, row->state)) return original->answer(el("error", 2), "unknown code");
        int id = row->id;
        if (current.finished()) {
            // A finished game's code starts a rematch: fresh game and deck, the same seats.
            std::shared_ptr<Game> rematch = fresh_game(code, &current, original->now);
            if (SharedGames::insert_game(connection, *rematch, original->now)) {
                id = rematch->id;
            } else if (std::optional<SharedGames::Row> latest = SharedGames::latest_for_code(connection, code)) {
                id = latest->id;  // the other player's join made it first
            }
        }
        Request join = *original;
        on_game(id, join, el("error", 2), [=, this](Game& game, Request& request) {
            join_seat(game, request, device, name, avatar);
        });
    });
}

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

void GameService::waiting_check_in(Request& r) {
    Fields f = read(r.text, {"game_id", "myid"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    if (!id || !seat) return r.fail(400, "bad game or seat");
    on_seat(*id, *seat, r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        r.answer(el("error", 0) + el("status", game->started ? 1 : 0) + el("players", player_records(*game)));
    });
}

void GameService::on_game_request(Request& r, std::string not_found, GameWork work) {
    Fields f = read(r.text, {"game_id"});
    std::optional<int> id = as_int(f[0]);
    if (!id) return r.fail(400, "bad game");
    r.reply.game_id = *id;
    on_game(*id, r, std::move(not_found), [work = std::move(work)](Game& game, Request& r) {
        game.last_active_ms = r.now;
        work(game, r);
    });
}

void GameService::start_game(Request& r) {
    on_game_request(r, el("error", 1), [=, this](Game& found, Request& r) {
        Game* game = &found;
        if (!seat_allowed(*game, 0, r.now)) return r.fail(429, "rate limited");
        if (!game->seats[0].joined || !game->seats[1].joined) return r.answer(el("error", 1), "no opponent");
        r.reply.body = el("error", 0);
        if (game->started) return r.finish();
        game->started = true;
        game->clock_ms = r.now;
        persist(*game, r);
    });
}

void GameService::get_game(Request& r) {
    on_game_request(r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        r.answer(el("error", 0) + el("pickup_on", game->pickup_on ? 1 : 0) + el("sevens_on", game->sevens_on ? 1 : 0) +
                 el("deck", Common::Card_List_CSV(game->deck)));
    });
}

void GameService::game_check_in(Request& r) {
    Fields f = read(r.text, {"game_id", "myid", "turn_id", "parity"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    std::optional<int> turn_id = as_int(f[2]);
    if (!id || !seat || !turn_id || !plain_parity(f[3])) return r.fail(400, "bad field");
    on_seat(*id, *seat, r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        Seat& me = game->seats[static_cast<size_t>(*seat)];
        Seat& other = game->seats[static_cast<size_t>(1 - *seat)];
        me.known_turn = std::max(me.known_turn, *turn_id);
        if (f[3]) me.report_parity(*f[3], r.now);

        bool changed = false;
        if (!game->over && !game->abandoned && game->started &&
            (!other.joined || r.now - other.last_seen_ms > int64_t(settings_.player_timeout_s) * 1000)) {
            game->abandoned = true;  // stays so: the game cannot continue once a player has left
            changed = true;
        }
        // One action per reply, oldest first, so each reaches the other seat in exactly one reply.
        std::string discard, pickup, pickup_fd;
        const Action* pending = nullptr;
        size_t pending_count = 0;
        for (const Action& action : game->actions) {
            if (action.seat == *seat || action.seq <= me.delivered) continue;
            if (!pending) pending = &action;
            ++pending_count;
        }
        if (pending) {
            if (pending->kind == ActionKind::discard) discard = pending->data;
            if (pending->kind == ActionKind::pickup) pickup = "1";
            if (pending->kind == ActionKind::pickup_fd) pickup_fd = pending->data;
            me.delivered = pending->seq;
            int delivered = me.delivered;
            int mine = *seat;
            // Those after the last table stay for a phone that comes back to the game.
            const int table_seq = game->table_seq;
            game->actions.erase(std::remove_if(game->actions.begin(), game->actions.end(),
                                               [&](const Action& a) {
                                                   return a.seat != mine && a.seq <= delivered && a.seq <= table_seq;
                                               }),
                                game->actions.end());
            changed = true;
        }
        // The turn is handed over once every action of the mover has been handed on.
        std::string next_turn;
        if (game->last_ender == 1 - *seat && me.known_turn < game->turn_id && pending_count <= 1)
            next_turn = std::to_string(game->turn_id);
        std::string status = game->over ? "0" : game->abandoned ? "9" : "1";
        // How long the friend has not been heard of, and after how long the game gives up on him.
        const int64_t away_s = other.joined ? std::max<int64_t>(0, (r.now - other.last_seen_ms) / 1000) : 0;
        r.reply.body = el("error", 0) + el("discard", discard) + el("next_turn", next_turn) + el("pickup", pickup) +
                       el("pickup_fd", pickup_fd) + el("status", status) + el("turn_id", game->turn_id) +
                       el("turn", game->turn) + el("away", static_cast<int>(away_s)) +
                       el("leave_after", settings_.player_timeout_s);
        if (pending) r.reply.outcome = "delivered";
        if (changed) return persist(*game, r);
        r.finish();
    });
}

void GameService::send_rearrange(Request& r) {
    Fields f = read(r.text, {"game_id", "my_id", "deck", "fu", "fd", "hand"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    if (!id || !seat) return r.fail(400, "bad game or seat");
    std::array<std::string, 4> lists;
    for (size_t i = 0; i < 4; ++i) {
        if (!f[i + 2] || !Common::read_card_list_strict(*f[i + 2])) return r.fail(400, "bad card list");
        lists[i] = *f[i + 2];
    }
    on_seat(*id, *seat, r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        Seat& me = game->seats[static_cast<size_t>(*seat)];
        r.reply.body = el("error", 0);
        // Once both have arranged, the opening is fixed; a late repeat changes nothing.
        if (game->seats[0].rearranged && game->seats[1].rearranged) return r.finish();
        me.deck = lists[0];
        me.fu = lists[1];
        me.fd = lists[2];
        me.hand = lists[3];
        me.rearranged = true;
        if (game->seats[0].rearranged && game->seats[1].rearranged) {
            game->first_turn = first_turn_for(game->seats[0].hand, game->seats[1].hand);
            game->turn = game->first_turn;
            game->turn_id = 1;
            game->clock_ms = r.now;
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
    on_seat(*id, *seat, r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        int ready = int(game->seats[0].rearranged) + int(game->seats[1].rearranged);
        std::string body = el("error", 0) + el("players_ready", ready);
        if (ready == 2) {
            const Seat& other = game->seats[static_cast<size_t>(1 - *seat)];
            body += el("opponent_hand", other.hand) + el("opponent_fu", other.fu) + el("opponent_fd", other.fd) +
                    el("first_turn", game->first_turn) + el("turn_id", 1);
        }
        r.answer(std::move(body));
    });
}

void GameService::add_action(Request& r, ActionKind kind, std::string data) {
    Fields f = read(r.text, {"game_id", "my_id", "turn_id"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    if (!id || !seat || !as_int(f[2])) return r.fail(400, "bad field");
    on_seat(*id, *seat, r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        const int delivered = game->seats[static_cast<size_t>(1 - *seat)].delivered;
        if (std::count_if(game->actions.begin(), game->actions.end(),
                          [&](const Action& a) { return a.seat == *seat && a.seq > delivered; }) >= 64)
            return r.fail(429, "too many undelivered moves");
        game->actions.push_back(Action{game->next_seq++, *seat, kind, std::move(data)});
        game->clock_ms = r.now;
        r.reply.body = el("error", 0);
        persist(*game, r);
    });
}

void GameService::send_discard(Request& r) {
    std::optional<std::string> cards = read(r.text, {"game_id", "my_id", "turn_id", "cards"})[3];
    if (!cards) return r.fail(400, "missing cards");
    std::optional<std::vector<int>> ids = Common::read_card_list_strict(*cards);
    if (!ids || ids->empty()) return r.fail(400, "bad card list");
    add_action(r, ActionKind::discard, Common::Card_List_CSV(*ids));
}

void GameService::send_pickup(Request& r) { add_action(r, ActionKind::pickup, "1"); }

void GameService::send_pickup_fd(Request& r) {
    std::optional<int> card = as_int(read(r.text, {"game_id", "my_id", "turn_id", "card"})[3]);
    if (!card || *card < 0 || *card > 51) return r.fail(400, "bad card");
    add_action(r, ActionKind::pickup_fd, std::to_string(*card));
}

void GameService::update_cards(Request& r) {
    std::optional<int> seat = as_seat(Common::get_xml_data(r.text, "myid"));
    if (!seat) return r.fail(400, "bad seat");
    std::string own = "player" + std::to_string(*seat), other = "player" + std::to_string(1 - *seat);
    Fields f = read(r.text, {"game_id", "myid", "deck", "pile", "cleared", own + "_hand", own + "_fu", own + "_fd",
                             other + "_hand", other + "_fu", other + "_fd"});
    std::optional<int> id = as_int(f[0]);
    if (!id) return r.fail(400, "bad game");
    std::array<std::string, 9> table;
    // Stored by seat number: deck, pile, cleared, then seat 0's and seat 1's three lists.
    const size_t from[9] = {2, 3, 4, size_t(*seat == 0 ? 5 : 8), size_t(*seat == 0 ? 6 : 9), size_t(*seat == 0 ? 7 : 10),
                            size_t(*seat == 0 ? 8 : 5), size_t(*seat == 0 ? 9 : 6), size_t(*seat == 0 ? 10 : 7)};
    for (size_t i = 0; i < 9; ++i) {
        const std::optional<std::string>& list = f[from[i]];
        if (!list || !Common::read_card_list_strict(*list)) return r.fail(400, "bad card list");
        table[i] = *list;
    }
    on_seat(*id, *seat, r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        game->table = table;
        game->has_table = true;
        game->table_seq = game->next_seq - 1;
        game->table_seat = *seat;
        game->table_turn_id = game->turn_id;
        // Actions both handed on and in this table are needed no more.
        game->actions.erase(std::remove_if(game->actions.begin(), game->actions.end(),
                                           [&](const Action& a) {
                                               return a.seq <= game->table_seq &&
                                                      a.seq <= game->seats[static_cast<size_t>(1 - a.seat)].delivered;
                                           }),
                            game->actions.end());
        r.reply.body = el("error", 0);
        persist(*game, r);
    });
}

void GameService::next_turn(Request& r) {
    Fields f = read(r.text, {"game_id", "my_id", "turn"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    std::optional<int> turn = as_seat(f[2]);
    if (!id || !seat || !turn) return r.fail(400, "bad field");
    on_seat(*id, *seat, r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        Seat& me = game->seats[static_cast<size_t>(*seat)];
        game->turn_id += 1;
        game->turn = *turn;
        game->last_ender = *seat;
        game->clock_ms = r.now;
        me.known_turn = game->turn_id;
        r.reply.body = el("error", 0) + el("turn_id", game->turn_id) + el("turn", game->turn);
        persist(*game, r);
    });
}

void GameService::get_turn(Request& r) {
    Fields f = read(r.text, {"game_id", "myid", "parity"});
    std::optional<int> id = as_int(f[0]);
    std::optional<int> seat = as_seat(f[1]);
    if (!id || !seat || !plain_parity(f[2])) return r.fail(400, "bad field");
    on_seat(*id, *seat, r, el("error", 1), [=, this](Game& found, Request& r) {
        Game* game = &found;
        Seat& me = game->seats[static_cast<size_t>(*seat)];
        const Seat& other = game->seats[static_cast<size_t>(1 - *seat)];
        if (f[2]) me.report_parity(*f[2], r.now);
        if (game->last_ender != 1 - *seat) return r.answer(el("error", 2), "other has not moved");
        int turn_matches = other.known_turn >= game->turn_id ? 2 : 1;
        int parity_matches = !me.parity.empty() && me.parity == other.parity ? 2 : 1;
        r.answer(el("error", 0) + el("turn_matches", turn_matches) + el("parity_matches", parity_matches) +
                 el("turn_id", game->turn_id) + el("turn", game->turn));
    });
}

void GameService::request_sync(Request& r) {
    on_game_request(r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        if (!game->has_table) return r.answer(el("error", 2), "no table stored");
        static const char* const tags[9] = {"deck", "pile", "cleared", "player0_hand", "player0_fu", "player0_fd",
                                            "player1_hand", "player1_fu", "player1_fd"};
        std::string body = el("error", 0);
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
    on_seat(*id, *seat, r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        Seat& me = game->seats[static_cast<size_t>(*seat)];
        const Seat& other = game->seats[static_cast<size_t>(1 - *seat)];
        const bool both = game->seats[0].rearranged && game->seats[1].rearranged;
        std::string body = el("error", 0) + el("status", game->over ? "0" : game->abandoned ? "9" : "1") +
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
        for (size_t i = 0; i < 9; ++i) body += el(tags[i], game->has_table ? game->table[i] : "");
        std::string moves;
        int latest_other = me.delivered;
        for (const Action& action : game->actions) {
            if (action.seat != *seat) latest_other = std::max(latest_other, action.seq);
            if (action.seq <= game->table_seq) continue;
            if (!moves.empty()) moves += "|";
            moves += el("seat", action.seat) + el("kind", static_cast<int>(action.kind)) + el("data", action.data);
        }
        body += el("moves", moves);
        r.reply.body = std::move(body);
        if (latest_other == me.delivered) return r.finish();
        me.delivered = latest_other;
        persist(*game, r);
    });
}

void GameService::set_game_over(Request& r) {
    on_game_request(r, el("error", 2), [=, this](Game& found, Request& r) {
        Game* game = &found;
        r.reply.body = el("error", 0);
        if (game->over) return r.finish();
        game->over = true;
        persist(*game, r);
    });
}

void GameService::handle_picture(std::string_view name, Request& r) {
    constexpr std::string_view suffix = ".jpg";
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
        return r.fail(404, "no such picture");
    std::string_view digits = name.substr(0, name.size() - suffix.size());
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return r.fail(404, "no such picture");
    std::optional<int> number = Common::parse_int(digits);
    if (!number || *number < 100) return r.fail(404, "no such picture");
    std::shared_ptr<const std::string> data;
    {
        std::lock_guard lock(pictures_mutex_);
        auto found = pictures_.find(*number);
        if (found != pictures_.end()) data = found->second;
    }
    if (!data) {
        std::optional<std::string> stored = writer_.read([&](GameStore& store) { return store.get_picture(*number); });
        if (!stored) return r.fail(404, "no such picture");
        data = std::make_shared<const std::string>(std::move(*stored));
        std::lock_guard lock(pictures_mutex_);
        if (pictures_.size() < 20000) pictures_[*number] = data;
    }
    r.reply.content_type = "image/jpeg";
    r.answer(*data);
}

void GameService::handle_upload(const HttpRequestView& http, Request& r) {
    if (http.body.size() > settings_.max_upload_bytes + 64 * 1024) return r.fail(413, "upload too large");
    if (!address_allowed(upload_buckets_, r.peer, settings_.uploads_per_min)) return r.fail(429, "too many uploads");
    std::optional<std::vector<MultipartPart>> parts = parse_multipart(http.content_type, http.body);
    if (!parts) return r.fail(400, "not a multipart form");
    const MultipartPart* device = nullptr;
    const MultipartPart* picture = nullptr;
    for (const MultipartPart& part : *parts) {
        if (part.name == "device_id") device = &part;
        if (part.name == "UserPic") picture = &part;
    }
    if (!device || !plain_code(device->data, 32)) return r.fail(400, "bad device_id");
    if (!picture) return r.fail(400, "missing UserPic");
    if (picture->data.size() > settings_.max_upload_bytes) return r.fail(413, "picture over 2 MB");
    std::string why;
    std::optional<std::string> jpeg = reencode_avatar(picture->data, &why);
    if (!jpeg) return r.fail(400, "not a usable JPEG: " + why);
    auto shared = std::make_shared<Request>(std::move(r));
    auto number = std::make_shared<int>(0);
    auto stored = std::make_shared<const std::string>(std::move(*jpeg));
    std::string device_id = device->data;
    writer_.submit([number, stored, device_id](GameStore& store) { *number = store.add_picture(*stored, device_id); },
                   [this, shared, number, stored](bool ok) {
                       if (!ok) return shared->fail(500, "store failed");
                       {
                           std::lock_guard lock(pictures_mutex_);
                           if (pictures_.size() < 20000) pictures_[*number] = stored;
                       }
                       shared->reply.game_id = *number;
                       shared->answer(el("error", 0) + el("avatar_id", *number));
                   });
}

void GameService::sweep() {
    int64_t now = clock_.now_ms();
    int64_t idle_ms = int64_t(settings_.idle_game_hours) * 3600 * 1000;
    std::vector<int> removed;
    if (shared_) {
        shared_->sweep(idle_ms);
    } else {
        std::unique_lock lock(games_mutex_);
        for (auto it = games_.begin(); it != games_.end();) {
            Game& game = *it->second;
            // Lock order is always games, then one game, so waiting here cannot deadlock.
            std::unique_lock game_lock(game.mutex);
            if (now - game.last_active_ms > idle_ms) {
                auto code = codes_.find(game.code);
                if (code != codes_.end() && code->second == game.id) codes_.erase(code);
                auto hosted = hosted_.find(game.seats[0].device);
                if (hosted != hosted_.end() && hosted->second == game.code && !codes_.count(game.code))
                    hosted_.erase(hosted);
                removed.push_back(game.id);
                game_lock.unlock();
                it = games_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!removed.empty())
        writer_.submit([removed](GameStore& store) { for (int id : removed) store.delete_game(id); }, nullptr);
    std::lock_guard lock(buckets_mutex_);
    for (auto* buckets : {&new_game_buckets_, &upload_buckets_})
        for (auto it = buckets->begin(); it != buckets->end();)
            it = now - it->second.updated_ms > 3600 * 1000 ? buckets->erase(it) : std::next(it);
}

}  // namespace valcor::server
