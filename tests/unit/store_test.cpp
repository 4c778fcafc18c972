// The sample store with fixed clock readings.
#include <gtest/gtest.h>

#include <cstring>

#include "core/store.h"

namespace {

const double T0 = 1000.0; // a clock reading well above 1.0

void FreshStore(int hosts)
{
    AllocateHostStats(hosts);
    for (auto& b : LatencyHistogram)
        b.store(0);
    memcpy(SessionPattern, "PATTERN!", 8);
    ExtraPingSize = 0;
}

HostStats& Host(int i) { return HostStatsArray[i]; }

} // namespace

TEST(Store, ReplyBoundaryDuplicateAndBuckets)
{
    struct Case {
        const char* name;
        double rtt; // s between send and reply
        bool counts;
        uint32_t bucket;
    } cases[] = {
        {"0.25 ms", 0.00025, true, 2},
        {"exactly 4.0 s", 4.0, true, LossBucket},
        {"3.99995 s", 3.99995, true, LossBucket},
        {"just over 4.0 s", 4.0000001, false, 0},
        {"10.05 ms", 0.01005, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore(1);
        RecordSendAt(&Host(0), 0, T0);
        RecordReplyAt(&Host(0), 0, T0 + c.rtt, T0 + c.rtt);
        EXPECT_EQ(Host(0).replyCount.load(), c.counts ? 1u : 0u);
        if (c.counts) {
            EXPECT_EQ(LatencyHistogram[c.bucket].load(), 1u);
            EXPECT_NEAR(Host(0).maxRtt.load(), c.rtt, 1e-9);
            EXPECT_NEAR(Host(0).minRtt.load(), c.rtt, 1e-9);
            // A second reply for the same slot changes nothing.
            RecordReplyAt(&Host(0), 0, T0 + c.rtt + 0.001, T0 + c.rtt + 0.001);
            EXPECT_EQ(Host(0).replyCount.load(), 1u);
            EXPECT_EQ(LatencyHistogram[c.bucket].load(), 1u);
        }
    }
}

TEST(Store, SweepCountsLossOnlyPastFourSecondsAndOnce)
{
    FreshStore(1);
    HostStats& h = Host(0);
    RecordSendAt(&h, 0, T0);
    RecordSendAt(&h, 1, T0 + 4.0); // slot 0 is exactly 4.0 s old: not yet lost
    EXPECT_EQ(h.lossCount.load(), 0u);
    RecordReplyAt(&h, 0, T0 + 4.0, T0 + 4.0); // so it can still be answered
    EXPECT_EQ(h.replyCount.load(), 1u);

    RecordSendAt(&h, 2, T0 + 8.5); // slot 1 is 4.5 s old and unanswered
    EXPECT_EQ(h.lossCount.load(), 1u);
    EXPECT_EQ(h.replyTime[1].load(), -1.0);
    EXPECT_EQ(LatencyHistogram[LossBucket].load(), 2u); // the 4.0 s reply and the loss
    RecordReplyAt(&h, 1, T0 + 8.6, T0 + 8.6); // a lost slot can no longer be answered
    EXPECT_EQ(h.replyCount.load(), 1u);
    MarkLost(&h, 1); // and is never counted twice
    EXPECT_EQ(h.lossCount.load(), 1u);
}

TEST(Store, EachHostSweepsItsOwnRing)
{
    FreshStore(2);
    RecordSendAt(&Host(0), 0, T0);
    RecordSendAt(&Host(1), 0, T0);
    RecordSendAt(&Host(1), 1, T0 + 5); // sweeps host 1 only
    RecordSendAt(&Host(0), 1, T0 + 5);
    EXPECT_EQ(Host(0).lossCount.load(), 1u);
    EXPECT_EQ(Host(1).lossCount.load(), 1u);
}

TEST(Store, IntervalMinMaxAndClear)
{
    FreshStore(1);
    HostStats& h = Host(0);
    RecordSendAt(&h, 0, T0);
    RecordReplyAt(&h, 0, T0 + 0.010, T0 + 0.010);
    RecordSendAt(&h, 1, T0 + 0.5);
    RecordReplyAt(&h, 1, T0 + 0.503, T0 + 0.503);
    EXPECT_NEAR(h.biggestInterval.load(), 0.493, 1e-9);
    EXPECT_NEAR(h.minRtt.load(), 0.003, 1e-9);
    EXPECT_NEAR(h.maxRtt.load(), 0.010, 1e-9);

    ClearStats();
    EXPECT_EQ(h.minRtt.load(), MinRttSentinel);
    EXPECT_EQ(h.maxRtt.load(), 0.0);
    EXPECT_EQ(h.lastReplyTime.load(), 0.0);
    EXPECT_EQ(h.replyCount.load(), 0u);
    EXPECT_EQ(LatencyHistogram[100].load(), 0u);
    EXPECT_EQ(h.sequence.load(), 0u); // rings and sequence are kept
    EXPECT_EQ(h.sendTime[1].load(), T0 + 0.5);

    // The first reply after a clear does not update the biggest interval.
    RecordSendAt(&h, 2, T0 + 10);
    RecordReplyAt(&h, 2, T0 + 10.001, T0 + 10.001);
    EXPECT_EQ(h.biggestInterval.load(), 0.0);
    EXPECT_EQ(h.replyCount.load(), 1u);
}

TEST(Store, PayloadFormatAndMatching)
{
    FreshStore(2);
    ExtraPingSize = 3;
    unsigned char buffer[64];
    memset(buffer, 0xAA, sizeof buffer);
    Host(1).sequence.store(0x01020304);
    int len = FillEchoPayload(buffer, sizeof buffer, &Host(1));
    ASSERT_EQ(len, 15);
    const unsigned char expected[15] = {1, 2, 3, 4, 'P', 'A', 'T', 'T', 'E', 'R', 'N', '!', 0, 0, 0};
    EXPECT_EQ(memcmp(buffer, expected, 15), 0);
    EXPECT_EQ(buffer[15], 0xAA);
    EXPECT_EQ(Host(1).sequence.load(), 0x01020305u);
    EXPECT_GT(Host(1).sendTime[0x0304 & RingMask].load(), 1.0);

    struct Case {
        const char* name;
        int length;
        char patternByte; // replaces byte 11
        uint64_t replies;
    } cases[] = {
        {"too short", 11, '!', 0},
        {"foreign pattern", 15, '?', 0},
        {"ours", 12, '!', 1},
        {"duplicate", 15, '!', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char reply[15];
        memcpy(reply, buffer, 15);
        reply[11] = (unsigned char)c.patternByte;
        MatchEchoReply(reply, c.length, 1);
        EXPECT_EQ(Host(1).replyCount.load(), c.replies);
        EXPECT_EQ(Host(0).replyCount.load(), 0u);
    }
}

TEST(Store, FirstProbeUsesSlotZeroAndProbe8192ReusesIt)
{
    FreshStore(1);
    HostStats& h = Host(0);
    unsigned char buffer[16];
    FillEchoPayload(buffer, sizeof buffer, &h);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_GT(h.sendTime[0].load(), 1.0);

    // Probe 8192 comes round to slot 0 while probe 0 is still waiting (a rate above 2048/s):
    // probe 0 is counted lost then, and a reply carrying cycle 0 is not taken for probe 8192.
    FreshStore(1);
    HostStats& g = Host(0);
    RecordSendAt(&g, 0, T0);
    RecordSendAt(&g, 8192, T0 + 1);
    EXPECT_EQ(g.lossCount.load(), 1u);
    RecordReplyAt(&g, 0, T0 + 1.001, T0 + 1.001);
    EXPECT_EQ(g.replyCount.load(), 0u);
    RecordReplyAt(&g, 8192, T0 + 1.002, T0 + 1.002);
    EXPECT_EQ(g.replyCount.load(), 1u);
    EXPECT_EQ(g.lossCount.load(), 1u);
}

// A probe that could not be sent is lost like an unanswered one: a link that is down shows in
// the loss figures, in both programs alike.
TEST(Store, FailedSendCountsLost)
{
    FreshStore(1);
    HostStats& h = Host(0);
    unsigned char buffer[16];
    FillEchoPayload(buffer, sizeof buffer, &h); // probe 0 ...
    h.sendFailed.store(1); // ... never left
    FillEchoPayload(buffer, sizeof buffer, &h);
    EXPECT_GT(h.sendTime[0].load(), 1.0);
    RecordSendAt(&h, 2, h.sendTime[1].load() + 10); // sweep well past slots 0 and 1
    EXPECT_EQ(h.lossCount.load(), 2u);
    EXPECT_EQ(h.replyTime[0].load(), -1.0);
}

TEST(Store, HttpNumbersPast8191)
{
    FreshStore(1);
    MarkSent(0, 8193);
    EXPECT_EQ(Host(0).sequence.load(), 8193u);
    EXPECT_GT(Host(0).sendTime[1].load(), 1.0);
    MarkReply(0, 8193);
    EXPECT_EQ(Host(0).replyCount.load(), 1u);
    EXPECT_GT(Host(0).replyTime[1].load(), Host(0).sendTime[1].load());
}

TEST(Store, SequenceWrapsAt2To32)
{
    FreshStore(1);
    HostStats& h = Host(0);
    RecordSendAt(&h, 0xFFFFFFFFu, T0);
    RecordSendAt(&h, 0, T0 + 0.02);
    RecordReplyAt(&h, 0xFFFFFFFFu, T0 + 0.03, T0 + 0.03);
    RecordReplyAt(&h, 0, T0 + 0.03, T0 + 0.03);
    EXPECT_EQ(h.replyCount.load(), 2u);
    EXPECT_EQ(h.lossCount.load(), 0u);
}

// A probe's send time is put right (the kernel's stamp of when it left) only while it waits: an
// answered or lost probe keeps the figures it was counted with.
TEST(Store, CorrectSendTimeOnlyWhileWaiting)
{
    struct Case {
        const char* name;
        int settle; // 0 waiting, 1 answered, 2 lost
        uint32_t corrected; // the probe number the correction names
        double expected; // the send time after it
    } cases[] = {
        {"waiting", 0, 3, T0 + 0.0001},
        {"answered", 1, 3, T0},
        {"lost", 2, 3, T0},
        {"another probe of the slot", 0, 3 + 8192, T0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore(1);
        HostStats& h = Host(0);
        RecordSendAt(&h, 3, T0);
        if (c.settle == 1)
            RecordReplyAt(&h, 3, T0 + 0.01, T0 + 0.01);
        if (c.settle == 2)
            MarkLost(&h, 3);
        CorrectSendTime(&h, c.corrected, T0 + 0.0001);
        EXPECT_EQ(h.sendTime[3].load(), c.expected);
    }
}

TEST(Store, MatchEchoReplyAtTheStampedTime)
{
    FreshStore(1);
    HostStats& h = Host(0);
    unsigned char payload[12];
    FillEchoPayload(payload, sizeof payload, &h);
    double sent = h.sendTime[0].load();
    MatchEchoReplyAt(payload, sizeof payload, 0, sent + 0.01235);
    EXPECT_EQ(h.replyCount.load(), 1u);
    EXPECT_NEAR(h.replyTime[0].load() - sent, 0.01235, 1e-9);
    EXPECT_NEAR(h.minRtt.load(), 0.01235, 1e-9);
    EXPECT_EQ(LatencyHistogram[123].load(), 1u);
}
