/*
 * Formats a line per request into the calling thread's buffer and brings the text to the file by
 * two routes: full buffers through queue_, partly filled ones through flush. The writer thread
 * serves both, and a caller of flush or an overloaded thread may do the same work. Locks have an
 * order: file_mutex_ is taken before queue_mutex_ or a buffer's mutex, never while one of those is
 * held.
 */
#include "server/request_log.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <unordered_map>

namespace valcor::server {

namespace {
constexpr size_t full_buffer = 64 * 1024;
// Full buffers waiting for the file beyond which a thread writes its own (4 MiB).
constexpr size_t most_queued = 64;
// Starts at 1, so the 0 that a thread begins with matches no log.
std::atomic<uint64_t> next_log_number{1};

void append_number(std::string& out, int64_t value) {
    // The longest int64_t takes 20 characters with its sign, so the conversion always fits.
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}
}  // namespace

// One thread's unwritten lines, with the formatted time of the last second it logged in.
struct RequestLog::Buffer {
    std::mutex mutex;  // taken by its own thread, and by a flush from another
    std::string text;
    std::time_t stamped = 0;
    char stamp[32] = {};
};

RequestLog::RequestLog(const std::string& destination) : number_(next_log_number++) {
    // file_ stays null and no writer starts; write and flush then return at once.
    if (destination == "none") return;
    if (destination == "-" || destination.empty()) {
        file_ = stderr;
    } else {
        file_ = std::fopen(destination.c_str(), "a");
        if (!file_) throw std::runtime_error("cannot open log " + destination);
        owned_ = true;
    }
    // Started last, since the writer uses file_ as soon as it runs.
    writer_ = std::thread([this] { run_writer(); });
}

RequestLog::~RequestLog() {
    if (writer_.joinable()) {
        {
            std::lock_guard lock(queue_mutex_);
            stopping_ = true;
        }
        queue_changed_.notify_one();
        writer_.join();
    }
    // The writer may stop with full buffers still queued; this writes them and what the threads'
    // buffers hold. No thread may still be logging by now.
    flush();
    if (owned_) std::fclose(file_);
}

void RequestLog::run_writer() {
    std::unique_lock lock(queue_mutex_);
    auto next_flush = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!stopping_) {
        queue_changed_.wait_until(lock, next_flush, [this] { return stopping_ || !queue_.empty(); });
        // Released because flush and write_queued lock queue_mutex_ themselves, and so that
        // threads can queue buffers during a slow write.
        lock.unlock();
        if (std::chrono::steady_clock::now() >= next_flush) {
            flush();
            next_flush = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        } else {
            std::lock_guard file_lock(file_mutex_);
            write_queued();
        }
        lock.lock();
    }
}

RequestLog::Buffer& RequestLog::buffer_of_this_thread() {
    // A thread may write to more than one log in its life (tests run several servers in one process);
    // logs are told apart by a number never used again, so a new log at an old one's address cannot
    // find the old log's buffer. The last one used is kept at hand.
    thread_local uint64_t last_number = 0;
    thread_local Buffer* last_buffer = nullptr;
    if (last_number == number_) return *last_buffer;
    thread_local std::unordered_map<uint64_t, Buffer*> mine;
    Buffer*& buffer = mine[number_];
    if (!buffer) {
        std::lock_guard lock(buffers_mutex_);
        // Each buffer is allocated on its own, so the pointers threads keep stay valid when the
        // vector grows. The log owns them, and a buffer outlives its thread.
        buffers_.push_back(std::make_unique<Buffer>());
        buffer = buffers_.back().get();
    }
    last_number = number_;
    last_buffer = buffer;
    return *buffer;
}

void RequestLog::write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

void RequestLog::write_queued() {
    for (;;) {
        // The text is moved out under the lock and written after it, so queueing does not wait for
        // the file.
        std::string text;
        {
            std::lock_guard lock(queue_mutex_);
            if (queue_.empty()) return;
            text = std::move(queue_.front());
            queue_.pop_front();
        }
        write_out(text);
    }
}

void RequestLog::hand_over(std::string full) {
    {
        std::lock_guard lock(queue_mutex_);
        if (queue_.size() < most_queued) {
            queue_.push_back(std::move(full));
            // A moved-from string has no promised content; making it empty is what tells the test
            // below that it was queued.
            full = std::string();
        }
    }
    if (full.empty()) return queue_changed_.notify_one();
    // The file is far behind: this thread waits its turn and writes, after what was handed over.
    std::lock_guard file_lock(file_mutex_);
    write_queued();
    write_out(full);
}

void RequestLog::write(std::string_view peer, std::string_view method, const Reply& reply, double micros) {
    if (!file_) return;
    Buffer& buffer = buffer_of_this_thread();
    std::string full;
    {
        std::lock_guard lock(buffer.mutex);
        std::time_t now = std::time(nullptr);
        // The time is formatted again only when the second changes, not for each line.
        if (now != buffer.stamped) {
            std::tm utc;
            gmtime_r(&now, &utc);
            std::strftime(buffer.stamp, sizeof buffer.stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
            buffer.stamped = now;
        }
        std::string& out = buffer.text;
        // Runs for a new buffer and after a swap has taken the storage away. The 256 bytes leave
        // room for the line that crosses the 64 KiB mark.
        if (out.capacity() < full_buffer) out.reserve(full_buffer + 256);
        out += buffer.stamp;
        out += ' ';
        out += peer;
        out += ' ';
        out += method;
        out += ' ';
        out += reply.endpoint;
        out += " game=";
        if (reply.game_id >= 0) append_number(out, reply.game_id);
        else out += '-';
        out += ' ';
        append_number(out, reply.status);
        out += ' ';
        out += reply.outcome;
        out += ' ';
        // Adding 0.5 rounds to the nearest microsecond: 12.6 becomes 13.1 and is cut to 13.
        append_number(out, static_cast<int64_t>(micros + 0.5));
        out += "us\n";
        if (out.size() >= full_buffer) full.swap(out);
    }
    // Called after the buffer's mutex is released: hand_over may wait for file_mutex_, whose
    // holder in flush may be waiting for this buffer, and the two would deadlock.
    if (!full.empty()) hand_over(std::move(full));
}

void RequestLog::flush() {
    if (!file_) return;
    std::vector<Buffer*> buffers;
    {
        std::lock_guard lock(buffers_mutex_);
        // Copies the pointers so that a thread's first line does not wait for buffers_mutex_ while
        // the file is written.
        for (auto& buffer : buffers_) buffers.push_back(buffer.get());
    }
    std::lock_guard file_lock(file_mutex_);
    // Queued text goes first, because it is older than what the same thread's buffer holds now.
    write_queued();
    for (Buffer* buffer : buffers) {
        std::string text;
        {
            std::lock_guard lock(buffer->mutex);
            text.swap(buffer->text);
        }
        if (!text.empty()) write_out(text);
    }
}

}  // namespace valcor::server
