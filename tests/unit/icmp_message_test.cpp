// The echo request byte for byte, its checksum and the reply tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/store.h"
#include "platform/net.h"
#include "probes/icmp_message.h"

namespace {

// RFC 1071 the slow way, over big-endian words: the value as it must read on the wire.
uint16_t WireChecksum(const unsigned char* bytes, int length)
{
    uint64_t sum = 0;
    for (int i = 0; i < length; i += 2)
        sum += (uint32_t)bytes[i] << 8 | (i + 1 < length ? bytes[i + 1] : 0);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint16_t)~sum;
}

uint16_t StoredAsOnWire(uint16_t value)
{
    unsigned char b[2];
    memcpy(b, &value, 2);
    return (uint16_t)(b[0] << 8 | b[1]);
}

} // namespace

TEST(IcmpMessage, ChecksumMatchesRfc1071OnTheWire)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"RFC 1071 example", {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}},
        {"odd length pads a zero", {0x12, 0x34, 0x56}},
        {"one byte", {0xab}},
        {"carries fold twice", std::vector<unsigned char>(8, 0xff)},
        {"largest message", std::vector<unsigned char>(65536, 0xff)},
        {"largest odd", std::vector<unsigned char>(65535, 0xfe)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = (int)c.bytes.size();
        EXPECT_EQ(StoredAsOnWire(InternetChecksum(c.bytes.data(), n)), WireChecksum(c.bytes.data(), n));
    }
    // The example of RFC 1071 itself: sum ddf2, checksum 220d.
    const unsigned char example[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    EXPECT_EQ(StoredAsOnWire(InternetChecksum(example, 8)), 0x220d);
}

TEST(IcmpMessage, EchoRequestByteForByte)
{
    struct Case {
        const char* name;
        uint32_t pid;
        uint32_t extra;
        uint32_t cycle; // the host's sequence before the send
    } cases[] = {
        {"first request", 0x1234, 0, 0},
        {"odd extra size", 0x1234, 5, 1},
        {"high pid bits dropped", 0xABCD5678, 16, 0x01020304},
        {"sequence wraps at 16 bits", 0x1234, 0, 0x0001FFFF},
        {"identifier wraps", 0xFFFF, 0, 7},
        {"largest extra size", 0x4321, 65495, 9},
    };
    static unsigned char buffer[8 + 65528 + 64];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllocateHostStats(2);
        memcpy(SessionPattern, "\x01\x02\x03\x04\xA5\xB6\xC7\xD8", 8);
        ExtraPingSize = c.extra;
        IcmpIdentifier = c.pid;
        HostStatsArray[1].sequence = c.cycle;
        memset(buffer, 0x77, sizeof buffer);

        int length = BuildEchoRequest(buffer, 65528, 1);

        ASSERT_EQ(length, (int)(20 + c.extra));
        EXPECT_EQ(buffer[0], 8);
        EXPECT_EQ(buffer[1], 0);
        // Host 1: the process id plus one, low byte first.
        EXPECT_EQ(buffer[4], (unsigned char)(c.pid + 1));
        EXPECT_EQ(buffer[5], (unsigned char)((c.pid + 1) >> 8));
        // The sequence number is the probe number plus one: 1 for the first.
        EXPECT_EQ(buffer[6], (unsigned char)(c.cycle + 1));
        EXPECT_EQ(buffer[7], (unsigned char)((c.cycle + 1) >> 8));
        const unsigned char cycle[4] = {(unsigned char)(c.cycle >> 24), (unsigned char)(c.cycle >> 16),
            (unsigned char)(c.cycle >> 8), (unsigned char)c.cycle};
        EXPECT_EQ(memcmp(buffer + 8, cycle, 4), 0);
        EXPECT_EQ(memcmp(buffer + 12, SessionPattern, 8), 0);
        uint32_t nonZero = 0;
        for (uint32_t i = 0; i < c.extra; i++)
            nonZero += buffer[20 + i] != 0;
        EXPECT_EQ(nonZero, 0u);
        EXPECT_EQ(buffer[length], 0x77) << "written past the message";
        // A valid checksum sums the whole message, field included, to zero.
        EXPECT_EQ(WireChecksum(buffer, length), 0);
        // The payload went through the store: send stamped, sequence advanced, other host untouched.
        EXPECT_EQ(HostStatsArray[1].sequence.load(), c.cycle + 1);
        EXPECT_GT(HostStatsArray[1].sendTime[c.cycle & RingMask].load(), 1.0);
        EXPECT_EQ(HostStatsArray[0].sequence.load(), 0u);
    }
    ExtraPingSize = 0;
}

