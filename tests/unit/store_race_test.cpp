// The sample store under real threads with fixed clock readings: the sender's sweep and a reply
// meeting at the 4 s boundary, clears under full-rate probing, and losses counted after the last
// send at any rate. Times are multiples of 1/1024 s from 1024 s, so every sum is exact.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "core/store.h"

namespace {

const double T0 = 1024.0;

void FreshStore(int hosts)
{
    AllocateHostStats(hosts);
    for (auto& b : LatencyHistogram)
        b.store(0);
    memcpy(SessionPattern, "PATTERN!", 8);
    ExtraPingSize = 0;
}

void WaitUntilAtLeast(const std::atomic<int64_t>& value, int64_t target)
{
    while (value.load() < target)
        std::this_thread::yield();
}

// Every slot of the last ring agrees with its state word, and none is left waiting.
void ExpectRingSettled(HostStats& h, uint32_t end)
{
    int waiting = 0, disagreeing = 0;
    for (uint32_t n = end > RingSize ? end - RingSize : 0; n < end; n++) {
        uint32_t s = n & RingMask;
        uint32_t state = h.slotState[s].load() & SlotStateBits;
        double sent = h.sendTime[s].load(), reply = h.replyTime[s].load();
        if (state == SlotWaiting)
            waiting++;
        bool agrees = state == SlotAnswered ? reply > sent : state == SlotLost ? reply == -1.0 : reply == 0.0;
        if (!agrees)
            disagreeing++;
    }
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(disagreeing, 0);
}

} // namespace

// Probe j's reply comes exactly 4.0 s after its send, at the moment the sender records probe
// j + 4097, whose sweep finds probe j just over 4 s old. Either may win; never both.
TEST(StoreRace, ReplyAndSweepMeetingAtFourSecondsCountOnce)
{
    FreshStore(1);
    HostStats& h = HostStatsArray[0];
    const double dt = 1.0 / 1024;
    const int64_t probes = 20000, lead = 4097; // lead * dt is just over 4 s
    std::atomic<int64_t> recorded{-1}, sweeping{-1}, replying{-1};
    std::thread sender([&] {
        for (int64_t m = 0; m < probes; m++) {
            if (m >= lead) { // both ready, then both at once
                sweeping.store(m - lead);
                WaitUntilAtLeast(replying, m - lead);
            }
            RecordSendAt(&h, (uint32_t)m, T0 + (double)m * dt);
            recorded.store(m);
        }
    });
    std::thread replier([&] {
        for (int64_t j = 0; j + lead < probes; j++) {
            WaitUntilAtLeast(recorded, j + lead - 1);
            replying.store(j);
            WaitUntilAtLeast(sweeping, j);
            // A varying head start for the sender, so that either side comes first.
            volatile int k = 0;
            while (k < (int)(j % 50) * 4)
                k = k + 1;
            double t = T0 + (double)j * dt + ReplyTimeout;
            RecordReplyAt(&h, (uint32_t)j, t, t);
        }
    });
    sender.join();
    replier.join();
    SweepHostAt(&h, T0 + (double)probes * dt + ReplyTimeout + 1);

    uint64_t replies = h.replyCount.load(), losses = h.lossCount.load();
    printf("at the 4 s boundary: %llu answered, %llu lost of %lld\n", (unsigned long long)replies,
        (unsigned long long)losses, (long long)probes);
    EXPECT_EQ(replies + losses, (uint64_t)probes);
    // A reply of exactly 4.0 s and a loss both land in the last bucket: one count per probe.
    EXPECT_EQ(LatencyHistogram[LossBucket].load(), (uint64_t)probes);
    ExpectRingSettled(h, (uint32_t)probes);
}

