// What the per-address limits count as one client.
#include <gtest/gtest.h>

#include "server/address_limits.h"

namespace {

using valcor::server::address_key;

TEST(AddressKey, AnIpv6ClientCountsByItsNetworkAndIpv4AsItIs) {
    struct Case {
        const char* address;
        const char* key;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},  // a dual-stack socket's IPv4 client
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"?", "?"},  // no address could be read
    };
    for (const Case& c : cases) EXPECT_EQ(address_key(c.address), c.key) << c.address;
}

}  // namespace
