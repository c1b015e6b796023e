#pragma once
// Limits per client address (new games, joins, failed joins, uploads), as token buckets: each starts
// full with `burst` tokens, refills at `per_minute`, and a request takes one. Kept in this process, or
// in the PostgreSQL database that several server processes share, so that they hold for all of them
// together; there every bucket is first checked in this process too, so that a flood is turned away
// before it reaches the database.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace valcor::server {

struct BucketRate {
    double per_minute = 0;
    double burst = 1;
};

class AddressLimits {
public:
    virtual ~AddressLimits() = default;
    // Takes a token from the address's bucket of this kind; false when it is empty.
    virtual bool take(std::string_view kind, std::string_view address, BucketRate rate, int64_t now_ms) = 0;
    // Whether the bucket holds a token, without taking it.
    virtual bool holds(std::string_view kind, std::string_view address, BucketRate rate, int64_t now_ms) = 0;
    // Forgets buckets untouched for an hour (they are full again by then).
    virtual void sweep(int64_t now_ms) = 0;
};

// The client as the per-address limits count it: an IPv6 address by its /64 network, which is what
// one subscriber is given (so one line cannot take a fresh address for every try), an IPv4 address,
// mapped into IPv6 or not, as it is.
std::string address_key(std::string_view address);

// In this process alone when shared_url is empty, else in that PostgreSQL database.
std::unique_ptr<AddressLimits> open_address_limits(const std::string& shared_url);

}  // namespace valcor::server
