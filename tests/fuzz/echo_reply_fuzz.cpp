// IsEchoReply and MatchEchoReply on arbitrary datagrams, as the raw prober's listen thread hands
// them over, against a host that has sent a few probes.
//   byte 0: probes sent before the datagram arrives (low 4 bits), bit 4: clear the statistics
//   first, bits 5-7: the sender family (0 = AF_INET, else another one)
//   the rest: the datagram, IPv4 header included
#include <cstdint>
#include <cstring>

#include "core/store.h"
#include "tests/fuzz/fuzz_check.h"
#include "platform/net.h"
#include "probes/icmp_message.h"

// A fixed pattern, so that the seeds (and the fuzzer) can carry replies that match it.
static const unsigned char Pattern[8] = {0x54, 0x52, 0x4f, 0x56, 0x49, 0x4b, 0x21, 0x07};

static uint64_t HistogramTotal()
{
    uint64_t total = 0;
    for (int b = 0; b < HistogramBuckets; b++)
        total += LatencyHistogram[b].load();
    return total;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = false;
    static unsigned char request[IcmpHeaderSize + 64];
    if (!ready) {
        AllocateHostStats(1);
        memcpy(SessionPattern, Pattern, 8);
        ExtraPingSize = 0;
        ready = true;
    }
    if (size < 1 || size > 70000)
        return 0;
    HostStats* host = &HostStatsArray[0];
    if (data[0] & 0x10)
        ClearStats();
    for (int i = 0; i < (data[0] & 15); i++)
        BuildEchoRequest(request, 64, 0, (uint32_t)i + 1);
    int family = (data[0] >> 5) == 0 ? AF_INET : AF_INET6;

    // The receive buffer holds exactly the datagram: a read past it is a fault.
    int n = (int)size - 1;
    unsigned char* datagram = new unsigned char[n > 0 ? n : 1];
    memcpy(datagram, data + 1, (size_t)n);
    uint64_t repliesBefore = host->replyCount.load();
    bool accepted = IsEchoReply(datagram, n, family);
    FUZZ_CHECK(!accepted || (family == AF_INET && n > Ipv4HeaderSize && datagram[9] == 1 && datagram[20] == 0),
        "accepted a datagram that is no IPv4 echo reply (n=%d)", n);
    if (!accepted) {
        delete[] datagram;
        return 0;
    }
    uint64_t histogramBefore = HistogramTotal();
    MatchEchoReply(datagram + Ipv4HeaderSize + IcmpHeaderSize, n - Ipv4HeaderSize - IcmpHeaderSize, 0);
    uint64_t repliesAfter = host->replyCount.load();
    uint64_t histogramAfter = HistogramTotal();

    // At most one reply is recorded, only for our pattern, and it lands in one bucket.
    FUZZ_CHECK(repliesAfter - repliesBefore <= 1, "one datagram recorded %llu replies",
        (unsigned long long)(repliesAfter - repliesBefore));
    FUZZ_CHECK(histogramAfter - histogramBefore == repliesAfter - repliesBefore, "%llu histogram counts for %llu replies",
        (unsigned long long)(histogramAfter - histogramBefore), (unsigned long long)(repliesAfter - repliesBefore));
    if (repliesAfter != repliesBefore) {
        FUZZ_CHECK(n >= Ipv4HeaderSize + IcmpHeaderSize + SizeOfPatternAndCycle, "a short payload matched (n=%d)", n);
        FUZZ_CHECK(memcmp(datagram + 32, Pattern, 8) == 0, "a reply with another pattern matched");
        // The slot it names is now answered, with a round trip within the 4 s.
        const unsigned char* c = datagram + 28;
        uint32_t cycle = (uint32_t)c[0] << 24 | (uint32_t)c[1] << 16 | (uint32_t)c[2] << 8 | c[3];
        uint32_t s = cycle & RingMask;
        double sent = host->sendTime[s].load(), reply = host->replyTime[s].load();
        FUZZ_CHECK(cycle < host->sequence.load() && reply > sent && sent >= 1.0 && reply - sent <= ReplyTimeout + 1,
            "cycle %u (next %u): send %f reply %f", cycle, host->sequence.load(), sent, reply);
    }
    FUZZ_CHECK(host->replyCount.load() <= host->sequence.load(), "more replies than probes");
    delete[] datagram;
    return 0;
}
