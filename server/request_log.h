#pragma once
// One line per request: address, method, endpoint, game, status, outcome, time taken. Query strings are
// never written, so neither the request text nor its check value reaches the log.
//
// Each thread that writes has a buffer of its own, so the network threads never wait on each other
// for the log, and none of them writes the file: a line is formatted into the thread's buffer, a full
// buffer is handed to the log's own thread, which writes it and, once a second, whatever the buffers
// hold. Only if the file falls far behind does a network thread write its buffer itself, so the
// memory held stays bounded and no line is lost.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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
    // Every line written so far is in the file when this returns.
    void flush();

private:
    struct Buffer;
    Buffer& buffer_of_this_thread();
    void hand_over(std::string full);
    void write_out(const std::string& text);  // the caller holds file_mutex_
    void write_queued();                      // the caller holds file_mutex_
    void run_writer();

    const uint64_t number_;
    FILE* file_ = nullptr;
    bool owned_ = false;
    std::mutex file_mutex_;     // whole buffers go to the file one at a time, in the order handed over
    std::mutex buffers_mutex_;  // the list of the threads' buffers
    std::vector<std::unique_ptr<Buffer>> buffers_;
    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::deque<std::string> queue_;  // full buffers for the writer
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace valcor::server
