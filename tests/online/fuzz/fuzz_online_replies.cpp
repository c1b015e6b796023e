// Fuzz target: hostile server replies fed to the online table's handlers.
//
// One table is dealt from a fixed deck and taken through the rearranging: the host's, the friend
// opening, unless the input's first line is "=" followed by options, g (the guest's seat) and
// u (the user opens). Each input is then played on it as lines, one record a line:
//   g<reply>  answers get_game.php       (the table asks again for its game)
//   c<reply>  answers game_check_in.php  (the next poll takes it)
//   r<reply>  answers check_rearrange.php
//   s<reply>  answers request_sync.php   (the table asks for the stored table)
//   t<reply>  answers get_turn.php       (the table asks whose turn it is)
//   n<reply>  answers next_turn.php      (taken when the table hands its turn over)
//   k<id>     the user taps card <id>;  d  Discard;  p  Pick up;  o  Continue;  a  the clock's autoplay
//   w<tenths> time passes;  # a comment;  anything else is skipped
// Requests with no reply of the input get the server's ordinary answer. After every frame the 52
// cards must lie each in exactly one of the nine zones (a card in flight in none); any other table
// aborts, as does any crash or undefined behaviour.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "online/common/common.h"
#include "online/friends_game.h"
#include "online/online_scenes.h"
#include "platform/scene_manager.h"
#include "tests/platform/test_platform.h"

namespace valcor::fuzz {
namespace {

std::string endpoint_of(const std::string& url) {
    const auto start = url.find("/Valcor/");
    if (start == std::string::npos) return {};
    const auto end = url.find('?', start);
    return url.substr(start + 8, end == std::string::npos ? std::string::npos : end - start - 8);
}

// Answers each request on the next frame: with the next reply queued for its endpoint, or else
// with what the server ordinarily says.
class ScriptedHttp final : public HttpClient {
public:
    std::map<std::string, std::deque<std::string>> replies;
    std::function<std::string(const std::string& endpoint)> ordinary;

