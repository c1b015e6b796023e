/*
 * Runs the server inside the test process and talks to it over real HTTP. TestDatabase makes the
 * place where the store lives and removes it in its destructor, so it has to outlive a
 * ServerHarness built on its db() string. ServerHarness keeps its settings, clock and client for
 * its whole life, while log, store, service and HTTP server are built by start() and dropped by
 * stop(). Requests are built with the same prefix that the default settings give the server.
 */
#pragma once
// A real server on a loopback port, in this process, with a hand-driven clock, over SQLite or
// PostgreSQL, and a small client that speaks the protocol over HTTP.
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "online/common/common.h"
#include "platform/net/curl_http_client.h"
#include "server/clock.h"
#include "server/game_service.h"
#include "server/game_store.h"
#include "server/http_server.h"
#include "server/request_log.h"
#include "server/settings.h"
#include "tests/server/jpeg_fixture.h"

namespace valcor::test {

// Both sides need the same value: default_settings() hands it to the server as check_prefix, and
// call() hands it to Common::request_url.
inline constexpr const char* test_prefix = "T3stPr3f1x";

// Where a store lives: a fresh SQLite file, or a fresh schema in the test PostgreSQL cluster.
class TestDatabase {
public:
    explicit TestDatabase(const std::string& backend) : backend_(backend) {
        // The process id keeps test programs running at the same time apart, and the counter keeps
        // databases within one process apart: process 4711 gets valcor_t4711_0, then
        // valcor_t4711_1.
        static std::atomic<int> counter{0};
        std::string name = "valcor_t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        if (backend == "sqlite") {
            dir_ = std::filesystem::temp_directory_path() / name;
            std::filesystem::create_directories(dir_);
            db_ = (dir_ / "games.db").string();
        } else {
            const char* url = std::getenv("VALCOR_TEST_PG_URL");
            base_url_ = url ? url : "";
            schema_ = name;
            // The schema has to exist before a store opens db_, since the search path set below
            // points to it.
            admin("CREATE SCHEMA " + schema_);
            // Each connection made with this URL finds unqualified table names in the new schema.
            // The inner equals sign is written %3D because it is part of a parameter's value. A
            // URL that already has a query is extended with "&", another one with "?".
            db_ = base_url_ + (base_url_.find('?') == std::string::npos ? "?" : "&") +
                  "options=-csearch_path%3D" + schema_;
        }
    }
    ~TestDatabase() {
        // One of the two names is empty, depending on the backend, so just one clean-up runs.
        // CASCADE takes the tables along with the schema.
        if (!schema_.empty()) admin("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // An empty address (the cluster's script failed) counts as none: it would name a file.
    static bool available(const std::string& backend) {
        const char* url = std::getenv("VALCOR_TEST_PG_URL");
        return backend == "sqlite" || (url != nullptr && *url != '\0');
    }
    const std::string& db() const { return db_; }
    // With PostgreSQL there is no directory of its own, so this is the shared temporary one, and
    // the destructor does not remove what a test writes there.
    std::filesystem::path dir() const { return dir_.empty() ? std::filesystem::temp_directory_path() : dir_; }

private:
    // Opens a connection for this one statement. The raised message level keeps notices, such as
    // the list of objects a cascade drops, out of the test output.
    void admin(const std::string& sql) {
        PGconn* connection = PQconnectdb(base_url_.c_str());
        PGresult* result = PQexec(connection, (std::string("SET client_min_messages TO warning;") + sql).c_str());
        PQclear(result);
        PQfinish(connection);
    }
    std::string backend_, base_url_, schema_, db_;
    std::filesystem::path dir_;
};

class ServerHarness {
public:
    explicit ServerHarness(const std::string& db, server::Settings settings = default_settings()) : settings_(settings) {
        // Replaces whatever db the caller's settings held.
        settings_.db = db;
        start();
    }
    ~ServerHarness() { stop(); }

    static server::Settings default_settings() {
        server::Settings settings;
        settings.listen_host = "127.0.0.1";
        // Port 0 lets the system pick a free port, so tests can run side by side; port() tells
        // which one it was.
        settings.listen_port = 0;
        settings.threads = 2;
        settings.check_prefix = test_prefix;
        settings.log_file = "none";
        settings.data_dir = "";
        return settings;
    }

    // The order matters: the service is handed the store, and the HTTP server the service and the
    // log, so each must exist first.
    void start() {
        log_ = std::make_unique<server::RequestLog>(settings_.log_file);
        store_ = server::open_store(settings_.db, settings_.data_dir);
        service_ = std::make_unique<server::GameService>(settings_, *store_, clock_);
        http_ = std::make_unique<server::HttpServer>(settings_, *service_, *log_);
        http_->start();
    }
    // Takes things down in reverse, the HTTP server first, so that no request reaches a service or
    // store that is gone. The null check lets the destructor run after an explicit stop().
    void stop() {
        if (http_) http_->stop();
        http_.reset();
        service_.reset();
        store_.reset();
        log_.reset();
    }
    // Everything in memory is dropped; only what the store holds comes back.
    void restart() {
        // The clock keeps its time. With port 0 in the settings the new port may differ, so take
        // base() or port() afresh afterwards.
        stop();
        start();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(http_->port()); }
    int port() const { return http_->port(); }
    HttpResponse get_url(const std::string& url) {
        HttpCallPtr call = client_.get(url);
        client_.wait(call);
        return call->response;
    }
    HttpResponse call(const std::string& endpoint, const std::string& text) {
        return get_url(Common::request_url(base(), endpoint, text, test_prefix));
    }
    // The reply text of a request that must succeed at the HTTP level.
    std::string ask(const std::string& endpoint, const std::string& text) {
        HttpResponse response = call(endpoint, text);
        if (!response.ok) return "HTTP " + std::to_string(response.status) + " " + response.body;
        return response.body;
    }
    // Posts straight to the upload address without Common::request_url, so the prefix plays no
    // part here.
    HttpResponse upload(const std::vector<FormPart>& parts) {
        HttpCallPtr call = client_.post_multipart(base() + "/Valcor/image_upload.php", parts);
        client_.wait(call);
        return call->response;
    }

    // The same clock the service was given: moving it between requests moves the server's time
    // without waiting.
    server::ManualClock& clock() { return clock_; }
    server::GameService& service() { return *service_; }

private:
    server::Settings settings_;
    server::ManualClock clock_;
    std::unique_ptr<server::RequestLog> log_;
    std::unique_ptr<server::GameStore> store_;
    std::unique_ptr<server::GameService> service_;
    std::unique_ptr<server::HttpServer> http_;
    CurlHttpClient client_;
};

// Request texts, written exactly as the client writes them.
inline std::string el(const std::string& tag, const std::string& value) { return Common::element(tag, value); }
inline std::string el(const std::string& tag, int value) { return Common::element(tag, value); }


}  // namespace valcor::test
