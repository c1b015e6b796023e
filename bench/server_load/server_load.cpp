// Load generator: N games of two clients each against a running server on loopback. Every client polls
// game_check_in.php every 0.5 s over a keep-alive connection. The seat to move plays at a human pace:
// it waits 4 to 6 s (--turn-seconds) after the turn reaches it, then discards, uploads the table and
// hands the turn over; the other seat asks get_turn.php when told. The moves are the game's own, played
// on a copy of each game's table (the server refuses any other), the lowest playable card or the pile. --heavy keeps the earlier rate
// (a move every 2 s per game, about half the requests writes). --port2 sends seat 1 to a second
// server process; --shared-connection lets two seats share one connection, so one process can hold
// 10,000 games under a 20,000 open-file limit: both seats of a game, or with --port2 the same seat of
// two games, so that each seat still reaches its own server. --urls FILE only sets the games up and
// writes each seat's check-in address to the file, one a line, for a load tool such as wrk.
// Games are out of step from the start, as phones are: each game's first turn takes what is left of a
// turn seen at a random moment, so the measured seconds see the steady mix; --in-step starts every
// game's turns together (they then arrive in waves). --busy-poll: the load's event loops poll without
// sleeping, so a reply's send on loopback does not also wake the client's thread (an interrupt to
// another core, paid inside the server's send); each loop then takes a whole core.
#include <string_view>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/game_model.h"
#include "online/common/common.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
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
    std::string port2;          // seat 1's server, when not the same as seat 0's
    bool heavy = false;         // a move every 4 polls (2 s) instead of a human pace
    double turn_min_s = 4, turn_max_s = 6;
    bool shared_connection = false;
    bool in_step = false;       // every game's turns start together
    bool busy_poll = false;     // event loops never sleep
    std::string urls;           // set up only, and write the check-in addresses here
};

struct Stats {
    std::mutex mutex;
    std::vector<uint32_t> latencies_us;
    uint64_t requests = 0;
    uint64_t errors = 0;
    std::map<int, uint64_t> errors_by_status;  // 0: the connection failed
    bool recording = false;
    std::atomic<uint64_t> setup_errors{0};
};

std::string el(const std::string& tag, const std::string& value) { return Common::element(tag, value); }
std::string el(const std::string& tag, int value) { return Common::element(tag, value); }

class Player;