    HttpCallPtr get(const std::string& url) override {
        auto call = std::make_shared<HttpCall>();
        const std::string endpoint = endpoint_of(url);
        std::deque<std::string>& queue = replies[endpoint];
        std::string body;
        if (!queue.empty()) {
            body = std::move(queue.front());
            queue.pop_front();
        } else {
            body = ordinary ? ordinary(endpoint) : "<error>0</error>";
        }
        call->response = {true, 200, std::move(body), ""};
        pending_.push_back(call);
        return call;
    }
    HttpCallPtr post_multipart(const std::string&, const std::vector<FormPart>&) override {
        auto call = std::make_shared<HttpCall>();
        call->response.error = "no uploads here";
        pending_.push_back(call);
        return call;
    }
    void poll() override {
        for (const HttpCallPtr& call : pending_) call->done = true;
        pending_.clear();
    }
    bool busy() const override { return !pending_.empty(); }
    bool waiting(const std::string& endpoint) const {
        auto it = replies.find(endpoint);
        return it != replies.end() && !it->second.empty();
    }

private:
    std::vector<HttpCallPtr> pending_;
};

std::string fixed_deck() {
    // A shuffle written out once: every run deals the same cards.
    std::vector<int> deck;
    for (int i = 0; i < card_count; ++i) deck.push_back((i * 19 + 7) % card_count);
    return Common::Card_List_CSV(deck);
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_online_replies: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

struct Bench {
    Log log{std::getenv("VALCOR_FUZZ_LOG") ? std::getenv("VALCOR_FUZZ_LOG") : "/dev/null", true};
    MemoryStore store;
    RecordingAudio audio;
    NoPictures pictures;
    Screen screen;
    ScriptedHttp http;
    TestSystem system;
    VirtualClock clock;
    Platform platform{log, store, audio, pictures, screen, http, system, clock, "http://127.0.0.1:1", 1, nullptr,
                      nullptr, nullptr};
    SceneManager scenes{platform};
    long frame = 0;

    Bench() {
        register_online_scenes(scenes);
        for (const char* other : {"Menu", "Profile", "HowToPlay", "Settings"}) scenes.register_scene(other, [](Scene&) {});
        http.ordinary = [this](const std::string& endpoint) { return ordinary(endpoint); };
    }

    FriendsGame* game() {
        Scene* scene = scenes.current();
        if (!scene || scene->name() != "FriendsTable") return nullptr;
        return dynamic_cast<FriendsGame*>(scene->controllers().front().get());
    }

    std::string ordinary(const std::string& endpoint) {
        FriendsGame* g = game();
        if (endpoint == "get_game.php")
            return "<error>0</error><pickup_on>1</pickup_on><sevens_on>1</sevens_on><deck>" + fixed_deck() + "</deck>";
        if (endpoint == "game_check_in.php")
            return "<error>0</error><discard></discard><next_turn></next_turn><pickup></pickup><pickup_fd></pickup_fd>"
                   "<status>1</status>";
        if (endpoint == "get_turn.php") return "<error>2</error>";
        if (endpoint == "next_turn.php" && g)
            return Common::element("error", 0) + Common::element("turn_id", g->turn_id + 1) +
                   Common::element("turn", 1 - g->my_id);
        if (endpoint == "check_rearrange.php" && g && !g->players_rearranged)
            // The friend keeps the dealt arrangement and opens.
            return "<error>0</error><players_ready>2</players_ready>" +
                   Common::element("opponent_hand", Common::Card_List_CSV(ids(g->Opponenthand))) +
                   Common::element("opponent_fu", Common::Card_List_CSV(ids(g->OpponentFU))) +
                   Common::element("opponent_fd", Common::Card_List_CSV(ids(g->OpponentFD))) +
                   Common::element("first_turn", user_opens ? g->my_id : 1 - g->my_id) +
                   Common::element("turn_id", 1);
        if (endpoint == "request_sync.php") return "<error>2</error>";
        return "<error>0</error>";
    }

    void step() {
        ++frame;
        clock.set(static_cast<double>(frame) / 30);
        http.poll();
        scenes.frame();
        scenes.end_frame();
        if (FriendsGame* g = game()) {
            const std::string fault = partition_fault(*g);
            if (!fault.empty()) fail("the cards are not partitioned: " + fault);
        }
    }
    void run(double seconds) {
        for (long i = 0, n = std::lround(seconds * 30); i < n; ++i) step();
    }
    template <class Done>
    bool run_until(Done done, double limit) {
        for (long i = 0, n = std::lround(limit * 30); i < n; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }

    bool user_opens = false;

    // A new table, dealt and arranged.
    void set_up(bool guest, bool opens) {
        user_opens = opens;
        http.replies.clear();
        store.ints.clear();
        store.texts.clear();
        store.set_int("MyID", guest ? 1 : 0);
        store.set_int("game_id", 5);
        store.set_text("player_name", "Ann");
        store.set_text("opponent", "<opponent_name>Bob</opponent_name><opponent_id>" +
                                   std::to_string(guest ? 0 : 1) + "</opponent_id>"
                                   "<opponent_avatar>1</opponent_avatar>");
        store.set_int("card_speed", 100);
        store.set_int("sound_on", 0);
        scenes.load("Menu");
        scenes.apply_pending();
        scenes.load("FriendsTable");
        scenes.apply_pending();
        if (!run_until([&] { return game()->state == 1 && game()->continueButton->visible; }, 20))
            fail("set-up: the deal did not reach the rearranging");
        game()->Continue_Click();
        if (!run_until([&] { return game()->players_rearranged && !game()->discarding; }, 10))
            fail("set-up: the arrangement was not exchanged");
        if (game()->state != (opens ? 2 : 3)) fail("set-up: the opening is not the one asked for");
    }
};

bool settled(Bench& bench, const std::string& endpoint) {
    FriendsGame* g = bench.game();
    if (!g) return true;
    return !bench.http.busy() && (endpoint.empty() || !bench.http.waiting(endpoint)) && g->cards_moving.empty() &&
           !g->discarding && !g->dealing;
}

int number(std::string_view text, int fallback) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return fallback;
    return std::stoi(std::string(text));
}

void play_record(Bench& bench, std::string_view line) {
    FriendsGame* g = bench.game();
    if (line.empty() || !g) return;
    Scene& scene = *bench.scenes.current();
    const char kind = line.front();
    const std::string_view rest = line.substr(1);
    static const std::map<char, std::string> endpoints = {
        {'g', "get_game.php"},      {'c', "game_check_in.php"}, {'r', "check_rearrange.php"},
        {'s', "request_sync.php"},  {'t', "get_turn.php"},      {'n', "next_turn.php"}};
    std::string endpoint;
    if (auto it = endpoints.find(kind); it != endpoints.end()) {
        endpoint = it->second;
        bench.http.replies[endpoint].emplace_back(rest);
        if (kind == 'g') scene.scheduler().start(g->Get_Game());
        if (kind == 'r') scene.scheduler().start(g->Check_Rearrange());
        if (kind == 's') scene.scheduler().start(g->Request_Sync());
        if (kind == 't') scene.scheduler().start(g->Get_Next_Turn());
    } else if (kind == 'k') {
        g->OnCardClick(g->Cards[static_cast<std::size_t>(number(rest, 0) % card_count)]);
    } else if (kind == 'd') {
        g->Discard_Click();
    } else if (kind == 'p') {
        g->pickup_click();
    } else if (kind == 'o') {
        g->Continue_Click();
    } else if (kind == 'a') {
        g->automatic_turn();
    } else if (kind == 'w') {
        bench.run(std::min(number(rest, 10), 600) / 10.0);
        return;
    } else {
        return;
    }
    // A reply the table takes later (the turn hand-over's) stays queued for it.
    const bool taken_now = kind != 'n';
    bench.run_until([&] { return settled(bench, taken_now ? endpoint : std::string()); }, 4);
    bench.run(0.1);
}

// VALCOR_FUZZ_TRACE=1 prints the table after each record, for writing and reading inputs.
void trace(Bench& bench, std::string_view line) {
    static const bool on = std::getenv("VALCOR_FUZZ_TRACE") != nullptr;
    FriendsGame* g = bench.game();
    if (!on || !g) return;
    std::fprintf(stderr, "%.40s\n  state %d turn %d/%d over %d |", std::string(line).c_str(), g->state, g->turn,
                 g->turn_id, g->game_over);
    for (std::size_t z = 0; z < 9; ++z)
        std::fprintf(stderr, " %s:%s", TableZones::play_zone_names()[z],
                     Common::Card_List_CSV(ids(*g->play_zones()[z])).c_str());
    std::fprintf(stderr, " | %s\n", g->directions().c_str());
}

Bench& bench() {
    static Bench* instance = [] {
        auto* made = new Bench;
        made->set_up(false, false);
        return made;
    }();
    return *instance;
}

}  // namespace
}  // namespace valcor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace valcor::fuzz;
    Bench& b = bench();
    // Every input starts from a table as the set-up leaves it.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    const std::string_view first = input.substr(0, input.find('\n'));
    if (!first.empty() && first.front() == '=') {
        b.set_up(first.find('g') != std::string_view::npos, first.find('u') != std::string_view::npos);
        start = first.size() + 1;
    } else {
        b.set_up(false, false);
    }
    int records = 0;
    while (start < input.size() && records < 64) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        play_record(b, input.substr(start, end - start));
        trace(b, input.substr(start, end - start));
        start = end + 1;
        ++records;
    }
    b.run(1);
    return 0;
}
