/*
 * Turns the command line into settings, builds the request log, store, clock, service and HTTP
 * server in that order, and then leaves the main thread waiting for a signal. Settings that don't
 * parse end the process before anything is opened.
 */
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "server/clock.h"
#include "server/game_service.h"
#include "server/game_store.h"
#include "server/http_server.h"
#include "server/request_log.h"
#include "server/settings.h"

int main(int argc, char** argv) {
    using namespace valcor::server;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string message;
    int exit_code = 0;
    std::optional<Settings> settings = parse_settings(args, message, exit_code);
    if (!settings) {
        // With exit code 0 the message goes to stdout as ordinary output; any other code sends it
        // to stderr.
        std::fputs(message.c_str(), exit_code == 0 ? stdout : stderr);
        return exit_code;
    }
    try {
        // Each object is built from earlier ones, and destruction runs in reverse, so the server
        // is gone before the service, store and log it was given.
        RequestLog log(settings->log_file);
        std::unique_ptr<GameStore> store = open_store(settings->db, settings->data_dir);
        SystemClock clock;
        GameService service(*settings, *store, clock);
        HttpServer server(*settings, service, log);
        server.start();
        std::fprintf(stderr, "valcor-server listening on %s:%d (%s, %zu games loaded)\n",
                     settings->listen_host.c_str(), server.port(),
                     settings->tls_cert.empty() ? "http" : "https", service.live_games());
        // SIGUSR1 prints what the shared store did since the last time, for the load benchmark.
        server.wait_for_signal([&service] {
            std::string figures = service.store_figures();
            if (!figures.empty()) std::fprintf(stderr, "store figures: %s\n", figures.c_str());
        });
        server.stop();
    } catch (const std::exception& error) {
        // Unwinding has already destroyed the objects built above when this prints.
        std::fprintf(stderr, "valcor-server: %s\n", error.what());
        return 1;
    }
    return 0;
}
