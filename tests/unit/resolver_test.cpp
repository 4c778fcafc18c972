// Host text to socket address: numeric texts, names, and the fatal refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/net.h"
#ifndef _WIN32
#include <net/if.h>
#endif
#include "probes/resolver.h"

namespace {

struct Resolved {
    unsigned char bytes[28];
    uint32_t length;
};

Resolved Resolve(const char* host, int family)
{
    Resolved r;
    memset(r.bytes, 0xAA, sizeof r.bytes); // every byte must be written or cleared
    r.length = 28;
    EXPECT_EQ(ResolveHost(r.bytes, &r.length, host, family), 1);
    return r;
}

int ZeroFrom(const Resolved& r, int from)
{
    for (int i = from; i < 28; i++)
        if (r.bytes[i] != 0)
            return i;
    return -1;
}

} // namespace

TEST(Resolver, NumericAndNamedIpv4)
{
    struct Case {
        const char* host;
        int family;
        const char* address; // dotted form of the result
    } cases[] = {
        {"127.0.0.1", 0, "127.0.0.1"},
        {"10.200.0.2", AF_INET, "10.200.0.2"},
        {"255.255.255.255", 0, "255.255.255.255"},
        {"localhost", 0, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Resolved r = Resolve(c.host, c.family);
        sockaddr_in in;
        memcpy(&in, r.bytes, sizeof in);
        EXPECT_EQ(r.length, 16u);
        EXPECT_EQ(in.sin_family, AF_INET);
        EXPECT_EQ(in.sin_port, 0);
        char text[32];
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        EXPECT_STREQ(text, c.address);
        EXPECT_EQ(ZeroFrom(r, 8), -1) << "the zero padding and the rest of the buffer";
    }
}

// IPv6 literals resolve without -6 too (0 takes IPv4 first, IPv6 where the text has only
// that); a zone becomes the scope id: a number as it is, an interface name as its index.
TEST(Resolver, Ipv6Literals)
{
    struct Case {
        const char* host;
        int family;
        const char* address;
        uint32_t scope;
    } cases[] = {
        {"::1", AF_INET6, "::1", 0},
        {"::1", 0, "::1", 0},
        {"2001:db8::2:1", 0, "2001:db8::2:1", 0},
        {"::ffff:127.0.0.1", 0, "::ffff:127.0.0.1", 0},
        {"fe80::1%7", 0, "fe80::1", 7},
        {"fe80::1%1", AF_INET6, "fe80::1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Resolved r = Resolve(c.host, c.family);
        sockaddr_in6 in6;
        memcpy(&in6, r.bytes, sizeof in6);
        EXPECT_EQ(r.length, 28u);
        EXPECT_EQ(in6.sin6_family, AF_INET6);
        EXPECT_EQ(in6.sin6_port, 0);
        EXPECT_EQ(in6.sin6_flowinfo, 0u);
        EXPECT_EQ(in6.sin6_scope_id, c.scope);
        char text[64];
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        EXPECT_STREQ(text, c.address);
    }
#ifndef _WIN32
    // The loopback interface by name: its index is 1 wherever a network namespace begins.
    unsigned index = if_nametoindex("lo");
    if (index != 0) {
        Resolved r = Resolve("fe80::1%lo", 0);
        sockaddr_in6 in6;
        memcpy(&in6, r.bytes, sizeof in6);
        EXPECT_EQ(in6.sin6_scope_id, index);
    }
#endif
}

// Which targets need IPv6 sockets before they are resolved: numeric IPv6 addresses, not a name with a port.
TEST(Resolver, Ipv6LiteralsAreToldFromNames)
{
    struct Case {
        const char* host;
        bool ipv6;
    } cases[] = {
        {"::1", true}, {"fe80::1", true}, {"::ffff:127.0.0.1", true}, {"2001:db8::2:1", true}, {"fe80::1%eth0", true},
        {"fe80::1%", true},
        {"127.0.0.1", false}, {"localhost", false}, {"example.test:80", false}, {"[::1]", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(IsIpv6Literal(c.host), c.ipv6);
    }
}

TEST(ResolverDeathTest, UnresolvableEndsWithStatusMinusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsetenv("DISPLAY"); // the fatal text then goes to standard error only
    struct Case {
        const char* host;
        int family;
        const char* text; // start of the message on standard error
    } cases[] = {
        // An address of the other family (-4 ::1, -6 127.0.0.1): refused without a name server.
        {"::1", AF_INET, "^Error: cannot resolve hostname ::1: [^\n]+\n$"},
        {"fe80::1%1", AF_INET, "^Error: cannot resolve hostname fe80::1%1: [^\n]+\n$"},
        {"127.0.0.1", AF_INET6, "^Error: cannot resolve hostname 127.0.0.1: [^\n]+\n$"},
        // A zone that names no interface.
        {"fe80::1%no-such-interface", 0, "^Error: cannot resolve hostname fe80::1%no-such-interface: [^\n]+\n$"},
        // A label over 63 characters: the resolver refuses it without asking a name server.
        {"a-label-longer-than-sixty-three-characters-never-leaves-the-machine.invalid", 0, "^Error: cannot resolve hostname a-label-longer-than-sixty-three-characters-never-leaves-the-machine\\.invalid: [^\n]+\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EXIT(
            {
                uint32_t length = 28;
                unsigned char address[28];
                ResolveHost(address, &length, c.host, c.family);
            },
            ::testing::ExitedWithCode(255), c.text);
    }
}