// User and system time of this process so far.
double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Shared state of one game between its two players (each on its own thread's loop, hence atomics).
struct GameState {
    std::atomic<int> game_id{0};
    std::string code;
    std::atomic<int> turn{-1};
    std::atomic<int> turn_id{0};
    std::mutex mutex;  // the two seats may play on different threads
    valcor::Table table;
    std::atomic<bool> first_turn{true};
    int heavy_phase = 0;  // which of every four polls moves, with --heavy
};

// A draw from 0 to 1.
double uniform() { return (std::rand() % 1000000) / 1000000.0; }

// What is left of a turn of `min`-`max` seconds seen at a random moment (the residual time of a
// renewal process: its density falls from 1/mean below `min` to 0 at `max`), so that games started
// together are spread as if they had been playing for long.
double rest_of_a_turn(double min, double max) {
    const double mean = (min + max) / 2, u = uniform();
    if (uniform() < min / mean) return min * u;
    return min + (max - min) * (1 - std::sqrt(1 - u));
}

std::string csv(const valcor::CardList& list) { return Common::Card_List_CSV(list.to_vector()); }

// One turn of `seat` on the table: its lowest playable cards, or the pile when nothing plays. Gives
// the report of the turn's first move (endpoint and its fields) and the table to upload.
std::pair<std::string, std::string> play_turn(valcor::Table& t, int seat, std::string& upload) {
    using valcor::Move;
    std::pair<std::string, std::string> first;
    while (t.seat_to_move() == seat) {
        Move move = Move::decline();
        if (!t.just_this_card()) {
            const valcor::CardList& row = t.playing_row(seat);
            const int lowest = t.must_turn_over(seat) ? -1
                               : valcor::get_lowest_greater_than_or_equal_to(row, t.Pile.empty() ? 3 : valcor::top_value(t.Pile),
                                                                             t.Pile, t.sevens_on);
            move = t.must_turn_over(seat) ? Move::turn_over(t.facedown[seat].front())
                   : lowest >= 0 && valcor::legal(t, seat, Move::throw_cards({lowest})) ? Move::throw_cards({lowest})
                                                                                       : Move::pick_up();
        }
        if (!valcor::legal(t, seat, move)) break;
        if (first.first.empty()) {
            if (move.kind == valcor::MoveKind::Throw) first = {"send_discard.php", el("cards", csv(move.cards))};
            if (move.kind == valcor::MoveKind::PickUp) first = {"send_pickup.php", ""};
            if (move.kind == valcor::MoveKind::TurnOver) first = {"send_pickup_fd.php", el("card", move.cards[0])};
        }
        valcor::apply(t, seat, move);
    }
    const std::string own = "player" + std::to_string(seat), other = "player" + std::to_string(1 - seat);
    upload = el("deck", csv(t.Deck)) + el("pile", csv(t.Pile)) + el("cleared", csv(t.Cleared)) +
             el(own + "_hand", csv(t.hand[seat])) + el(own + "_fu", csv(t.faceup[seat])) +
             el(own + "_fd", csv(t.facedown[seat])) + el(other + "_hand", csv(t.hand[1 - seat])) +
             el(other + "_fu", csv(t.faceup[1 - seat])) + el(other + "_fd", csv(t.facedown[1 - seat]));
    return first;
}

// One keep-alive connection; requests queue and go one at a time. Latency counts from the moment a
// request was queued, so a shared connection's waiting shows in the figures. The request is written
// as one text and the reply read by its Content-Length (the server always sends one), so that the
// load's own CPU per request stays well below the server's.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    using Then = std::function<void(bool, const std::string&)>;
    Connection(asio::io_context& context, const Options& options, Stats& stats, tcp::resolver::results_type endpoints)
        : context_(context), options_(options), stats_(stats), socket_(context), endpoints_(std::move(endpoints)) {
        local_.reserve(1000);
    }

    void request(const std::string& endpoint, const std::string& text, Then then) {
        std::string body = Common::base64encode(text);
        std::string wire = "GET /Valcor/" + endpoint + "?p=" + body + "&k=" + Common::tamber_encode(options_.prefix, body, 8) +
                           " HTTP/1.1\r\nHost: " + options_.host + "\r\n\r\n";
        queue_.push_back(Pending{std::move(wire), std::move(then), Clock::now()});
        if (!busy_) next();
    }

    asio::io_context& context() { return context_; }

    void flush() {
        std::lock_guard lock(stats_.mutex);
        stats_.latencies_us.insert(stats_.latencies_us.end(), local_.begin(), local_.end());
        stats_.requests += local_requests_;
        stats_.errors += local_errors_;
        for (const auto& [status, count] : local_errors_by_status_) stats_.errors_by_status[status] += count;
        local_errors_by_status_.clear();
        local_.clear();
        local_requests_ = local_errors_ = 0;
    }

private:
    struct Pending {
        std::string wire;
        Then then;
        Clock::time_point queued;
    };

    void next() {
        if (queue_.empty()) {
            busy_ = false;
            return;
        }
        busy_ = true;
        if (connected_) return send();
        asio::async_connect(socket_, endpoints_, [self = shared_from_this()](beast::error_code error, auto) {
            if (error) return self->done(false);
            self->connected_ = true;
            self->socket_.set_option(tcp::no_delay(true));
            self->send();
        });
    }
    void send() {
        asio::async_write(socket_, asio::buffer(queue_.front().wire), [self = shared_from_this()](beast::error_code error, size_t) {
            if (error) return self->done(false);
            self->read();
        });
    }
    // Reads until the reply at the front of the buffer is whole.
    void read() {
        size_t head = received_.find("\r\n\r\n");
        if (head != std::string::npos) {
            if (received_.compare(0, 9, "HTTP/1.1 ") != 0) return done(false);
            size_t length_at = received_.find("\r\nContent-Length: ");
            if (length_at == std::string::npos || length_at > head) return done(false);
            size_t length = std::strtoul(received_.c_str() + length_at + 18, nullptr, 10);
            if (received_.size() >= head + 4 + length) {
                body_.assign(received_, head + 4, length);
                status_ = std::atoi(received_.c_str() + 9);
                received_.erase(0, head + 4 + length);
                return done(status_ == 200, true);
            }
        }
        if (!chunk_) chunk_ = std::make_unique<char[]>(chunk_size);
        socket_.async_read_some(asio::buffer(chunk_.get(), chunk_size), [self = shared_from_this()](beast::error_code error, size_t bytes) {
            if (error) return self->done(false);
            self->received_.append(self->chunk_.get(), bytes);
            self->read();
        });
    }
    // `answered`: a whole reply came (its body is in body_), whatever its status.
    void done(bool ok, bool answered = false) {
        if (!answered && connected_) {
            connected_ = false;
            beast::error_code ignored;
            socket_.close(ignored);
            received_.clear();
        }
        if (!answered) {
            body_.clear();
            status_ = 0;
        }
        Pending pending = std::move(queue_.front());
        queue_.pop_front();
        record(ok, pending.queued);
        pending.then(ok, body_);
        next();
    }
    void record(bool ok, Clock::time_point queued) {
        if (!stats_.recording) return;
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - queued).count();
        local_.push_back(static_cast<uint32_t>(micros));
        ++local_requests_;
        if (!ok) {
            ++local_errors_;
            ++local_errors_by_status_[status_];
        }
        if (local_.size() >= 1000) flush();
    }

    asio::io_context& context_;
    const Options& options_;
    Stats& stats_;
    tcp::socket socket_;
    tcp::resolver::results_type endpoints_;
    bool connected_ = false;
    bool busy_ = false;
    std::deque<Pending> queue_;
    static constexpr size_t chunk_size = 4096;
    std::unique_ptr<char[]> chunk_;  // what one read takes, from the first read on
    std::string received_;           // bytes of replies read and not yet taken
    std::string body_;
    std::vector<uint32_t> local_;
    int status_ = 0;  // of the last reply; 0 when the connection failed
    uint64_t local_requests_ = 0, local_errors_ = 0;
    std::map<int, uint64_t> local_errors_by_status_;
};

