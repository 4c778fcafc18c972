// IsEchoReply, AnswersHostRequest and MatchEchoReply on arbitrary datagrams, as the raw prober's
// listen thread hands them over, against two hosts that have sent a few probes.
//   byte 0: probes sent before the datagram arrives (low 4 bits), bit 4: clear the statistics
//   first, bits 5-7: the sender family (0 = AF_INET, else another one)
//   byte 1: bit 0: the host the datagram reaches (0 or 1), bit 1: fix up the ICMP checksum
//   (so that the fuzzer reaches the identity checks without guessing it)
//   the rest: the datagram, IPv4 header included, its length (options too) from its own header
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
        AllocateHostStats(2);
        memcpy(SessionPattern, Pattern, 8);
        ExtraPingSize = 0;
        IcmpIdentifier = 0x1234; // host 0: 0x1234, host 1: 0x1235
        ready = true;
    }
    if (size < 2 || size > 70000)
        return 0;
    int hostIndex = data[1] & 1;
    HostStats* host = &HostStatsArray[hostIndex];
    HostStats* other = &HostStatsArray[1 - hostIndex];
    if (data[0] & 0x10)
        ClearStats();
    for (int i = 0; i < (data[0] & 15); i++) {
        BuildEchoRequest(request, 64, 0);
        BuildEchoRequest(request, 64, 1);
    }
    int family = (data[0] >> 5) == 0 ? AF_INET : AF_INET6;

    // The receive buffer holds exactly the datagram: a read past it is a fault.
    int n = (int)size - 2;
    unsigned char* datagram = new unsigned char[n > 0 ? n : 1];
    memcpy(datagram, data + 2, (size_t)n);
    int ihl = n > 0 ? (datagram[0] & 15) * 4 : 0;
    if ((data[1] & 2) && n >= ihl + IcmpHeaderSize && ihl >= Ipv4HeaderSize) {
        datagram[ihl + 2] = datagram[ihl + 3] = 0;
        uint16_t sum = InternetChecksum(datagram + ihl, n - ihl);
        memcpy(datagram + ihl + 2, &sum, 2);
    }
    uint64_t repliesBefore = host->replyCount.load(), otherBefore = other->replyCount.load();
    int at = -1;
    bool accepted = IsEchoReply(datagram, n, family, &at);
    FUZZ_CHECK(!accepted
            || (family == AF_INET && at == ihl && at >= Ipv4HeaderSize && n >= at + IcmpHeaderSize && datagram[9] == 1
                && datagram[at] == 0 && InternetChecksum(datagram + at, n - at) == 0),
        "accepted a datagram that is no IPv4 echo reply with a valid checksum (n=%d, at=%d)", n, at);
    if (!accepted || !AnswersHostRequest(datagram + at, n - at, hostIndex)) {
        delete[] datagram;
        return 0;
    }
    uint16_t id = (uint16_t)(0x1234 + hostIndex);
    FUZZ_CHECK(datagram[at + 4] == (unsigned char)id && datagram[at + 5] == (unsigned char)(id >> 8),
        "host %d took identifier %02x%02x", hostIndex, datagram[at + 5], datagram[at + 4]);
    uint64_t histogramBefore = HistogramTotal();
    MatchEchoReply(datagram + at + IcmpHeaderSize, n - at - IcmpHeaderSize, hostIndex);
    uint64_t repliesAfter = host->replyCount.load();
    uint64_t histogramAfter = HistogramTotal();

    // At most one reply is recorded, only for our pattern and that host, and it lands in one bucket.
    FUZZ_CHECK(other->replyCount.load() == otherBefore, "a reply for host %d was recorded for the other", hostIndex);
    FUZZ_CHECK(repliesAfter - repliesBefore <= 1, "one datagram recorded %llu replies",
        (unsigned long long)(repliesAfter - repliesBefore));
    FUZZ_CHECK(histogramAfter - histogramBefore == repliesAfter - repliesBefore, "%llu histogram counts for %llu replies",
        (unsigned long long)(histogramAfter - histogramBefore), (unsigned long long)(repliesAfter - repliesBefore));
    if (repliesAfter != repliesBefore) {
        const unsigned char* payload = datagram + at + IcmpHeaderSize;
        FUZZ_CHECK(n >= at + IcmpHeaderSize + SizeOfPatternAndCycle, "a short payload matched (n=%d)", n);
        FUZZ_CHECK(memcmp(payload + 4, Pattern, 8) == 0, "a reply with another pattern matched");
        // The slot it names is now answered, with a round trip within the 4 s, and the sequence
        // number is the one that probe went out with.
        uint32_t cycle = (uint32_t)payload[0] << 24 | (uint32_t)payload[1] << 16 | (uint32_t)payload[2] << 8 | payload[3];
        uint32_t s = cycle & RingMask;
        double sent = host->sendTime[s].load(), reply = host->replyTime[s].load();
        FUZZ_CHECK(cycle < host->sequence.load() && reply > sent && sent >= 1.0 && reply - sent <= ReplyTimeout + 1,
            "cycle %u (next %u): send %f reply %f", cycle, host->sequence.load(), sent, reply);
        uint16_t sequence = (uint16_t)(datagram[at + 6] | datagram[at + 7] << 8);
        FUZZ_CHECK(sequence == (uint16_t)(cycle + 1), "probe %u answered with sequence %u", cycle, sequence);
    }
    FUZZ_CHECK(host->replyCount.load() <= host->sequence.load(), "more replies than probes");
    delete[] datagram;
    return 0;
}
