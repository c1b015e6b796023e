#pragma once
// Uploaded pictures are decoded on threads of their own, never on a network thread, so that a picture
// that is slow to decode holds up no other request. The queue is bounded overall and per address: an
// upload that finds it full is refused at once instead of waiting.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/picture.h"

namespace valcor::server {

class PictureDecoder {
public:
    // The re-encoded picture, or nullopt and the reason it was refused.
    using Done = std::function<void(std::optional<std::string> jpeg, std::string why)>;

    PictureDecoder(PictureLimits limits, size_t queue, size_t per_address, int threads);
    ~PictureDecoder();  // finishes what was queued
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // False, and `done` is never called, when the queue or the address's share of it is full.
    bool submit(const std::string& address, std::string jpeg, Done done);
    // Returns once every picture submitted so far is decoded and handed on.
    void drain();

private:
    struct Job {
        std::string address;
        std::string jpeg;
        Done done;
    };
    void run();

    const PictureLimits limits_;
    const size_t queue_limit_, per_address_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    std::unordered_map<std::string, size_t> by_address_;  // queued or being decoded
    size_t decoding_ = 0;
    size_t handing_on_ = 0;  // decoded, their `done` still running: they hold no slot
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace valcor::server