class Player : public std::enable_shared_from_this<Player> {
public:
    Player(asio::io_context& context, const Options& options, std::shared_ptr<GameState> game, int seat,
           std::shared_ptr<Connection> connection)
        : options_(options), game_(std::move(game)), seat_(seat), timer_(context), connection_(std::move(connection)) {}

    template <typename Then>
    void request(const std::string& endpoint, const std::string& text, Then then) {
        connection_->request(endpoint, text, std::move(then));
    }

    void play() {
        // Spread the polls evenly over the half second.
        timer_.expires_after(std::chrono::microseconds(std::rand() % 500000));
        timer_.async_wait([self = shared_from_this()](beast::error_code) { self->tick(); });
    }

    int seat() const { return seat_; }
    int game_id() const { return game_->game_id.load(); }
    Connection& connection() { return *connection_; }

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

    // A human takes a few seconds over a turn: the move comes on the first poll after a thinking time
    // drawn when the turn reached this seat.
    bool time_to_move() {
        if (options_.heavy) return (ticks_ + game_->heavy_phase) % 4 == 0;
        auto now = Clock::now();
        if (think_until_ == Clock::time_point()) {
            double span = options_.turn_max_s - options_.turn_min_s;
            double seconds = options_.turn_min_s + span * uniform();
            if (!options_.in_step && game_->first_turn.exchange(false))
                seconds = rest_of_a_turn(options_.turn_min_s, options_.turn_max_s);
            think_until_ = now + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
        }
        return now >= think_until_;
    }

