#pragma once
// One line per request: address, method, endpoint, game, status, outcome, time taken. Query strings are
// never written, so neither the request text nor its check value reaches the log.
//
// Each thread that writes has a buffer of its own, so the network threads never wait on each other
// for the log: a line is formatted into the thread's buffer, which goes to the file when it is full
// and on every flush (once a second).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/game_service.h"

namespace valcor::server {

class RequestLog {
public:
    explicit RequestLog(const std::string& destination);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    void write(std::string_view peer, std::string_view method, const Reply& reply, double micros);
    void flush();

private:
    struct Buffer;
    Buffer& buffer_of_this_thread();
    void write_out(const std::string& text);

    const uint64_t number_;
    FILE* file_ = nullptr;
    bool owned_ = false;
    std::mutex file_mutex_;     // whole buffers go to the file one at a time
    std::mutex buffers_mutex_;  // the list of the threads' buffers
    std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace valcor::server
