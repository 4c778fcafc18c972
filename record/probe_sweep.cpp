#include "record/probe_sweep.h"

#include <cstring>
#include <mutex>

#include "core/command_line.h"
#include "core/error_text.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "record/probe_log.h"

// From a fast LAN's 0.1 ms to the 4 s timeout; the last is +Inf.
const double TallyBucketBounds[TallyBuckets] = {
    0.0001, 0.00025, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 4, 1e300,
};

HostTally* HostTallies;

enum { SweepPauseMs = 10 };

static int SweepHostCount;
static const char** SweepTargets; // HostCount target texts
static int* SweepIsHttp; // HostCount flags
static uint32_t* NextProbe; // per host, the oldest probe not yet settled
static int SweepLogging;
// Between the thread and the final sweep at exit, never with the probers. On the heap and
// never destroyed, as exit may come while the thread holds it.
static std::mutex* SweepLock = new std::mutex;
static int SweepFinished; // under SweepLock
static int SweepRunning; // under SweepLock: the thread has not returned

uint32_t FirstProbeNumber(int isHttp)
{
    // The HTTP prober counts its requests from 1.
    return isHttp ? 1 : 0;
}

int SettleProbe(HostStats* host, uint32_t k, double now, SettledProbe* out)
{
    // The slot's state word is the store's truth: it carries the probe's cycle, and the store
    // publishes it only once the probe's times are written.
    uint32_t s = k & RingMask;
    uint32_t word = host->slotState[s].load(std::memory_order_acquire);
    double sent = host->sendTime[s].load(Relaxed);
    double reply = host->replyTime[s].load(Relaxed);
    int note = host->probeNote[s].load(Relaxed);
    if (host->slotState[s].load(std::memory_order_acquire) != word || host->sendTime[s].load(Relaxed) != sent)
        return 0; // being rewritten: look again next time
    int32_t ahead = (int32_t)((word & ~(uint32_t)RingMask) - (k & ~(uint32_t)RingMask));
    if (ahead != 0)
        return ahead > 0 ? -1 : 0; // the slot holds a later probe, or still an earlier one
    uint32_t state = word & SlotStateBits;
    out->number = k;
    out->sendTime = sent;
    out->roundTrip = 0;
    out->httpStatus = 0;
    if (state == SlotAnswered && reply > sent) {
        out->result = ProbeOk;
        out->roundTrip = reply - sent;
        out->httpStatus = note > 0 ? note : 0;
        return 1;
    }
    // Past the timeout and a margin no reply can count any more, whenever the store's sweep
    // comes by.
    if (state == SlotLost || (state == SlotWaiting && now - sent > ReplyTimeout + SettleMargin)) {
        out->result = note == SendFailedNote ? ProbeSendFailed : ProbeLost;
        return 1;
    }
    return 0; // not sent yet, waiting, or answered with its time not yet written
}

static void Tally(const SettledProbe* p)
{
    HostTally* t = &HostTallies[p->host];
    if (p->result == ProbeLost) {
        t->lost.store(t->lost.load(Relaxed) + 1, Relaxed);
        return;
    }
    if (p->result == ProbeSendFailed) {
        t->sendFailed.store(t->sendFailed.load(Relaxed) + 1, Relaxed);
        return;
    }
    int b = 0;
    while (b < TallyBuckets - 1 && p->roundTrip > TallyBucketBounds[b])
        b++;
    t->buckets[b].store(t->buckets[b].load(Relaxed) + 1, Relaxed);
    t->roundTripSum.store(t->roundTripSum.load(Relaxed) + p->roundTrip, Relaxed);
    t->lastRoundTrip.store(p->roundTrip, Relaxed);
    t->replies.store(t->replies.load(Relaxed) + 1, Relaxed);
}

static void SweepHost(int h, double now)
{
    HostStats* host = &HostStatsArray[h];
    // Bounded per pass, so that one host at an extreme rate cannot hold the others up.
    for (int i = 0; i < RingSize; i++) {
        SettledProbe p;
        p.host = h;
        int r = SettleProbe(host, NextProbe[h], now, &p);
        if (r == 0)
            return;
        NextProbe[h]++;
        if (r < 0) {
            HostTallies[h].missed.store(HostTallies[h].missed.load(Relaxed) + 1, Relaxed);
            if (SweepLogging)
                LogMissedProbe();
            continue;
        }
        Tally(&p);
        if (SweepLogging)
            LogSettledProbe(&p);
    }
}

static void SweepAll()
{
    double now = NowSeconds();
    for (int h = 0; h < SweepHostCount; h++)
        SweepHost(h, now);
}

// The sweep thread holds SweepLock: an end that comes from it cannot take the lock again.
static thread_local int HoldsSweepLock;

static void SweepThread(void*)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(*SweepLock);
            if (SweepFinished) {
                SweepRunning = 0;
                return;
            }
            HoldsSweepLock = 1;
            SweepAll();
            HoldsSweepLock = 0;
        }
        if (SweepLogging)
            LogSweepDone();
        SleepMilliseconds(SweepPauseMs);
    }
}

int HostIsHttp(int h)
{
    return SweepIsHttp[h];
}

const char* HostTarget(int h)
{
    return SweepTargets[h];
}

void StartProbeSweep(int logging)
{
    SweepHostCount = HostCount;
    SweepLogging = logging;
    HostTallies = new HostTally[HostCount]();
    SweepTargets = new const char*[HostCount];
    SweepIsHttp = new int[HostCount];
    NextProbe = new uint32_t[HostCount];
    int h = 0;
    for (HostNode* node = HostList; node != nullptr; node = node->next, h++) {
        SweepTargets[h] = node->target;
        SweepIsHttp[h] = strncmp(node->target, "http://", 7) == 0;
        NextProbe[h] = FirstProbeNumber(SweepIsHttp[h]);
        HostTallies[h].lastRoundTrip.store(-1, Relaxed);
    }
    SweepRunning = 1;
    if (StartThread(SweepThread, nullptr) != 0)
        FatalError(-1, "Error: cannot start the probe sweep's thread\n");
}

static void FinishLocked()
{
    if (SweepFinished)
        return;
    SweepAll();
    SweepFinished = 1;
}

void FinishProbeSweep()
{
    if (HoldsSweepLock) {
        // The end came from inside a sweep (a fatal error on its way), which never goes on.
        FinishLocked();
        return;
    }
    std::lock_guard<std::mutex> guard(*SweepLock);
    FinishLocked();
}

void ResumeProbeSweep()
{
    std::lock_guard<std::mutex> guard(*SweepLock);
    SweepFinished = 0;
    if (!SweepRunning) {
        SweepRunning = StartThread(SweepThread, nullptr) == 0;
        if (!SweepRunning)
            SetErrorText("Log: cannot start the probe sweep's thread again\n");
    }
}

uint64_t ProbesSent(int h)
{
    // ICMP: the next probe's number; HTTP: the last one's, counted from 1.
    return HostStatsArray[h].sequence.load(Relaxed);
}