namespace {

// An IPv4 datagram as a raw socket delivers it: a header of 20 + options bytes (options padded
// with NOPs), then the ICMP message with its checksum set.
std::vector<unsigned char> Datagram(int optionBytes, unsigned char protocol, const std::vector<unsigned char>& icmp)
{
    int headerLength = 20 + optionBytes;
    // One allocation of the whole size: mingw's gcc 12 takes a later insert for an overflow
    // (a false -Warray-bounds).
    std::vector<unsigned char> d(headerLength + icmp.size(), 0);
    d[0] = (unsigned char)(0x40 | (headerLength / 4));
    d[9] = protocol;
    for (int i = 20; i < headerLength; i++)
        d[i] = 1; // NOP
    if (optionBytes >= 8) { // record route with room for one address
        d[20] = 7;
        d[21] = 7;
        d[22] = 4;
    }
    size_t at = (size_t)headerLength;
    if (!icmp.empty())
        memcpy(d.data() + at, icmp.data(), icmp.size());
    if (icmp.size() >= 4) {
        d[at + 2] = d[at + 3] = 0;
        uint16_t sum = InternetChecksum(d.data() + at, (int)icmp.size());
        memcpy(d.data() + at + 2, &sum, 2);
    }
    return d;
}

// An echo message of the given type: identifier and sequence low byte first, then the cycle
// big-endian and the 8 pattern bytes.
std::vector<unsigned char> Echo(unsigned char type, uint16_t id, uint16_t sequence, uint32_t cycle)
{
    std::vector<unsigned char> m = {type, 0, 0, 0, (unsigned char)id, (unsigned char)(id >> 8), (unsigned char)sequence,
        (unsigned char)(sequence >> 8), (unsigned char)(cycle >> 24), (unsigned char)(cycle >> 16),
        (unsigned char)(cycle >> 8), (unsigned char)cycle};
    for (int i = 0; i < 8; i++)
        m.push_back((unsigned char)(0xA0 + i));
    return m;
}

} // namespace

