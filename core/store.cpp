#include "core/store.h"

#include "core/error_text.h"
#include "platform/clock.h"

HostStats* HostStatsArray;
std::atomic<uint64_t> LatencyHistogram[HistogramBuckets];
unsigned char SessionPattern[8];
uint32_t ExtraPingSize;

static int StoreHostCount; // records in HostStatsArray

static const std::memory_order Relaxed = std::memory_order_relaxed;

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

void MarkLost(HostStats* host, uint32_t slot)
{
    if (host->replyTime[slot].load(Relaxed) < -0.5)
        return;
    host->lossCount.store(host->lossCount.load(Relaxed) + 1, Relaxed);
    host->replyTime[slot].store(-1, Relaxed);
    AddToBucket(LossBucket);
}

static bool IsWaiting(HostStats* host, uint32_t slot)
{
    double sent = host->sendTime[slot].load(Relaxed);
    return sent != 0 && sent > host->replyTime[slot].load(Relaxed);
}

void RecordSendAt(HostStats* host, uint32_t n, double now)
{
    uint32_t s = n & RingMask;
    // Above 2048 probes per second a slot comes round again within 4 s, before the sweep
    // reaches it: a probe still waiting there is lost now, or never.
    if (IsWaiting(host, s))
        MarkLost(host, s);
    host->sendCycle[s].store(n, Relaxed);
    host->sendTime[s].store(now, Relaxed);
    host->replyTime[s].store(0, Relaxed);

    uint32_t p = host->sweepPosition.load(Relaxed);
    while (now - host->sendTime[p].load(Relaxed) > ReplyTimeout) {
        if (host->sendTime[p].load(Relaxed) > host->replyTime[p].load(Relaxed))
            MarkLost(host, p);
        p = (p + 1) & RingMask;
        host->sweepPosition.store(p, Relaxed);
    }
}

void RecordReplyAt(HostStats* host, uint32_t n, double t1, double t2)
{
    uint32_t s = n & RingMask;
    double sent = host->sendTime[s].load(Relaxed);
    if (!(host->replyTime[s].load(Relaxed) < sent) || sent < 1.0 || t1 - sent > ReplyTimeout)
        return;
    if (host->sendCycle[s].load(Relaxed) != n)
        return;
    host->replyTime[s].store(t2, Relaxed);
    double r = t2 - sent;
    if (r > host->maxRtt.load(Relaxed))
        host->maxRtt.store(r, Relaxed);
    if (r < host->minRtt.load(Relaxed))
        host->minRtt.store(r, Relaxed);

    double scaled = r * 10000;
    uint32_t bucket = 0;
    if (scaled >= (double)LossBucket)
        bucket = LossBucket;
    else if (scaled > 0)
        bucket = (uint32_t)scaled;
    AddToBucket(bucket);

    double last = host->lastReplyTime.load(Relaxed);
    if (last > 0.5) {
        double gap = t1 - last;
        if (gap > host->biggestInterval.load(Relaxed))
            host->biggestInterval.store(gap, Relaxed);
    }
    host->replyCount.store(host->replyCount.load(Relaxed) + 1, Relaxed);
    host->lastReplyTime.store(t1, Relaxed);
}

static void RecordReply(HostStats* host, uint32_t n)
{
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
    host->sequence.store(n + 1, Relaxed);
    for (uint32_t i = 0; i < ExtraPingSize; i++)
        buffer[SizeOfPatternAndCycle + i] = 0;
    return (int)(SizeOfPatternAndCycle + ExtraPingSize);
}

void MatchEchoReply(const unsigned char* payload, int length, int hostIndex)
{
    if (length < SizeOfPatternAndCycle)
        return;
    for (int i = 0; i < 8; i++)
        if (payload[4 + i] != SessionPattern[i])
            return;
    uint32_t n = (uint32_t)payload[0] << 24 | (uint32_t)payload[1] << 16 | (uint32_t)payload[2] << 8 | payload[3];
    RecordReply(&HostStatsArray[hostIndex], n);
}

void MarkSent(int hostIndex, uint32_t n)
{
    HostStats* host = &HostStatsArray[hostIndex];
    host->sequence.store(n, Relaxed);
    RecordSendAt(host, n, NowSeconds());
}

void MarkReply(int hostIndex, uint32_t n)
{
    RecordReply(&HostStatsArray[hostIndex], n);
}

void MarkResent(int hostIndex, uint32_t n)
{
    HostStats* host = &HostStatsArray[hostIndex];
    uint32_t s = n & RingMask;
    if (host->sendCycle[s].load(Relaxed) == n && IsWaiting(host, s))
        host->sendTime[s].store(NowSeconds(), Relaxed);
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
