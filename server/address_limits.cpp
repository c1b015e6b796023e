/*
 * Limits requests with token buckets held in a map, or in PostgreSQL with that map in front. No
 * timer fills a bucket: each call brings it up to the caller's now_ms, then looks for a whole
 * token. The rate comes with every call and is not stored, so a changed rate applies from the next
 * request on. In the shared form a refusal by the map ends the call, and a database error leaves
 * the map's answer standing.
 */
#include "server/address_limits.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "server/pg_connection.h"

namespace valcor::server {

// Text that does not parse as IPv6, plain IPv4 included, comes back unchanged and serves as its
// own key.
std::string address_key(std::string_view address) {
    const std::string text(address);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;
    // The last four of the sixteen bytes hold the IPv4 address, so a mapped and a plain client
    // share one bucket.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        char v4[INET_ADDRSTRLEN];
        return ::inet_ntop(AF_INET, v6.s6_addr + 12, v4, sizeof v4) ? std::string(v4) : text;
    }
    // Bytes 8 to 15 name the host within the /64; zeroed, every host of that network prints the
    // same text.
    std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
    char network[INET6_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET6, &v6, network, sizeof network)) return text;
    return std::string(network) + "/64";
}

namespace {

constexpr int64_t forget_after_ms = 3600 * 1000;

class LocalLimits final : public AddressLimits {
public:
    bool take(std::string_view kind, std::string_view address, BucketRate rate, int64_t now_ms) override {
        std::lock_guard lock(mutex_);
        Bucket& bucket = refill(kind, address, rate, now_ms);
        // Tokens are fractions: at 0.9 the request is refused, but the 0.9 stays and keeps
        // growing.
        if (bucket.tokens < 1) return false;
        bucket.tokens -= 1;
        return true;
    }
    bool holds(std::string_view kind, std::string_view address, BucketRate rate, int64_t now_ms) override {
        std::lock_guard lock(mutex_);
        return refill(kind, address, rate, now_ms).tokens >= 1;
    }
    void sweep(int64_t now_ms) override {
        std::lock_guard lock(mutex_);
        // erase returns the following entry, so the iterator is advanced only when nothing was
        // removed.
        for (auto it = buckets_.begin(); it != buckets_.end();)
            it = now_ms - it->second.updated_ms > forget_after_ms ? buckets_.erase(it) : std::next(it);
    }

private:
    struct Bucket {
        double tokens = 0;
        int64_t updated_ms = 0;
    };
    // The caller must hold mutex_ for as long as it uses the returned reference, since sweep may
    // erase the bucket.
    Bucket& refill(std::string_view kind, std::string_view address, BucketRate rate, int64_t now_ms) {
        std::string key = std::string(kind) + ' ' + std::string(address);
        // try_emplace leaves an existing bucket as it is; only a new one starts at burst.
        auto [found, fresh] = buckets_.try_emplace(std::move(key), Bucket{rate.burst, now_ms});
        Bucket& bucket = found->second;
        // If the clock steps back, nothing is added and the stamp stays, so the same stretch of
        // time is not credited twice.
        if (!fresh && now_ms > bucket.updated_ms) {
            // With 6 per minute, burst 10 and 2 tokens left, 15 seconds give 2 + 6 * 15000 / 60000
            // = 3.5; ten minutes would stop at 10.
            bucket.tokens = std::min(rate.burst, bucket.tokens + rate.per_minute * double(now_ms - bucket.updated_ms) / 60000.0);
            bucket.updated_ms = now_ms;
        }
        return bucket;
    }
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// The buckets in the shared database, behind this process's own: a request is let through only when
// both hold a token. Only what passes here reaches the database, one statement a request.
class SharedLimits final : public AddressLimits {
public:
    // Parameters $1 to $5 are address, kind, per_minute, burst and now_ms, in the order ask()
    // passes them. A first request inserts a row with burst - 1 tokens; later ones update it, and
    // the stored `taken` lets RETURNING report what was decided from the old row.
    explicit SharedLimits(const std::string& url) : connection_(url) {
        // The refill uses the old row's values throughout, so taking and refilling is one atomic step.
        connection_.prepare("take_token",
                            "INSERT INTO address_limits AS a (address, kind, tokens, updated_ms, taken) "
                            "VALUES ($1, $2, $4::float8 - 1, $5::bigint, true) "
                            "ON CONFLICT (address, kind) DO UPDATE SET "
                            "taken = LEAST($4::float8, a.tokens + $3::float8 * GREATEST(0, $5::bigint - a.updated_ms) / 60000.0) >= 1, "
                            "tokens = LEAST($4::float8, a.tokens + $3::float8 * GREATEST(0, $5::bigint - a.updated_ms) / 60000.0) - "
                            "CASE WHEN LEAST($4::float8, a.tokens + $3::float8 * GREATEST(0, $5::bigint - a.updated_ms) / 60000.0) >= 1 "
                            "THEN 1 ELSE 0 END, "
                            "updated_ms = GREATEST(a.updated_ms, $5::bigint) RETURNING taken");
        // Works out the refill without storing it, and returns no row for an address without a
        // bucket.
        connection_.prepare("holds_token",
                            "SELECT LEAST($4::float8, tokens + $3::float8 * GREATEST(0, $5::bigint - updated_ms) / 60000.0) >= 1 "
                            "FROM address_limits WHERE address = $1 AND kind = $2");
        connection_.prepare("sweep_tokens", "DELETE FROM address_limits WHERE updated_ms < $1::bigint");
    }
    bool take(std::string_view kind, std::string_view address, BucketRate rate, int64_t now_ms) override {
        // The local lock is released before the database is asked, so local refusals do not wait
        // for a query. A token taken here is not given back if the database then refuses.
        if (!here_.take(kind, address, rate, now_ms)) return false;
        return ask("take_token", kind, address, rate, now_ms);
    }
    bool holds(std::string_view kind, std::string_view address, BucketRate rate, int64_t now_ms) override {
        if (!here_.holds(kind, address, rate, now_ms)) return false;
        return ask("holds_token", kind, address, rate, now_ms);
    }
    void sweep(int64_t now_ms) override {
        // The map goes first, so a failing database does not keep it from shrinking.
        here_.sweep(now_ms);
        std::lock_guard lock(mutex_);
        try {
            connection_.run("sweep_tokens", {std::to_string(now_ms - forget_after_ms)});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "store: sweep of address limits failed: %s\n", error.what());
        }
    }

private:
    // mutex_ lets one statement at a time use the single connection.
    bool ask(const char* statement, std::string_view kind, std::string_view address, BucketRate rate, int64_t now_ms) {
        std::lock_guard lock(mutex_);
        try {
            PgResult result = connection_.run(statement, {std::string(address), std::string(kind), std::to_string(rate.per_minute),
                                                          std::to_string(rate.burst), std::to_string(now_ms)});
            if (PQntuples(result.get()) == 0) return true;  // no bucket yet: a full one
            return PQgetvalue(result.get(), 0, 0)[0] == 't';
        } catch (const std::exception& error) {
            // The database is away: this process's own bucket, already taken from, is the limit.
            std::fprintf(stderr, "store: address limit: %s\n", error.what());
            return true;
        }
    }
    LocalLimits here_;
    std::mutex mutex_;
    PgConnection connection_;
};

}  // namespace

std::unique_ptr<AddressLimits> open_address_limits(const std::string& shared_url) {
    if (shared_url.empty()) return std::make_unique<LocalLimits>();
    return std::make_unique<SharedLimits>(shared_url);
}

}  // namespace valcor::server
