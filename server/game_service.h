#pragma once
// The protocol: every endpoint under /Valcor/, independent of the HTTP transport. Replies may be given
// at once or, for a change that must be stored first, from the store's writer thread.
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/address_limits.h"
#include "server/clock.h"
#include "server/game.h"
#include "server/settings.h"
#include "server/games.h"
#include "server/picture_decoder.h"
#include "server/protocol_error.h"
#include "server/store_writer.h"

namespace valcor::server {

class AdCampaigns;

struct Reply {
    int status = 200;
    std::string body;
    std::string_view content_type = "text/plain; charset=utf-8";  // always a text of the program's own
    std::vector<std::pair<std::string, std::string>> headers;  // set after the defaults, replacing them
    // for the request log
    std::string endpoint;
    int game_id = -1;
    std::string outcome = "ok";
};
using Respond = std::function<void(Reply)>;

struct HttpRequestView {
    std::string_view method;
    std::string_view target;
    std::string_view content_type;
    std::string_view body;
    std::string_view peer;  // client address, for the per-address limits
};

class GameService {
public:
    GameService(const Settings& settings, GameStore& store, const Clock& clock);
    ~GameService();

    void handle(const HttpRequestView& request, Respond respond);
    // Removes games idle for longer than the setting; called once a minute.
    void sweep();
    size_t live_games() const;
    // Picture numbers whose last use this process remembers (so it writes a use at most hourly).
    size_t pictures_remembered() const;
    // What the shared store did since the last call; empty for a store of this process alone.
    std::string store_figures() const;
    // Waits until every stored change has been acknowledged.
    void drain();

private:
    struct Request;
    using Handler = void (GameService::*)(Request&);

    void dispatch_endpoint(std::string_view endpoint, std::string_view query, Request& request);
    void handle_picture(std::string_view name, Request& request);
    void handle_upload(const HttpRequestView& http, Request& request);

    void new_game(Request& r);
    void join_game(Request& r);
    void waiting_check_in(Request& r);
    void start_game(Request& r);
    void get_game(Request& r);
    void game_check_in(Request& r);
    void send_rearrange(Request& r);
    void check_rearrange(Request& r);
    void send_discard(Request& r);
    void send_pickup(Request& r);
    void send_pickup_fd(Request& r);
    void update_cards(Request& r);
    void next_turn(Request& r);
    void get_turn(Request& r);
    void request_sync(Request& r);
    void set_game_over(Request& r);
    void rejoin_game(Request& r);

    // The request, taken over, as work on a game: `run` gets the game (or nullptr) and the request.
    template <typename Run>
    Games::Work request_work(Request&& request, Run run);
    // Runs `work` (Game&, Request&) on the game, locked, as it stands; answers with the error
    // `not_found` when there is no such game.
    template <typename Work>
    void on_game(int id, Request& r, ProtocolError not_found, Work work);
    // on_game for a request that names only its game (the game_id field).
    template <typename Work>
    void on_game_request(Request& r, ProtocolError not_found, Work work);
    // on_game for a request made by one seat of the game.
    template <typename Work>
    void on_seat(int id, int seat, Request& r, ProtocolError not_found, Work work);
    void join_seat(Game& game, Request& r, const std::string& device, const std::string& name, int avatar);
    void add_action(Request& r, ActionKind kind, std::string data, Move move);
    // Marks the game (locked by the caller) as changed: the reply goes out once it is stored.
    void persist(Game& game, Request& r);
    bool seat_allowed(Game& game, int seat, int64_t now);
    std::string player_records(const Game& game) const;
    int64_t rematch_hold_ms() const { return int64_t(settings_.rematch_hold_s) * 1000; }
    // Stores a decoded upload under a fresh unguessable number and answers with it.
    void store_picture(std::shared_ptr<Request> request, std::string jpeg, std::string device_id);
    // A player showed this picture: it is kept for another while (written at most once an hour).
    void picture_used(int avatar, int64_t now);

    const Settings settings_;
    const Clock& clock_;
    StoreWriter writer_;
    std::unique_ptr<AddressLimits> limits_;
    mutable std::mutex pictures_mutex_;
    std::unordered_map<int, std::shared_ptr<const std::string>> pictures_;
    std::unordered_map<int, int64_t> pictures_marked_;  // when each picture's use was last written
    // Before the games: its last decodings may still store pictures and answer.
    std::unique_ptr<PictureDecoder> decoder_;
    std::unique_ptr<const AdCampaigns> ads_;
    // Destroyed first, so its last replies still find this service whole.
    std::unique_ptr<Games> games_;
};

}  // namespace valcor::server
