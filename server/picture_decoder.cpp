/*
 * Runs a fixed set of worker threads that take uploads from one mutex-guarded queue, re-encode
 * them with the lock released and give each result to the upload's callback on the same thread. An
 * upload is counted in queue_, then decoding_, then handing_on_, and each move is made under the
 * mutex. That is what lets drain tell when nothing is left.
 */
#include "server/picture_decoder.h"

#include <algorithm>

namespace valcor::server {

PictureDecoder::PictureDecoder(PictureLimits limits, size_t queue, size_t per_address, int threads)
    : limits_(limits), queue_limit_(queue), per_address_(per_address) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { run(); });
}

PictureDecoder::~PictureDecoder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Workers leave run only when the queue is empty, so this waits for the queued pictures and
    // their callbacks too.
    for (std::thread& thread : threads_) thread.join();
}

bool PictureDecoder::submit(const std::string& address, std::string jpeg, Done done) {
    {
        // With a queue of 8 and 2 threads, 10 uploads are held at most and the next is refused.
        std::lock_guard lock(mutex_);
        // Pictures being decoded count too: a full queue means every decoder is busy as well.
        if (queue_.size() + decoding_ >= queue_limit_ + threads_.size()) return false;
        size_t& mine = by_address_[address];
        if (mine >= per_address_) return false;
        ++mine;
        queue_.push_back(Job{address, std::move(jpeg), std::move(done)});
    }
    wake_.notify_one();
    return true;
}

void PictureDecoder::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && decoding_ == 0 && handing_on_ == 0; });
}

void PictureDecoder::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // An empty queue here means stopping; a stop with work left goes on decoding.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            ++decoding_;
        }
        std::string why;
        std::optional<std::string> jpeg = reencode_avatar(job.jpeg, limits_, &why);
        {
            // The slot is free before the reply goes out: whoever has the reply may upload again at once.
            std::lock_guard lock(mutex_);
            --decoding_;
            // Raised in the same locked step that lowers decoding_, so drain cannot see both at
            // zero while a reply is still to be made.
            ++handing_on_;
            auto mine = by_address_.find(job.address);
            if (mine != by_address_.end() && --mine->second == 0) by_address_.erase(mine);
        }
        job.done(std::move(jpeg), std::move(why));
        std::lock_guard lock(mutex_);
        --handing_on_;
        idle_.notify_all();
    }
}

}  // namespace valcor::server
