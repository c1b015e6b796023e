#pragma once
// Two headless clients and the real game server on loopback in one process, on one virtual clock.
// A request takes no virtual time: it is carried out when it is made, and its reply is handed over
// on the next frame (or after the latency a test gives it). A test may drop requests on the way, or
// their replies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "build_settings.h"
#include "online/common/common.h"
#include "online/friends.h"
#include "online/friends_game.h"
#include "online/online_scenes.h"
#include "platform/dropping_http_client.h"
#include "platform/net/curl_http_client.h"
#include "platform/scene_manager.h"
#include "screens/menu.h"
#include "server/clock.h"
#include "server/game_service.h"
#include "server/game_store.h"
#include "server/http_server.h"
#include "server/request_log.h"
#include "server/settings.h"
#include "tests/online/seeded_server_random.h"
#include "tests/platform/test_platform.h"

namespace valcor::online_test {

inline std::string endpoint_of(const std::string& url) {
    const auto start = url.find("/Valcor/");
    const auto end = url.find('?');
    if (start == std::string::npos) return {};
    return url.substr(start + 8, end == std::string::npos ? std::string::npos : end - start - 8);
}

inline std::string request_text_of(const std::string& url) {
    const auto p = url.find("?p="), k = url.find("&k=");
    if (p == std::string::npos || k == std::string::npos) return {};
    return Common::base64decode(url.substr(p + 3, k - p - 3)).value_or("");
}

class TestHttp final : public HttpClient {
public:
    explicit TestHttp(const VirtualClock& clock) : clock_(clock) {}

    // Returns true for a request that is lost before it reaches the server.
    std::function<bool(const std::string& endpoint, const std::string& text)> drop;
    // Returns true for a request that goes into a silent link: it never arrives and never fails.
    std::function<bool()> silent;
    double drop_share = 0;
    double latency = 0;
    std::vector<std::string> sent;  // endpoints that reached the server, in order
    // Requests the server refused as moves its table does not allow, with its reason.
    std::vector<std::string> refused;

    HttpCallPtr get(const std::string& url) override {
        auto call = std::make_shared<HttpCall>();
        if (silent && silent()) return call;
        const std::string endpoint = endpoint_of(url);
        // Random losses are half lost requests and half lost replies, as the dropping client's.
        if (drop_share != chance_.share()) chance_ = DropChance(drop_share, seed_);
        const DropChance::Fate fate = chance_.next();
        if ((drop && drop(endpoint, request_text_of(url))) || fate == DropChance::Fate::LoseRequest) {
            call->response.error = "dropped by the test";
        } else {
            sent.push_back(endpoint);
            HttpCallPtr real = inner_.get(url);
            inner_.wait(real);
            call->response = real->response;
            if (real->response.status == 409)
                refused.push_back(endpoint + " " + request_text_of(url) + ": " + real->response.body);
            if (fate == DropChance::Fate::LoseReply) call->response = {false, 0, "", "reply dropped by the test"};
        }
        pending_.push_back({call, clock_.now() + latency});
        return call;
    }
    HttpCallPtr post_multipart(const std::string&, const std::vector<FormPart>&) override {
        auto call = std::make_shared<HttpCall>();
        pending_.push_back({call, clock_.now()});
        return call;
    }
    void poll() override {
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second <= clock_.now() + 1e-9) {
                it->first->done = true;
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool busy() const override { return !pending_.empty(); }
    int count(const std::string& endpoint) const {
        return static_cast<int>(std::count(sent.begin(), sent.end(), endpoint));
    }
    void seed(std::uint64_t value) {
        seed_ = value;
        chance_ = DropChance(drop_share, seed_);
    }

private:
    const VirtualClock& clock_;
    CurlHttpClient inner_;
    std::vector<std::pair<HttpCallPtr, double>> pending_;
    std::uint64_t seed_ = 7;
    DropChance chance_{0, 7};
};

struct Client {
    Client(VirtualClock& clock, const std::string& server, std::uint64_t seed, const std::string& name)
        : log(log_path(name), true), http(clock),
          platform{log, store, audio, pictures, screen, http, system, clock, server, seed, nullptr, nullptr, nullptr},
          scenes(platform) {
        register_online_scenes(scenes);
        scenes.register_scene("Menu", build_menu_scene);
        for (const char* other : {"Profile", "HowToPlay", "Settings"})
            scenes.register_scene(other, [](Scene&) {});
        store.set_text("player_name", name);
        store.set_int("sound_on", 1);
        store.set_int("card_speed", 60);
        store.set_int("pickup_on", 1);
    }
    // VALCOR_ONLINE_LOG=DIR keeps each client's log there for a failing test.
    static std::string log_path(const std::string& name) {
        const char* dir = std::getenv("VALCOR_ONLINE_LOG");
        return dir ? std::string(dir) + "/" + name + ".log" : "/dev/null";
    }
    Log log;
    MemoryStore store;
    RecordingAudio audio;
    NoPictures pictures;
    Screen screen;
    TestHttp http;
    TestSystem system;
    Platform platform;
    SceneManager scenes;
    bool paused = false;  // a phone that has gone away: no frames, no requests

