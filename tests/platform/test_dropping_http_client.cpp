// The dropping decorator: the share it loses, and how each loss looks to the caller and the server.
#include <gtest/gtest.h>

#include "platform/dropping_http_client.h"

namespace valcor {
namespace {

// Answers every request on the next poll, counting what reached it.
class EchoHttp final : public HttpClient {
public:
    int received = 0;
    // The response is filled in at once but the call stays undone until poll, so a caller has to
    // wait for done as it would with a real network.
    HttpCallPtr get(const std::string& url) override {
        ++received;
        auto call = std::make_shared<HttpCall>();
        call->response = {true, 200, "reply to " + url, ""};
        waiting_.push_back(call);
        return call;
    }
    // Goes through get, so a posted request is counted as received too.
    HttpCallPtr post_multipart(const std::string& url, const std::vector<FormPart>&) override { return get(url); }
    void poll() override {
        for (auto& call : waiting_) call->done = true;
        waiting_.clear();
    }
    bool busy() const override { return !waiting_.empty(); }

private:
    std::vector<HttpCallPtr> waiting_;
};

struct Tally {
    int ok = 0, lost_requests = 0, lost_replies = 0, received = 0;
};

// Sends numbered requests through the dropping client and sorts the outcomes. The fixed seed makes
// the tally repeatable, and the number in each url shows that a reply came back to its own call.
Tally send(double share, int requests) {
    EchoHttp server;
    DroppingHttpClient client(server, share, 42);
    std::vector<HttpCallPtr> calls;
    for (int i = 0; i < requests; ++i) calls.push_back(client.get("u" + std::to_string(i)));
    // A lost request must not give itself away by finishing early, so even losses stay undone
    // until the poll.
    for (const auto& call : calls) EXPECT_FALSE(call->done) << "a call completes on a later poll";
    client.poll();
    EXPECT_FALSE(client.busy());
    Tally tally;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const HttpCall& call = *calls[i];
        EXPECT_TRUE(call.done);
        if (call.response.ok) {
            EXPECT_EQ(call.response.body, "reply to u" + std::to_string(i));
            ++tally.ok;
            continue;
        }
        EXPECT_EQ(call.response.status, 0);
        EXPECT_EQ(call.response.body, "");
        // Both losses show the caller a failed response with status 0 and no body; the error text
        // alone tells them apart, and any text but this one counts as a lost request.
        call.response.error == "reply lost on the way" ? ++tally.lost_replies : ++tally.lost_requests;
    }
    tally.received = server.received;
    return tally;
}

TEST(DroppingHttpClient, LosesItsShareAsLostRequestsAndLostReplies) {
    struct Case {
        double share;
        int min_lost, max_lost;
    };
    // The bounds leave room for chance: a share of 0.05 of 2000 averages 100 losses with a
    // standard deviation near 10, so 60 to 140 is about four deviations each way. Shares 0 and 1
    // must be exact.
    for (const Case c : {Case{0, 0, 0}, Case{0.05, 60, 140}, Case{0.5, 900, 1100}, Case{1, 2000, 2000}}) {
        const Tally t = send(c.share, 2000);
        const int lost = t.lost_requests + t.lost_replies;
        EXPECT_GE(lost, c.min_lost) << c.share;
        EXPECT_LE(lost, c.max_lost) << c.share;
        // A lost reply's request reached the server; a lost request's did not.
        EXPECT_EQ(t.received, t.ok + t.lost_replies) << c.share;
        // Each kind must make up more than a third of the losses, for instance over 666 of 2000.
        // With fewer than 100 losses the split is too noisy to judge.
        if (lost >= 100) {
            EXPECT_GT(t.lost_requests, lost / 3) << c.share;
            EXPECT_GT(t.lost_replies, lost / 3) << c.share;
        }
    }
}

TEST(DroppingHttpClient, TheSameSeedLosesTheSameRequests) {
    DropChance a(0.3, 7), b(0.3, 7), c(0.3, 8);
    int same = 0, differs = 0;
    for (int i = 0; i < 200; ++i) {
        // Drawn once and kept, so that all three generators advance one step per round and the
        // comparisons stay aligned.
        const auto fate = a.next();
        same += fate == b.next();
        differs += fate != c.next();
    }
    EXPECT_EQ(same, 200);
    EXPECT_GT(differs, 0);
}

}  // namespace
}  // namespace valcor
