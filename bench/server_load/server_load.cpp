// Load generator: N games of two clients each against a running server on loopback. Every client polls
// game_check_in.php every 0.5 s over its own keep-alive connection; the seat to move discards, uploads
// the table and hands the turn over every few seconds, and the other seat asks get_turn.php when told.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/common/common.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using valcor::Common;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string host = "127.0.0.1";
    std::string port = "8470";
    std::string prefix = "Vk7Qm2Xa9T";
    int games = 1000;
    int seconds = 20;
    int warmup = 5;
    int threads = 4;
    int move_every_polls = 4;  // the mover moves every 2 s
};

struct Stats {
    std::mutex mutex;
    std::vector<uint32_t> latencies_us;
    uint64_t requests = 0;
    uint64_t errors = 0;
    bool recording = false;
    std::atomic<uint64_t> setup_errors{0};
};

std::string el(const std::string& tag, const std::string& value) { return Common::element(tag, value); }
std::string el(const std::string& tag, int value) { return Common::element(tag, value); }

class Player;

// Shared state of one game between its two players (each on its own thread's loop, hence atomics).
struct GameState {
    std::atomic<int> game_id{0};
    std::string code;
    std::atomic<int> turn{-1};
    std::atomic<int> turn_id{0};
};

class Player : public std::enable_shared_from_this<Player> {
public:
    Player(asio::io_context& context, const Options& options, Stats& stats, std::shared_ptr<GameState> game, int seat,
           tcp::resolver::results_type endpoints)
        : options_(options), stats_(stats), game_(std::move(game)), seat_(seat), stream_(context), timer_(context),
          endpoints_(std::move(endpoints)) {
        local_.reserve(1000);
    }

    template <typename Then>
    void request(const std::string& endpoint, const std::string& text, Then then) {
        std::string body = Common::base64encode(text);
        request_.emplace(http::verb::get, "/Valcor/" + endpoint + "?p=" + body + "&k=" + Common::tamber_encode(options_.prefix, body, 8), 11);
        request_->set(http::field::host, options_.host);
        request_->keep_alive(true);
        started_ = Clock::now();
        auto send = [self = shared_from_this(), then = std::move(then)]() mutable {
            http::async_write(self->stream_, *self->request_, [self, then = std::move(then)](beast::error_code error, size_t) mutable {
                if (error) return self->failed(std::move(then));
                self->response_.emplace();
                http::async_read(self->stream_, self->buffer_, *self->response_,
                                 [self, then = std::move(then)](beast::error_code read_error, size_t) mutable {
                                     if (read_error) return self->failed(std::move(then));
                                     self->record(self->response_->result_int() == 200);
                                     then(self->response_->result_int() == 200, self->response_->body());
                                 });
            });
        };
        if (!connected_) {
            stream_.async_connect(endpoints_, [self = shared_from_this(), send = std::move(send)](beast::error_code error, auto) mutable {
                if (error) {
                    self->record(false);
                    return self->retry_later();
                }
                self->connected_ = true;
                self->stream_.socket().set_option(tcp::no_delay(true));
                send();
            });
        } else {
            send();
        }
    }

    void play() {
        // Spread the polls evenly over the half second.
        timer_.expires_after(std::chrono::microseconds(std::rand() % 500000));
        timer_.async_wait([self = shared_from_this()](beast::error_code) { self->tick(); });
    }

    int seat() const { return seat_; }
    std::vector<uint32_t> local_;
    uint64_t local_requests_ = 0, local_errors_ = 0;

private:
    template <typename Then>
    void failed(Then then) {
        record(false);
        connected_ = false;
        beast::error_code ignored;
        stream_.socket().close(ignored);
        then(false, std::string());
    }
    void retry_later() { schedule(); }

    void record(bool ok) {
        if (!stats_.recording) return;
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
        local_.push_back(static_cast<uint32_t>(micros));
        ++local_requests_;
        if (!ok) ++local_errors_;
        if (local_.size() >= 1000) flush();
    }

public:
    void flush() {
        std::lock_guard lock(stats_.mutex);
        stats_.latencies_us.insert(stats_.latencies_us.end(), local_.begin(), local_.end());
        stats_.requests += local_requests_;
        stats_.errors += local_errors_;
        local_.clear();
        local_requests_ = local_errors_ = 0;
    }

private:
    void schedule() {
        next_tick_ += std::chrono::milliseconds(500);
        timer_.expires_at(next_tick_);
        timer_.async_wait([self = shared_from_this()](beast::error_code) { self->tick(); });
    }