// c pressed again and again while a sender and a replier run at full rate: after each clear the
// counts hold only what came after it (a load-then-store of a counter would bring back the count
// from before the clear), and the figures after the last clear account for every probe once.
TEST(StoreRace, ClearUnderFullRateProbingIsNeverUndone)
{
    FreshStore(1);
    HostStats& h = HostStatsArray[0];
    const double dt = 1.0 / 1024;
    const int wantedClears = 200;
    const int64_t probeLimit = 4000000; // the bound of the run if the clears come round slowly
    std::atomic<int64_t> recorded{-1}, sends{0}, replyCalls{0};
    std::atomic<bool> stop{false}, senderDone{false};
    std::thread sender([&] {
        for (int64_t m = 0; m < probeLimit && !stop.load(); m++) {
            RecordSendAt(&h, (uint32_t)m, T0 + (double)m * dt);
            recorded.store(m);
            sends.fetch_add(1);
        }
        senderDone.store(true);
    });
    std::thread replier([&] {
        // Three probes in four are answered 1/128 s after their send; the fourth is lost.
        for (int64_t j = 0;; j++) {
            while (recorded.load() < j) {
                if (senderDone.load() && recorded.load() < j)
                    return;
                std::this_thread::yield();
            }
            if (j % 4 == 3)
                continue;
            replyCalls.fetch_add(1);
            double t = T0 + (double)j * dt + 1.0 / 128;
            RecordReplyAt(&h, (uint32_t)j, t, t);
        }
    });
    int clears = 0, undone = 0;
    while (clears < wantedClears && !senderDone.load()) {
        // Let the counts grow first, so that a count brought back from before a clear shows.
        while (h.replyCount.load() < 300 && !senderDone.load())
            std::this_thread::yield();
        int64_t callsBefore = replyCalls.load(), sendsBefore = sends.load();
        ClearStats();
        clears++;
        std::this_thread::yield();
        uint64_t replies = h.replyCount.load(), losses = h.lossCount.load();
        int64_t callsSince = replyCalls.load() - callsBefore, sendsSince = sends.load() - sendsBefore;
        // One call in flight across the clear may count after it; each send sweeps at most the
        // one probe that has just passed 4 s, and one send may be in flight.
        if ((int64_t)replies > callsSince + 1 || (int64_t)losses > sendsSince + 2)
            undone++;
    }
    stop.store(true);
    sender.join();
    replier.join();
    int64_t last = recorded.load();
    printf("%d clears under probing, %lld probes\n", clears, (long long)(last + 1));
    EXPECT_GE(clears, 10); // a loaded single core still comes round this often
    EXPECT_EQ(undone, 0);

    // With the probing over, one last clear and a ring's worth of further probes, all counted once.
    ClearStats();
    int64_t first = last + 1;
    for (int64_t m = first; m < first + RingSize; m++) {
        double sent = T0 + (double)m * dt;
        RecordSendAt(&h, (uint32_t)m, sent);
        if (m % 4 != 3)
            RecordReplyAt(&h, (uint32_t)m, sent + 1.0 / 128, sent + 1.0 / 128);
    }
    SweepHostAt(&h, T0 + (double)(first + RingSize) * dt + ReplyTimeout + 1);
    // Lost after the clear: the unanswered among the last 4097 probes before it (older ones were
    // swept before it), and the unanswered quarter of the new ones.
    uint64_t answeredAfter = 0, lostAfter = 0;
    for (int64_t j = first - 4097; j < first + RingSize; j++)
        if (j % 4 == 3)
            lostAfter++;
        else if (j >= first)
            answeredAfter++;
    EXPECT_EQ(h.replyCount.load(), answeredAfter);
    EXPECT_EQ(h.lossCount.load(), lostAfter);
    ExpectRingSettled(h, (uint32_t)(first + RingSize));
}

// Every loss is counted within a bounded time after its 4 s, whatever the rate, even when no
// further send comes: the sweep of the frame loop settles what the sender's sweep could not reach.
// Above 2048 probes per second a slot comes round before its probe is 4 s old, and the waiting
// probe is counted lost then.
TEST(StoreRace, LossesCountedAfterTheLastSendAtAnyRate)
{
    struct Case {
        const char* name;
        double period; // s, a multiple of 1/65536
        int probes;
    } cases[] = {
        {"50 per second", 1.0 / 64, 400},
        {"2048 per second", 1.0 / 2048, 3 * RingSize},
        {"8192 per second", 1.0 / 8192, 3 * RingSize},
        {"65536 per second", 1.0 / 65536, 5 * RingSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore(1);
        HostStats& h = HostStatsArray[0];
        uint64_t answered = 0, unansweredInLastRing = 0;
        int stale = 0;
        for (int n = 0; n < c.probes; n++) {
            double sent = T0 + n * c.period;
            RecordSendAt(&h, (uint32_t)n, sent);
            bool answer = n % 3 == 1; // the last probe of each case stays unanswered
            if (answer) {
                RecordReplyAt(&h, (uint32_t)n, sent + c.period / 2, sent + c.period / 2);
                answered++;
            } else if (n >= c.probes - RingSize)
                unansweredInLastRing++;
            // The sweep stops at the oldest probe still waiting, and that one is at most 4 s old.
            uint32_t p = h.sweepProbe.load();
            uint32_t s = p & RingMask;
            if (p != (uint32_t)n + 1 && (h.slotState[s].load() & SlotStateBits) == SlotWaiting
                && sent - h.sendTime[s].load() > ReplyTimeout)
                stale++;
        }
        EXPECT_EQ(stale, 0);
        double last = T0 + (c.probes - 1) * c.period;
        uint64_t unanswered = c.probes - answered;
        if (c.period * (double)RingSize < ReplyTimeout) { // all but the last ring's, at their slots' reuse
            EXPECT_EQ(h.lossCount.load(), unanswered - unansweredInLastRing);
        }
        SweepHostAt(&h, last + ReplyTimeout); // the last probe is exactly 4 s old: not yet lost
        uint32_t lastState = h.slotState[(c.probes - 1) & RingMask].load() & SlotStateBits;
        EXPECT_EQ(lastState, (uint32_t)SlotWaiting);
        SweepHostAt(&h, last + ReplyTimeout + c.period / 2);
        EXPECT_EQ(h.replyCount.load(), answered);
        EXPECT_EQ(h.lossCount.load(), unanswered);
        ExpectRingSettled(h, (uint32_t)c.probes);
    }
}
