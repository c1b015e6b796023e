#pragma once
// An HTTP client that loses a given share of requests the way a bad network does, around any other
// client. A lost request never reaches the server; a lost reply means the server got and carried
// out the request but the caller sees only a failure. Each loss is one or the other at even odds;
// either way the call fails as a transport failure (status 0) on a later poll.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/http.h"

namespace valcor {

// Decides the fate of each request in turn; the same seed gives the same losses.
class DropChance {
public:
    enum class Fate { Deliver, LoseRequest, LoseReply };

    DropChance(double share, std::uint64_t seed) : share_(share), rng_(seed) {}
    Fate next() {
        if (share_ <= 0) return Fate::Deliver;
        std::uniform_real_distribution<double> unit(0, 1);
        if (unit(rng_) >= share_) return Fate::Deliver;
        return unit(rng_) < 0.5 ? Fate::LoseRequest : Fate::LoseReply;
    }
    double share() const { return share_; }

private:
    double share_;
    std::mt19937_64 rng_;
};

class DroppingHttpClient final : public HttpClient {
public:
    DroppingHttpClient(HttpClient& inner, double share, std::uint64_t seed) : inner_(inner), chance_(share, seed) {}

    HttpCallPtr get(const std::string& url) override {
        const DropChance::Fate fate = chance_.next();
        if (fate == DropChance::Fate::Deliver) return inner_.get(url);
        return track(fate == DropChance::Fate::LoseReply ? inner_.get(url) : nullptr);
    }
    HttpCallPtr post_multipart(const std::string& url, const std::vector<FormPart>& parts) override {
        const DropChance::Fate fate = chance_.next();
        if (fate == DropChance::Fate::Deliver) return inner_.post_multipart(url, parts);
        return track(fate == DropChance::Fate::LoseReply ? inner_.post_multipart(url, parts) : nullptr);
    }
    void poll() override {
        inner_.poll();
        for (auto it = lost_.begin(); it != lost_.end();) {
            if (it->sent && !it->sent->done) {
                ++it;
                continue;
            }
            it->call->response.error = it->sent ? "reply lost on the way" : "request lost on the way";
            it->call->done = true;
            it = lost_.erase(it);
        }
    }
    bool busy() const override { return !lost_.empty() || inner_.busy(); }

private:
    struct Lost {
        HttpCallPtr call;  // what the caller holds
        HttpCallPtr sent;  // the request that did go out, whose reply is thrown away; null when none did
    };
    HttpCallPtr track(HttpCallPtr sent) {
        auto call = std::make_shared<HttpCall>();
        lost_.push_back({call, std::move(sent)});
        return call;
    }

    HttpClient& inner_;
    DropChance chance_;
    std::vector<Lost> lost_;
};

}  // namespace valcor