    std::string g() const { return el("game_id", game_->game_id.load()); }

    void tick() {
        if (next_tick_ == Clock::time_point()) next_tick_ = Clock::now();
        ++ticks_;
        request("game_check_in.php", g() + el("myid", seat_) + el("turn_id", game_->turn_id.load()) + el("parity", "abcdef01"),
                [self = shared_from_this()](bool ok, const std::string& reply) {
                    if (ok && !Common::get_xml_data(reply, "next_turn").empty()) return self->ask_turn();
                    self->maybe_move();
                });
    }

    void ask_turn() {
        request("get_turn.php", g() + el("myid", seat_) + el("parity", "abcdef01"), [self = shared_from_this()](bool, const std::string&) {
            self->maybe_move();
        });
    }

    void maybe_move() {
        if (game_->turn.load() != seat_ || ticks_ % options_.move_every_polls != 0) return schedule();
        int turn_id = game_->turn_id.load();
        std::string base = g() + el("my_id", seat_) + el("turn_id", turn_id);
        request("send_discard.php", base + el("cards", std::to_string(ticks_ % 52)), [self = shared_from_this()](bool, const std::string&) {
            std::string own = "player" + std::to_string(self->seat_), other = "player" + std::to_string(1 - self->seat_);
            std::string table = self->g() + el("myid", self->seat_) + el("deck", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16") +
                                el("pile", "17,18,19") + el("cleared", "") + el(own + "_hand", "20,21,22") +
                                el(own + "_fu", "23,24,25") + el(own + "_fd", "26,27,28") + el(other + "_hand", "29,30,31") +
                                el(other + "_fu", "32,33,34") + el(other + "_fd", "35,36,37");
            self->request("update_cards.php", table, [self](bool, const std::string&) {
                self->request("next_turn.php", self->g() + el("my_id", self->seat_) + el("turn", 1 - self->seat_),
                              [self](bool ok, const std::string& reply) {
                                  int id = Common::get_xml_int(reply, "turn_id");
                                  if (ok && id > 0) {
                                      self->game_->turn_id = id;
                                      self->game_->turn = 1 - self->seat_;
                                  }
                                  self->schedule();
                              });
            });
        });
    }

    const Options& options_;
    Stats& stats_;
    std::shared_ptr<GameState> game_;
    int seat_;
    beast::tcp_stream stream_;
    asio::steady_timer timer_;
    tcp::resolver::results_type endpoints_;
    bool connected_ = false;
    beast::flat_buffer buffer_;
    std::optional<http::request<http::empty_body>> request_;
    std::optional<http::response<http::string_body>> response_;
    Clock::time_point started_;
    Clock::time_point next_tick_;
    long ticks_ = 0;
};

// Creates one game through the lobby and rearrange endpoints, on the host's connection.
void set_up(std::shared_ptr<Player> host, std::shared_ptr<Player> guest, std::shared_ptr<GameState> game,
            std::atomic<int>& ready, int index) {
    std::string device = "H" + std::to_string(1000000 + index);
    host->request("new_game.php", el("version", 2) + el("player_name", "Load") + el("avatar_id", 1) + el("device_code", device) +
                                      el("pickup_on", 1) + el("sevens_on", 0),
                  [=, &ready](bool ok, const std::string& reply) {
                      if (!ok) {
                          ++ready;
                          return;
                      }
                      game->game_id = Common::get_xml_int(reply, "game_id");
                      std::string code = Common::get_xml_data(reply, "game_code");
                      std::string g = el("game_id", game->game_id.load());
                      guest->request("join_game.php", el("version", 1) + el("game_code", code) + el("player_name", "Guest") +
                                                          el("avatar_id", 2) + el("device_code", "G" + std::to_string(1000000 + index)),
                                     [=, &ready](bool, const std::string&) {
                                         host->request("start_game.php", g, [=, &ready](bool, const std::string&) {
                                             std::string arrange = el("deck", "") + el("fu", "1,2,3") + el("fd", "4,5,6");
                                             host->request("send_rearrange.php", g + el("my_id", 0) + arrange + el("hand", "7,8,9"),
                                                           [=, &ready](bool, const std::string&) {
                                                               guest->request("send_rearrange.php",
                                                                              g + el("my_id", 1) + el("deck", "") + el("fu", "10,11,12") +
                                                                                  el("fd", "13,14,15") + el("hand", "16,17,18"),
                                                                              [=, &ready](bool, const std::string&) {
                                                                                  game->turn = 0;
                                                                                  game->turn_id = 1;
                                                                                  ++ready;
                                                                              });
                                                           });
                                         });
                                     });
                  });
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--host") options.host = value;
        else if (key == "--port") options.port = value;
        else if (key == "--prefix") options.prefix = value;
        else if (key == "--games") options.games = std::atoi(value.c_str());
        else if (key == "--seconds") options.seconds = std::atoi(value.c_str());
        else if (key == "--warmup") options.warmup = std::atoi(value.c_str());
        else if (key == "--threads") options.threads = std::atoi(value.c_str());
        else {
            std::fprintf(stderr, "usage: server_load [--host H] [--port P] [--prefix X] [--games N] [--seconds S] [--warmup S] [--threads T]\n");
            return 2;
        }
    }
    if (const char* prefix = std::getenv("VALCOR_CHECK_PREFIX")) options.prefix = prefix;
    Stats stats;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (int i = 0; i < options.threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
    tcp::resolver resolver(*contexts[0]);
    auto endpoints = resolver.resolve(options.host, options.port);

    std::vector<std::shared_ptr<Player>> players;
    std::atomic<int> ready{0};
    for (int i = 0; i < options.games; ++i) {
        auto game = std::make_shared<GameState>();
        auto& host_context = *contexts[static_cast<size_t>((2 * i) % options.threads)];
        auto& guest_context = *contexts[static_cast<size_t>((2 * i + 1) % options.threads)];
        auto host = std::make_shared<Player>(host_context, options, stats, game, 0, endpoints);
        auto guest = std::make_shared<Player>(guest_context, options, stats, game, 1, endpoints);
        players.push_back(host);
        players.push_back(guest);
        asio::post(host_context, [=, &ready] { set_up(host, guest, game, ready, i); });
    }
    std::vector<std::thread> threads;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (auto& context : contexts) guards.push_back(asio::make_work_guard(*context));
    for (auto& context : contexts) threads.emplace_back([&context] { context->run(); });
    auto setup_start = Clock::now();
    while (ready.load() < options.games && Clock::now() - setup_start < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::printf("set up %d games in %.1f s\n", ready.load(),
                std::chrono::duration<double>(Clock::now() - setup_start).count());
    for (auto& player : players) asio::post(player->seat() == 0 ? *contexts[0] : *contexts[0], [] {});
    for (size_t i = 0; i < players.size(); ++i)
        asio::post(*contexts[i % contexts.size()], [player = players[i]] { player->play(); });

    std::this_thread::sleep_for(std::chrono::seconds(options.warmup));
    stats.recording = true;
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    stats.recording = false;
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    for (size_t i = 0; i < players.size(); ++i)
        asio::post(*contexts[i % contexts.size()], [player = players[i]] { player->flush(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto& context : contexts) context->stop();
    for (auto& thread : threads) thread.join();

    std::vector<uint32_t>& latencies = stats.latencies_us;
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(p * static_cast<double>(latencies.size() - 1))] / 1000.0;
    };
    std::printf("games %d  clients %zu  requests %llu  %.0f req/s  p50 %.2f ms  p99 %.2f ms  max %.2f ms  errors %llu\n",
                options.games, players.size(), static_cast<unsigned long long>(stats.requests),
                static_cast<double>(stats.requests) / elapsed, percentile(0.5), percentile(0.99), percentile(1.0),
                static_cast<unsigned long long>(stats.errors));
    return 0;
}