    std::string scene() { return scenes.current() ? scenes.current()->name() : ""; }
    template <class T>
    T& controller() {
        auto* found = dynamic_cast<T*>(scenes.current()->controllers().front().get());
        if (!found) throw std::runtime_error("scene " + scene() + " has another controller");
        return *found;
    }
    FriendsGame& game() { return controller<FriendsGame>(); }
    Friends& lobby() { return controller<Friends>(); }
    Node& object(const std::string& name) { return *scenes.current()->root().find_descendant(name); }
    std::string text(const std::string& name) { return object(name).text->text; }
    void open(const std::string& name) {
        scenes.load(name);
        scenes.apply_pending();
    }
};

class OnlineHarness {
public:
    // The server's decks, game numbers and codes follow `server_seed`: each run deals the same games.
    explicit OnlineHarness(std::uint64_t server_seed = 1)
        : server_random_(server_seed),
          dir_(std::filesystem::temp_directory_path() / ("valcor_online_" + std::to_string(::getpid()) + "_" +
                                                         std::to_string(counter()++))) {
        std::filesystem::create_directories(dir_);
        settings_.listen_host = "127.0.0.1";
        settings_.listen_port = 0;
        settings_.threads = 2;
        settings_.check_prefix = build::check_prefix;
        settings_.log_file = "none";
        settings_.data_dir = dir_.string();
        settings_.db = (dir_ / "games.db").string();
        log_ = std::make_unique<server::RequestLog>(settings_.log_file);
        store_ = server::open_store(settings_.db, settings_.data_dir);
        service_ = std::make_unique<server::GameService>(settings_, *store_, server_clock_);
        http_ = std::make_unique<server::HttpServer>(settings_, *service_, *log_);
        http_->start();
        base_ = "http://127.0.0.1:" + std::to_string(http_->port());
        host = std::make_unique<Client>(clock, base_, 11, "Ann");
        guest = std::make_unique<Client>(clock, base_, 22, "Bob");
    }
    ~OnlineHarness() {
        host.reset();
        guest.reset();
        http_->stop();
        http_.reset();
        service_.reset();
        store_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    VirtualClock clock;
    std::unique_ptr<Client> host, guest;
    std::function<void()> each_frame;

    void step() {
        ++frame_;
        const double time = static_cast<double>(frame_) / 60;
        server_clock_.advance_ms(static_cast<int64_t>(time * 1000) - static_cast<int64_t>(clock.now() * 1000));
        clock.set(time);
        for (Client* client : {host.get(), guest.get()}) {
            if (client->paused) continue;
            client->http.poll();
            client->scenes.frame();
            client->scenes.end_frame();
        }
        if (each_frame) each_frame();
    }
    void run(double seconds) {
        const long frames = std::lround(seconds * 60);
        for (long i = 0; i < frames; ++i) step();
    }
    // Steps until the condition holds; false when it has not within the limit.
    bool run_until(const std::function<bool()>& done, double limit_seconds = 60) {
        for (long i = 0; i < std::lround(limit_seconds * 60); ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }
    double now() const { return clock.now(); }

    // The app is killed: the phone keeps only its settings store, and nothing runs.
    void kill(std::unique_ptr<Client>& client) {
        killed_stores_[client.get() == host.get() ? 0 : 1] = std::make_unique<MemoryStore>(client->store);
        client->paused = true;
    }
    // ... and started again: a new app on the kept store, opening at the main menu.
    void restart(std::unique_ptr<Client>& client) {
        const int which = client.get() == host.get() ? 0 : 1;
        const MemoryStore kept = killed_stores_[which] ? *killed_stores_[which] : client->store;
        client = std::make_unique<Client>(clock, base_, which == 0 ? 111 : 222, kept.get_text("player_name"));
        client->store.ints = kept.ints;
        client->store.texts = kept.texts;
        client->open("Menu");
    }

    // Host invites, guest joins with the code, host presses Play; both reach the table.
    bool meet(bool sevens_on = false) {
        host->store.set_int("sevens_on", sevens_on ? 1 : 0);
        host->open("Friends");
        if (!run_until([&] { return !host->lobby().game_code.empty(); }, 5)) return false;
        guest->store.set_text("game_code", host->lobby().game_code);
        guest->open("Friends");
        if (!run_until([&] { return host->object("PlayButton").visible; }, 5)) return false;
        host->lobby().Click_Play();
        return run_until([&] { return host->scene() == "FriendsTable" && guest->scene() == "FriendsTable"; }, 5);
    }
    bool rearranging() {
        return run_until([&] { return host->game().state == 1 && guest->game().state == 1; }, 10);
    }

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    SeededServerRandom server_random_;
    std::filesystem::path dir_;
    server::Settings settings_;
    server::ManualClock server_clock_;
    std::unique_ptr<server::RequestLog> log_;
    std::unique_ptr<server::GameStore> store_;
    std::unique_ptr<server::GameService> service_;
    std::unique_ptr<server::HttpServer> http_;
    std::string base_;
    std::unique_ptr<MemoryStore> killed_stores_[2];
    long frame_ = 0;
};

// The same table seen from both phones: each seat's zones are equal, and so is the middle.
inline std::string table_difference(FriendsGame& a, FriendsGame& b) {
    const std::pair<const Zone*, const Zone*> pairs[] = {
        {&a.Deck, &b.Deck},         {&a.Pile, &b.Pile},         {&a.Cleared, &b.Cleared},
        {&a.Playerhand, &b.Opponenthand}, {&a.PlayerFU, &b.OpponentFU}, {&a.PlayerFD, &b.OpponentFD},
        {&a.Opponenthand, &b.Playerhand}, {&a.OpponentFU, &b.PlayerFU}, {&a.OpponentFD, &b.PlayerFD}};
    const char* names[] = {"Deck", "Pile", "Cleared", "seat hand", "seat fu", "seat fd", "other hand", "other fu", "other fd"};
    for (std::size_t i = 0; i < 9; ++i) {
        std::vector<int> x = ids(*pairs[i].first), y = ids(*pairs[i].second);
        if (i == 2 || i == 3 || i == 6) {  // burnt cards and hands: the same cards, in any order
            std::sort(x.begin(), x.end());
            std::sort(y.begin(), y.end());
        }
        if (x != y) return std::string(names[i]) + " differ: " + Common::Card_List_CSV(x) + " / " + Common::Card_List_CSV(y);
    }
    return {};
}

}  // namespace valcor::online_test
