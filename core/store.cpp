#include "core/store.h"

#include "core/error_text.h"
#include "platform/clock.h"

// Probers may be signal-free threads at any priority: a lock hidden inside an atomic could
// leave a time-critical listener waiting on a preempted sender.
static_assert(std::atomic<double>::is_always_lock_free, "atomic double takes a lock");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "atomic 64-bit counter takes a lock");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "atomic 32-bit word takes a lock");
static_assert(std::atomic<int32_t>::is_always_lock_free, "atomic 32-bit flag takes a lock");

HostStats* HostStatsArray;
std::atomic<uint64_t> LatencyHistogram[HistogramBuckets];
unsigned char SessionPattern[8];
uint32_t ExtraPingSize;

static int StoreHostCount; // records in HostStatsArray

static const std::memory_order Acquire = std::memory_order_acquire;
static const std::memory_order Release = std::memory_order_release;

void AllocateHostStats(int count)
{
    // Value-initialised: every atomic starts at zero. Never freed.
    HostStatsArray = new HostStats[count]();
    StoreHostCount = count;
    for (int i = 0; i < count; i++) {
        HostStatsArray[i].maxRtt.store(0, Relaxed);
        HostStatsArray[i].minRtt.store(MinRttSentinel, Relaxed);
    }
}

static void AddToBucket(uint32_t bucket)
{
    LatencyHistogram[bucket].fetch_add(1, Relaxed);
}

static void RaiseTo(std::atomic<double>* value, double x)
{
    double current = value->load(Relaxed);
    while (x > current && !value->compare_exchange_weak(current, x, Relaxed))
        ;
}

static void LowerTo(std::atomic<double>* value, double x)
{
    double current = value->load(Relaxed);
    while (x < current && !value->compare_exchange_weak(current, x, Relaxed))
        ;
}

// The reply time of a probe just settled into word. If the slot came round to a newer probe
// between the settling and this write, the new send's reset may lie under it: put back what the
// newer probe's state says (a newer probe already answered keeps this value until it settles
// again; that needs a thread stalled for a whole ring of probes).
static void WriteSettledTime(HostStats* host, uint32_t s, uint32_t word, double value)
{
    host->replyTime[s].store(value);
    uint32_t now = host->slotState[s].load();
    if (now == word || (now & SlotStateBits) == SlotAnswered)
        return;
    double expected = value;
    host->replyTime[s].compare_exchange_strong(expected, (now & SlotStateBits) == SlotLost ? -1.0 : 0.0);
}

// Waiting -> lost; false when the probe was settled otherwise first.
static bool SettleLost(HostStats* host, uint32_t s, uint32_t waiting, bool writeTime)
{
    uint32_t lost = (waiting & ~(uint32_t)SlotStateBits) | SlotLost;
    if (!host->slotState[s].compare_exchange_strong(waiting, lost))
        return false;
    host->lossCount.fetch_add(1, Release);
    AddToBucket(LossBucket);
    if (writeTime)
        WriteSettledTime(host, s, lost, -1);
    return true;
}

void MarkLost(HostStats* host, uint32_t slot)
{
    uint32_t word = host->slotState[slot].load();
    if ((word & SlotStateBits) == SlotWaiting)
        SettleLost(host, slot, word, true);
}

void SweepHostAt(HostStats* host, double now)
{
    // Only probes below end are looked at: the newest that has gone out, and older.
    uint32_t end = host->sentEnd.load(Acquire);
    uint32_t p = host->sweepProbe.load(Relaxed);
    // Bounded: each step moves the position on by one, or finds that another sweep did.
    for (int step = 0; step < 2 * RingSize; step++) {
        uint32_t behind = end - p;
        if (behind == 0 || behind > RingSize)
            return;
        uint32_t s = p & RingMask;
        uint32_t word = host->slotState[s].load();
        if (word == SlotWord(p, SlotWaiting)) {
            if (!(now - host->sendTime[s].load(Relaxed) > ReplyTimeout))
                return;
            SettleLost(host, s, word, true);
        }
        // Answered, lost, empty, or a slot that never held probe p: stepped over.
        if (host->sweepProbe.compare_exchange_strong(p, p + 1))
            p++;
    }
}

void SweepLosses()
{
    double now = NowSeconds();
    for (int h = 0; h < StoreHostCount; h++)
        SweepHostAt(&HostStatsArray[h], now);
}

void RecordSendAt(HostStats* host, uint32_t n, double now)
{
    uint32_t s = n & RingMask;
    // Above 2048 probes per second a slot comes round again within 4 s, before the sweep
    // reaches it: a probe still waiting there is lost now, or never.
    for (uint32_t old = host->slotState[s].load(); (old & SlotStateBits) == SlotWaiting;)
        if (SettleLost(host, s, old, false))
            break;
        else
            old = host->slotState[s].load();
    // Claimed, written, then published: a reply or sweep takes the slot for probe n only once
    // its times are n's, and a late settling of the old probe sees the claim and undoes its write.
    host->slotState[s].store(SlotWord(n, SlotEmpty));
    host->sendCycle[s].store(n, Relaxed);
    host->sendTime[s].store(now, Relaxed);
    host->replyTime[s].store(0);
    host->probeNote[s].store(0, Relaxed);
    host->slotState[s].store(SlotWord(n, SlotWaiting));

    // The sweep never starts more than a ring back: older probes have given up their slots.
    uint32_t p = host->sweepProbe.load(Relaxed);
    while (n - p >= (uint32_t)RingSize && !host->sweepProbe.compare_exchange_weak(p, n + 1 - RingSize))
        ;
    host->sentEnd.store(n + 1, Release);
    SweepHostAt(host, now);
}