TEST(IcmpMessage, IsEchoReply)
{
    std::vector<unsigned char> reply = Echo(0, 0x1234, 1, 0);
    struct Case {
        const char* name;
        std::vector<unsigned char> datagram;
        int n; // bytes received; -2 = the whole datagram
        int family;
        int icmpOffset; // 0 = refused
    } cases[] = {
        {"echo reply", Datagram(0, 1, reply), -2, AF_INET, 20},
        {"with 4 bytes of NOP options", Datagram(4, 1, reply), -2, AF_INET, 24},
        {"with record route", Datagram(8, 1, reply), -2, AF_INET, 28},
        {"with the longest header (60 bytes)", Datagram(40, 1, reply), -2, AF_INET, 60},
        {"ICMP header only", Datagram(0, 1, std::vector<unsigned char>(reply.begin(), reply.begin() + 8)), -2, AF_INET, 20},
        {"odd length", Datagram(0, 1, [&] { auto m = reply; m.push_back(0x5A); return m; }()), -2, AF_INET, 20},
        {"ICMP header cut short", Datagram(0, 1, reply), 27, AF_INET, 0},
        {"options, ICMP header cut short", Datagram(8, 1, reply), 35, AF_INET, 0},
        {"header length beyond the datagram", Datagram(40, 1, {}), -2, AF_INET, 0},
        {"IPv4 header only", Datagram(0, 1, {}), -2, AF_INET, 0},
        {"failed receive", Datagram(0, 1, reply), -1, AF_INET, 0},
        {"empty", Datagram(0, 1, reply), 0, AF_INET, 0},
        {"our own echo request", Datagram(0, 1, Echo(8, 0x1234, 1, 0)), -2, AF_INET, 0},
        {"destination unreachable", Datagram(0, 1, Echo(3, 0, 0, 0)), -2, AF_INET, 0},
        {"not ICMP", Datagram(0, 17, reply), -2, AF_INET, 0},
        {"IPv6 sender", Datagram(0, 1, reply), -2, AF_INET6, 0},
        {"no family", Datagram(0, 1, reply), -2, 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = c.n == -2 ? (int)c.datagram.size() : c.n;
        int at = 0;
        EXPECT_EQ(IsEchoReply(c.datagram.data(), n, c.family, &at), c.icmpOffset != 0);
        if (c.icmpOffset != 0) {
            EXPECT_EQ(at, c.icmpOffset);
        }
    }
    // A header length below 20 bytes is no IPv4 header.
    for (int ihl = 0; ihl < 5; ihl++) {
        std::vector<unsigned char> d = Datagram(0, 1, reply);
        d[0] = (unsigned char)(0x40 | ihl);
        int at = 0;
        EXPECT_FALSE(IsEchoReply(d.data(), (int)d.size(), AF_INET, &at)) << "IHL " << ihl;
    }
}

TEST(IcmpMessage, BadChecksumRefused)
{
    // Any one bit flipped anywhere in the message, the checksum field included, is caught.
    std::vector<unsigned char> good = Datagram(8, 1, Echo(0, 0x1234, 5, 4));
    int at = 0;
    ASSERT_TRUE(IsEchoReply(good.data(), (int)good.size(), AF_INET, &at));
    int refused = 0, tried = 0;
    for (size_t byte = 28; byte < good.size(); byte++) {
        for (int bit = 0; bit < 8; bit++) {
            std::vector<unsigned char> d = good;
            d[byte] ^= (unsigned char)(1 << bit);
            if (byte == 28 && d[28] != 0)
                continue; // no longer an echo reply at all
            tried++;
            refused += !IsEchoReply(d.data(), (int)d.size(), AF_INET, &at);
        }
    }
    EXPECT_EQ(refused, tried);
    // A checksum of zero where one is due, and the checksum of another message.
    std::vector<unsigned char> zero = good;
    zero[30] = zero[31] = 0;
    EXPECT_FALSE(IsEchoReply(zero.data(), (int)zero.size(), AF_INET, &at));
    std::vector<unsigned char> other = Datagram(8, 1, Echo(0, 0x1234, 6, 5));
    memcpy(other.data() + 30, good.data() + 30, 2);
    EXPECT_FALSE(IsEchoReply(other.data(), (int)other.size(), AF_INET, &at));
}

TEST(IcmpMessage, AnswersHostRequest)
{
    IcmpIdentifier = 0x51234; // host 0: 0x1234, host 1: 0x1235
    struct Case {
        const char* name;
        std::vector<unsigned char> message;
        int host;
        bool accepted;
    } cases[] = {
        {"host 0, first probe", Echo(0, 0x1234, 1, 0), 0, true},
        {"host 1, its probe 41", Echo(0, 0x1235, 42, 41), 1, true},
        {"sequence wraps with the probe number", Echo(0, 0x1234, 0, 0xFFFF), 0, true},
        {"probe number past 2^16", Echo(0, 0x1234, 3, 0x20002), 0, true},
        {"host 1's reply, for host 0", Echo(0, 0x1235, 42, 41), 0, false},
        {"host 0's reply, for host 1", Echo(0, 0x1234, 1, 0), 1, false},
        {"another process's identifier", Echo(0, 0x4321, 1, 0), 0, false},
        {"identifier bytes swapped", Echo(0, 0x3412, 1, 0), 0, false},
        {"payload of another probe", Echo(0, 0x1234, 1, 7), 0, false},
        {"sequence of another probe", Echo(0, 0x1234, 9, 0), 0, false},
        {"sequence off by 65536 is the same", Echo(0, 0x1234, 1, 0x10000), 0, true},
        {"no room for the probe number",
            [] { auto m = Echo(0, 0x1234, 1, 0); m.resize(11); return m; }(), 0, false},
        {"ICMP header only", [] { auto m = Echo(0, 0x1234, 1, 0); m.resize(8); return m; }(), 0, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnswersHostRequest(c.message.data(), (int)c.message.size(), c.host), c.accepted);
    }
}

TEST(IcmpMessage, SentRequestProbe)
{
    // A request as the kernel loops it back with its send stamp: behind a link header or not,
    // with IP options or not.
    memcpy(SessionPattern, "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7", 8);
    std::vector<unsigned char> request = Datagram(0, 1, Echo(8, 0x1234, 6, 5));
    std::vector<unsigned char> ethernet = request;
    ethernet.insert(ethernet.begin(), 14, 0xEE);
    std::vector<unsigned char> options = Datagram(8, 1, Echo(8, 0x1234, 0x5679, 0x12345678));
    struct Case {
        const char* name;
        std::vector<unsigned char> looped;
        bool found;
        uint32_t probe;
    } cases[] = {
        {"IP header first", request, true, 5},
        {"behind an Ethernet header", ethernet, true, 5},
        {"with IP options", options, true, 0x12345678},
        {"the ICMP message alone", Echo(8, 0x1234, 6, 5), true, 5},
        {"cut in the pattern", std::vector<unsigned char>(request.begin(), request.end() - 1), false, 0},
        {"a reply, not a request", Datagram(0, 1, Echo(0, 0x1234, 6, 5)), false, 0},
        {"another pattern", [] { auto m = Datagram(0, 1, Echo(8, 0x1234, 6, 5)); m[35] ^= 1; return m; }(), false, 0},
        {"nothing", {}, false, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t probe = 0;
        EXPECT_EQ(SentRequestProbe(c.looped.data(), (int)c.looped.size(), &probe), c.found);
        if (c.found) {
            EXPECT_EQ(probe, c.probe);
        }
    }
}
