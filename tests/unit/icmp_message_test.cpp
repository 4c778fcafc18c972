// The echo request byte for byte, its checksum, the reply test and the ping thread's pause.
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
        uint32_t n; // the ping thread's request count
        uint32_t cycle; // the host's sequence before the send
    } cases[] = {
        {"first request", 0x1234, 0, 1, 0},
        {"odd extra size", 0x1234, 5, 2, 1},
        {"high pid bits dropped", 0xABCD5678, 16, 3, 0x01020304},
        {"sequence wraps at 16 bits", 0x1234, 0, 0x10002, 0xFFFFFFFF},
        {"largest extra size", 0x4321, 65516, 7, 9},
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

        int length = BuildEchoRequest(buffer, 65528, 1, c.n);

        ASSERT_EQ(length, (int)(20 + c.extra));
        EXPECT_EQ(buffer[0], 8);
        EXPECT_EQ(buffer[1], 0);
        EXPECT_EQ(buffer[4], (unsigned char)c.pid);
        EXPECT_EQ(buffer[5], (unsigned char)(c.pid >> 8));
        EXPECT_EQ(buffer[6], (unsigned char)c.n);
        EXPECT_EQ(buffer[7], (unsigned char)(c.n >> 8));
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

TEST(IcmpMessage, IsEchoReply)
{
    struct Case {
        const char* name;
        int n;
        int family;
        unsigned char protocol; // byte 9
        unsigned char type; // byte 20
        bool accepted;
    } cases[] = {
        {"echo reply", 40, AF_INET, 1, 0, true},
        {"shortest with a type byte", 21, AF_INET, 1, 0, true},
        {"IPv4 header only", 20, AF_INET, 1, 0, false},
        {"failed receive", -1, AF_INET, 1, 0, false},
        {"empty", 0, AF_INET, 1, 0, false},
        {"our own echo request", 40, AF_INET, 1, 8, false},
        {"destination unreachable", 56, AF_INET, 1, 3, false},
        {"not ICMP", 40, AF_INET, 17, 0, false},
        {"IPv6 sender", 40, AF_INET6, 1, 0, false},
        {"no family", 40, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char d[64] = {0x45};
        d[9] = c.protocol;
        d[20] = c.type;
        EXPECT_EQ(IsEchoReply(d, c.n, c.family), c.accepted);
    }
}

TEST(IcmpMessage, PauseTruncatesMicrosecondsThenMilliseconds)
{
    struct Case {
        float period;
        unsigned int ms;
    } cases[] = {
        {0.02f, 19}, // 19999.9995 us: float arithmetic would make it 20000
        {0.0005f, 0},
        {0.000999f, 0},
        {0.001f, 1},
        {0.1f, 100},
        {0.7f, 699}, // 0.699999988
        {1.0f, 1000},
        {2.5f, 2500},
        {1e30f, 4294967294u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        EXPECT_EQ(EchoPauseMilliseconds(c.period), c.ms);
    }
}