void RecordReplyAt(HostStats* host, uint32_t n, double t1, double t2)
{
    uint32_t s = n & RingMask;
    uint32_t waiting = SlotWord(n, SlotWaiting);
    if (host->slotState[s].load() != waiting)
        return; // answered already, lost, never sent, or the slot has another probe
    double sent = host->sendTime[s].load(Relaxed);
    if (sent < 1.0 || t1 - sent > ReplyTimeout)
        return;
    if (!host->slotState[s].compare_exchange_strong(waiting, SlotWord(n, SlotAnswered)))
        return; // settled otherwise meanwhile
    WriteSettledTime(host, s, SlotWord(n, SlotAnswered), t2);
    double r = t2 - sent;
    RaiseTo(&host->maxRtt, r);
    LowerTo(&host->minRtt, r);

    double scaled = r * BucketsPerSecond;
    uint32_t bucket = 0;
    if (scaled >= (double)LossBucket)
        bucket = LossBucket;
    else if (scaled > 0)
        bucket = (uint32_t)scaled;
    AddToBucket(bucket);

    double last = host->lastReplyTime.exchange(t1, Relaxed);
    if (last > 0.5)
        RaiseTo(&host->biggestInterval, t1 - last);
    host->replyCount.fetch_add(1, Release);
}

static void RecordReply(HostStats* host, uint32_t n)
{
    // Deliberately two readings: the timeout and the interval between replies from the first,
    // the round trip from the second.
    double t1 = NowSeconds();
    RecordReplyAt(host, n, t1, NowSeconds());
}

int FillEchoPayload(unsigned char* buffer, uint32_t bufflen, HostStats* host)
{
    if (bufflen < SizeOfPatternAndCycle || bufflen - SizeOfPatternAndCycle < ExtraPingSize)
        FatalError(-1, "Assertion failed: bufflen >= SizeOfPatternAndCycle + ExtraPingSize\n");
    uint32_t n = host->sequence.load(Relaxed);
    buffer[0] = (unsigned char)(n >> 24);
    buffer[1] = (unsigned char)(n >> 16);
    buffer[2] = (unsigned char)(n >> 8);
    buffer[3] = (unsigned char)n;
    for (int i = 0; i < 8; i++)
        buffer[4 + i] = SessionPattern[i];
    RecordSendAt(host, n, NowSeconds());
    host->sequence.store(n + 1, Release);
    for (uint32_t i = 0; i < ExtraPingSize; i++)
        buffer[SizeOfPatternAndCycle + i] = 0;
    return (int)(SizeOfPatternAndCycle + ExtraPingSize);
}

bool EchoPayloadProbe(const unsigned char* payload, int length, uint32_t* n)
{
    if (length < SizeOfPatternAndCycle)
        return false;
    for (int i = 0; i < 8; i++)
        if (payload[4 + i] != SessionPattern[i])
            return false;
    *n = (uint32_t)payload[0] << 24 | (uint32_t)payload[1] << 16 | (uint32_t)payload[2] << 8 | payload[3];
    return true;
}

void MatchEchoReply(const unsigned char* payload, int length, int hostIndex)
{
    uint32_t n;
    if (EchoPayloadProbe(payload, length, &n))
        RecordReply(&HostStatsArray[hostIndex], n);
}

void MatchEchoReplyAt(const unsigned char* payload, int length, int hostIndex, double arrived)
{
    uint32_t n;
    if (!EchoPayloadProbe(payload, length, &n))
        return;
    MarkReplyAt(hostIndex, n, arrived);
}

void MarkReplyAt(int hostIndex, uint32_t n, double arrived)
{
    HostStats* host = &HostStatsArray[hostIndex];
    // A stamp not after the send's cannot be the reply's arrival; the clock now certainly is.
    if (!(arrived > host->sendTime[n & RingMask].load(Relaxed)))
        arrived = NowSeconds();
    RecordReplyAt(host, n, arrived, arrived);
}

void CorrectSendTime(HostStats* host, uint32_t n, double sent)
{
    uint32_t s = n & RingMask;
    // A sweep meeting this sees the older time, or the newer: either way one settling.
    if (host->slotState[s].load() == SlotWord(n, SlotWaiting) && sent >= 1.0)
        host->sendTime[s].store(sent, Relaxed);
}

void NoteSendFailed(HostStats* host, uint32_t n)
{
    uint32_t s = n & RingMask;
    if (host->sendCycle[s].load(Relaxed) == n)
        host->probeNote[s].store(SendFailedNote, Relaxed);
}

void MarkSent(int hostIndex, uint32_t n)
{
    HostStats* host = &HostStatsArray[hostIndex];
    host->sequence.store(n, Release);
    RecordSendAt(host, n, NowSeconds());
}

void MarkReply(int hostIndex, uint32_t n)
{
    RecordReply(&HostStatsArray[hostIndex], n);
}

void MarkResent(int hostIndex, uint32_t n)
{
    CorrectSendTime(&HostStatsArray[hostIndex], n, NowSeconds());
}

void ClearStats()
{
    for (int i = 0; i < HistogramBuckets; i++)
        LatencyHistogram[i].store(0, Relaxed);
    for (int h = 0; h < StoreHostCount; h++) {
        HostStats* host = &HostStatsArray[h];
        host->maxRtt.store(0, Relaxed);
        host->minRtt.store(MinRttSentinel, Relaxed);
        host->biggestInterval.store(0, Relaxed);
        host->lastReplyTime.store(0, Relaxed);
        host->replyCount.store(0, Relaxed);
        host->lossCount.store(0, Relaxed);
    }
}
