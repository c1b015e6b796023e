#pragma once
// HTTP/1.1 with keep-alive on Boost.Beast: one io_context per thread, each with its own listening
// socket on the same port (SO_REUSEPORT), so the kernel spreads connections over the threads.
#include <functional>
#include <cstddef>
#include <memory>
#include <string>

#include "server/game_service.h"
#include "server/settings.h"

namespace valcor::server {

class RequestLog;

class HttpServer {
public:
    HttpServer(const Settings& settings, GameService& service, RequestLog& log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the sockets (throws on failure) and starts the threads.
    void start();
    // The bound port, useful when the settings asked for port 0.
    int port() const;
    void stop();
    // Blocks until a SIGINT/SIGTERM; a SIGUSR1 meanwhile calls on_report.
    void wait_for_signal(const std::function<void()>& on_report = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace valcor::server
