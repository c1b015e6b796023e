#pragma once
// One line per request: address, method, endpoint, game, status, outcome, time taken. Query strings are
// never written, so neither the request text nor its check value reaches the log.
#include <cstdio>
#include <mutex>
#include <string>

#include "server/game_service.h"

namespace valcor::server {

class RequestLog {
public:
    explicit RequestLog(const std::string& destination);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    void write(const std::string& peer, const std::string& method, const Reply& reply, double micros);
    void flush();

private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
    bool owned_ = false;
};

}  // namespace valcor::server
