// The HTTP prober's numbers across 2^32: MarkSent and MarkReply with the real clock, probes
// from 2^32 - 5000 through the wrap to 5000, more than a ring's worth on either side.
#include <gtest/gtest.h>

#include <cstring>

#include "core/store.h"

TEST(StoreWrap, MarkSentAndMarkReplyAcrossTwoTo32)
{
    AllocateHostStats(1);
    for (auto& b : LatencyHistogram)
        b.store(0);
    HostStats& h = HostStatsArray[0];
    const uint32_t first = 0u - 5000u;
    uint32_t n = first;
    for (int i = 0; i < 10000; i++, n++) {
        SCOPED_TRACE(n);
        MarkSent(0, n);
        ASSERT_EQ(h.sequence.load(), n);
        MarkReply(0, n);
        ASSERT_GT(h.replyTime[n & RingMask].load(), h.sendTime[n & RingMask].load());
    }
    EXPECT_EQ(n, 5000u);
    EXPECT_EQ(h.replyCount.load(), 10000u);
    EXPECT_EQ(h.lossCount.load(), 0u);
    // Probe 5000 takes the slot of probe 2^32 - 3192; a late reply to that older probe, from
    // before the wrap, is not taken for the newer one.
    MarkSent(0, 5000);
    MarkReply(0, 0u - 3192u);
    EXPECT_EQ(h.replyCount.load(), 10000u);
    EXPECT_EQ(h.replyTime[5000].load(), 0.0);
    MarkReply(0, 5000);
    EXPECT_EQ(h.replyCount.load(), 10001u);
}