    void maybe_move() {
        if (game_->turn.load() != seat_ || !time_to_move()) return schedule();
        think_until_ = Clock::time_point();
        int turn_id = game_->turn_id.load();
        std::string base = g() + el("my_id", seat_) + el("turn_id", turn_id);
        std::string upload;
        std::pair<std::string, std::string> report;
        bool over = false;
        {
            std::lock_guard lock(game_->mutex);
            if (game_->table.seat_to_move() != seat_) return schedule();
            report = play_turn(game_->table, seat_, upload);
            over = game_->table.over();
        }
        if (report.first.empty()) report = {"send_pickup.php", ""};
        request(report.first, base + report.second, [self = shared_from_this(), upload, over](bool, const std::string&) {
            std::string table = self->g() + el("myid", self->seat_) + upload;
            self->request("update_cards.php", table, [self, over](bool, const std::string&) {
                if (over) {
                    self->game_->turn = -1;  // the game is over: its seats go on polling
                    return self->request("set_game_over.php", self->g(), [self](bool, const std::string&) { self->schedule(); });
                }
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
    std::shared_ptr<GameState> game_;
    int seat_;
    asio::steady_timer timer_;
    std::shared_ptr<Connection> connection_;
    Clock::time_point next_tick_;
    Clock::time_point think_until_;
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
                                             host->request("get_game.php", g, [=, &ready](bool, const std::string& reply) {
                                                 std::optional<std::vector<int>> deck =
                                                     Common::read_card_list_strict(Common::get_xml_data(reply, "deck"));
                                                 if (!deck || deck->size() != 52) {
                                                     ++ready;
                                                     return;
                                                 }
                                                 std::array<std::string, 2> arrange;
                                                 {
                                                     std::lock_guard lock(game->mutex);
                                                     valcor::Table& t = game->table;
                                                     t = valcor::new_table(false, true);
                                                     t.computer = {false, false};
                                                     t.Deck = valcor::CardList(*deck);
                                                     valcor::deal(t, 0);
                                                     for (int seat = 0; seat < 2; ++seat)
                                                         arrange[static_cast<size_t>(seat)] =
                                                             g + el("my_id", seat) + el("deck", csv(t.Deck)) + el("fu", csv(t.faceup[seat])) +
                                                             el("fd", csv(t.facedown[seat])) + el("hand", csv(t.hand[seat]));
                                                     valcor::start_play(t);
                                                 }
                                                 host->request("send_rearrange.php", arrange[0], [=, &ready](bool, const std::string&) {
                                                     guest->request("send_rearrange.php", arrange[1], [=, &ready](bool, const std::string&) {
                                                         std::lock_guard lock(game->mutex);
                                                         game->turn = game->table.seat_to_move();
                                                         game->turn_id = 1;
                                                         ++ready;
                                                     });
                                                 });
                                             });
                                         });
                                     });
                  });
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::pair<std::string_view, bool Options::*> switches[] = {{"--heavy", &Options::heavy},
                                                                      {"--shared-connection", &Options::shared_connection},
                                                                      {"--in-step", &Options::in_step},
                                                                      {"--busy-poll", &Options::busy_poll}};
    for (int i = 1; i < argc; ++i) {
        std::string key = argv[i];
        const auto on = std::find_if(std::begin(switches), std::end(switches), [&](const auto& s) { return s.first == key; });
        if (on != std::end(switches)) {
            options.*(on->second) = true;
            continue;
        }
        if (i + 1 >= argc) key = "--help";
        std::string value = key == "--help" ? "" : argv[++i];
        if (key == "--host") options.host = value;
        else if (key == "--port") options.port = value;
        else if (key == "--prefix") options.prefix = value;
        else if (key == "--games") options.games = std::atoi(value.c_str());
        else if (key == "--seconds") options.seconds = std::atoi(value.c_str());
        else if (key == "--warmup") options.warmup = std::atoi(value.c_str());
        else if (key == "--threads") options.threads = std::atoi(value.c_str());
        else if (key == "--port2") options.port2 = value;
        else if (key == "--urls") options.urls = value;
        else if (key == "--turn-seconds" && std::sscanf(value.c_str(), "%lf-%lf", &options.turn_min_s, &options.turn_max_s) == 2) {}
        else {
            std::fprintf(stderr, "usage: server_load [--host H] [--port P] [--port2 P] [--prefix X] [--games N] [--seconds S]\n"
                                 "                   [--warmup S] [--threads T] [--turn-seconds MIN-MAX] [--heavy] [--shared-connection]\n"
                                 "                   [--in-step] [--busy-poll] [--urls FILE]\n");
            return 2;
        }
    }
    if (const char* prefix = std::getenv("VALCOR_CHECK_PREFIX")) options.prefix = prefix;
    Stats stats;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (int i = 0; i < options.threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
    tcp::resolver resolver(*contexts[0]);
    auto endpoints = resolver.resolve(options.host, options.port);
    auto endpoints2 = resolver.resolve(options.host, options.port2.empty() ? options.port : options.port2);

    std::vector<std::shared_ptr<Player>> players;
    std::vector<asio::io_context*> contexts_of;  // each player's loop
    std::atomic<int> ready{0};
    const bool two_servers = !options.port2.empty();
    std::shared_ptr<Connection> previous_host, previous_guest;  // the odd games' share, with two servers
    for (int i = 0; i < options.games; ++i) {
        auto game = std::make_shared<GameState>();
        if (!options.in_step) game->heavy_phase = std::rand() % 4;
        auto& host_context = *contexts[static_cast<size_t>((2 * i) % options.threads)];
        auto& guest_context = *contexts[static_cast<size_t>((2 * i + 1) % options.threads)];
        std::shared_ptr<Connection> host_connection, guest_connection;
        if (!options.shared_connection) {
            host_connection = std::make_shared<Connection>(host_context, options, stats, endpoints);
            guest_connection = std::make_shared<Connection>(guest_context, options, stats, endpoints2);
        } else if (!two_servers) {
            // Both seats of the game on one connection, so on one loop; the games take the loops in
            // turn (by the host's loop, games would use only the even ones).
            host_connection = guest_connection = std::make_shared<Connection>(
                *contexts[static_cast<size_t>(i % options.threads)], options, stats, endpoints);
        } else if (i % 2 == 0) {
            // Each seat keeps its own server: this game's host shares with the next game's host, and
            // the guests likewise; each connection lives on the loop of the first game's seat.
            previous_host = host_connection = std::make_shared<Connection>(host_context, options, stats, endpoints);
            previous_guest = guest_connection = std::make_shared<Connection>(guest_context, options, stats, endpoints2);
        } else {
            host_connection = previous_host;
            guest_connection = previous_guest;
        }
        // A player runs on the loop of its connection.
        auto& host_loop = host_connection->context();
        auto& guest_loop = guest_connection->context();
        auto host = std::make_shared<Player>(host_loop, options, game, 0, host_connection);
        auto guest = std::make_shared<Player>(guest_loop, options, game, 1, guest_connection);
        contexts_of.push_back(&host_loop);
        contexts_of.push_back(&guest_loop);
        players.push_back(host);
        players.push_back(guest);
        asio::post(host_loop, [=, &ready] { set_up(host, guest, game, ready, i); });
    }
    std::vector<std::thread> threads;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (auto& context : contexts) guards.push_back(asio::make_work_guard(*context));
    for (auto& context : contexts)
        threads.emplace_back([&context, busy = options.busy_poll] {
            if (!busy) return static_cast<void>(context->run());
            while (!context->stopped()) context->poll();
        });
    auto setup_start = Clock::now();
    while (ready.load() < options.games && Clock::now() - setup_start < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::printf("set up %d games in %.1f s\n", ready.load(),
                std::chrono::duration<double>(Clock::now() - setup_start).count());
    std::fflush(stdout);
    if (!options.urls.empty()) {
        for (auto& context : contexts) context->stop();
        for (auto& thread : threads) thread.join();
        FILE* out = std::fopen(options.urls.c_str(), "w");
        if (!out) return 1;
        for (const auto& player : players) {
            std::string text = el("game_id", player->game_id()) + el("myid", player->seat()) + el("turn_id", 1) +
                               el("parity", "abcdef01");
            std::string body = Common::base64encode(text);
            std::fprintf(out, "/Valcor/game_check_in.php?p=%s&k=%s\n", body.c_str(),
                         Common::tamber_encode(options.prefix, body, 8).c_str());
        }
        std::fclose(out);
        return 0;
    }
    for (size_t i = 0; i < players.size(); ++i) asio::post(*contexts_of[i], [player = players[i]] { player->play(); });

    std::this_thread::sleep_for(std::chrono::seconds(options.warmup));
    stats.recording = true;
    auto start = Clock::now();
    const double cpu_start = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    stats.recording = false;
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu_used = cpu_seconds() - cpu_start;
    for (size_t i = 0; i < players.size(); ++i)
        asio::post(*contexts_of[i], [player = players[i]] { player->connection().flush(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto& context : contexts) context->stop();
    for (auto& thread : threads) thread.join();

    std::vector<uint32_t>& latencies = stats.latencies_us;
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(p * static_cast<double>(latencies.size() - 1))] / 1000.0;
    };
    std::printf("pace: %s, %s; load loops %s\n", options.heavy ? "heavy (a move every 2 s per game)" : "human (a turn every 4-6 s per game)",
                options.in_step ? "every game's turns in step" : "games out of step",
                options.busy_poll ? "poll without sleeping" : "sleep in epoll_wait");
    std::printf("games %d  clients %zu  requests %llu  %.0f req/s  p50 %.2f ms  p99 %.2f ms  max %.2f ms  errors %llu\n",
                options.games, players.size(), static_cast<unsigned long long>(stats.requests),
                static_cast<double>(stats.requests) / elapsed, percentile(0.5), percentile(0.99), percentile(1.0),
                static_cast<unsigned long long>(stats.errors));
    if (stats.errors > 0) {
        std::printf("errors by status (0: connection failed):");
        for (const auto& [status, count] : stats.errors_by_status)
            std::printf(" %d: %llu", status, static_cast<unsigned long long>(count));
        std::printf("\n");
    }
    // Read by run.sh: the process may be gone before the script could read its CPU time itself.
    std::printf("load CPU seconds in the measured time: %.1f\n", cpu_used);
    return 0;
}
