// Two `valcor --headless --realtime --script -` processes and the real server on loopback, driven
// in turn as a person writes the script: the process that is not being driven keeps running.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "server/clock.h"
#include "server/game_service.h"
#include "server/game_store.h"
#include "server/http_server.h"
#include "server/request_log.h"
#include "server/settings.h"

namespace valcor {
namespace {

// One driven process: a line in, its output lines and "ok" or "error: ..." out.
class DrivenProcess {
public:
    explicit DrivenProcess(const std::vector<std::string>& args) {
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_child[0], STDIN_FILENO);
            ::dup2(from_child[1], STDOUT_FILENO);
            for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
            std::vector<char*> argv;
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        in_ = ::fdopen(to_child[1], "w");
        out_ = ::fdopen(from_child[0], "r");
    }
    ~DrivenProcess() {
        std::fclose(in_);  // the end of the input ends the run
        std::fclose(out_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // The command's output lines; the last one is "ok" or "error: ...".
    std::vector<std::string> run(const std::string& command) {
        std::fprintf(in_, "%s\n", command.c_str());
        std::fflush(in_);
        std::vector<std::string> lines;
        char* line = nullptr;
        size_t capacity = 0;
        while (::getline(&line, &capacity, out_) > 0) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            lines.push_back(text);
            if (text == "ok" || text.rfind("error: ", 0) == 0) break;
        }
        std::free(line);
        return lines;
    }
    // Runs a command that must succeed.
    void ok(const std::string& command) {
        const std::vector<std::string> lines = run(command);
        ASSERT_FALSE(lines.empty()) << command << ": the process ended";
        ASSERT_EQ(lines.back(), "ok") << command;
    }
    // Steps this process half a second at a time until `done` holds; a loaded machine may need many
    // steps, an idle one a few.
    template <typename Done>
    bool wait_until(Done&& done, double patience_s = 60) {
        for (double waited = 0; waited < patience_s; waited += 0.5) {
            if (done()) return true;
            ok("wait 0.5");
        }
        return done();
    }
    // The controller's fields as the driver prints them.
    std::string fields() {
        const std::vector<std::string> lines = run("fields");
        return lines.size() == 2 ? lines.front() : std::string();
    }

private:
    pid_t pid_ = -1;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
};

// A list or scalar field of the driver's JSON line, as written.
std::string field(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const auto at = json.find(key);
    if (at == std::string::npos) return "missing";
    const auto start = at + key.size();
    const auto end = json[start] == '[' ? json.find(']', start) + 1 : json.find_first_of(",}", start);
    return json.substr(start, end - start);
}

struct LoopbackServer {
    LoopbackServer() {
        char pattern[] = "/tmp/valcor-realtime-XXXXXX";
        dir = ::mkdtemp(pattern);
        settings.listen_port = 0;
        settings.threads = 2;
        settings.check_prefix = build::check_prefix;
        settings.log_file = "none";
        settings.data_dir = dir.string();
        settings.db = (dir / "games.db").string();
        log = std::make_unique<server::RequestLog>(settings.log_file);
        store = server::open_store(settings.db, settings.data_dir);
        service = std::make_unique<server::GameService>(settings, *store, clock);
        http = std::make_unique<server::HttpServer>(settings, *service, *log);
        http->start();
    }
    ~LoopbackServer() {
        http->stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(http->port()); }

    std::filesystem::path dir;
    server::Settings settings;
    server::SystemClock clock;
    std::unique_ptr<server::RequestLog> log;
    std::unique_ptr<server::GameStore> store;
    std::unique_ptr<server::GameService> service;
    std::unique_ptr<server::HttpServer> http;
};

DrivenProcess realtime_client(const LoopbackServer& server, const std::string& name) {
    const std::string data_dir = (server.dir / name).string();
    std::filesystem::create_directories(data_dir);
    return DrivenProcess({VALCOR_BINARY, "--headless", "--realtime", "--data-dir", data_dir, "--server", server.url(),
                          "--script", "-"});
}

TEST(Realtime, TwoProcessesDrivenInTurnMeetInTheLobbyAndDealAlike) {
    LoopbackServer server;
    DrivenProcess host = realtime_client(server, "host");
    DrivenProcess guest = realtime_client(server, "guest");
    for (auto [client, name] : {std::pair{&host, "Ann"}, std::pair{&guest, "Bob"}}) {
        client->ok("scene Menu");
        client->ok(std::string("setting player_name text ") + name);
    }
    host.ok("press OnButton NewGame");
    host.ok("press OnButton Invite_Friend");
    ASSERT_TRUE(host.wait_until([&] { return field(host.fields(), "game_code").size() == 7; }));
    std::string code = field(host.fields(), "game_code");
    ASSERT_EQ(code.size(), 7u) << code;  // five characters in quotes
    code = code.substr(1, 5);

    guest.ok("press OnButton NewGame");
    guest.ok("type EnterCode " + code);
    guest.ok("press Click_Join");
    guest.ok("wait 1.5");
    // The host polled while the guest was driven: the friend is there and Play is offered.
    ASSERT_TRUE(host.wait_until([&] { return host.run("expect visible PlayButton true").back() == "ok"; }));
    host.ok("press Click_Play");
    // The guest, not driven meanwhile, sees the start, goes to the table and deals.
    std::string a, b;
    host.wait_until([&] {
        a = host.fields();
        b = guest.fields();
        return field(a, "state") == "1" && field(b, "state") == "1" && field(a, "Deck") == field(b, "Deck") &&
               field(a, "Playerhand") == field(b, "Opponenthand") && field(a, "PlayerFU") == field(b, "OpponentFU") &&
               field(a, "PlayerFD") == field(b, "OpponentFD") && field(a, "Opponenthand") == field(b, "Playerhand") &&
               field(a, "Playerhand") != "[]";
    });
    EXPECT_EQ(field(a, "state"), "1") << a;
    EXPECT_EQ(field(b, "state"), "1") << b;
    EXPECT_EQ(field(a, "Deck"), field(b, "Deck"));
    EXPECT_EQ(field(a, "Playerhand"), field(b, "Opponenthand"));
    EXPECT_EQ(field(a, "PlayerFU"), field(b, "OpponentFU"));
    EXPECT_EQ(field(a, "PlayerFD"), field(b, "OpponentFD"));
    EXPECT_EQ(field(a, "Opponenthand"), field(b, "Playerhand"));
    EXPECT_NE(field(a, "Playerhand"), "[]");
}

}  // namespace
}  // namespace valcor
