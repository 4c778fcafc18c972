// ICMP echo through the system's echo service: per target a pacer, which sends the requests,
// waits for their outcomes between sends and records them, and a lock opener.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/echo_service.h"
#include "platform/net.h"
#include "platform/privileges.h"
#include "platform/semaphore.h"
#include "platform/threads.h"
#include "probes/echo_icmp_prober.h"
#include "probes/icmp_prober.h"
#include "probes/resolver.h"
#include "probes/schedule.h"

// The largest request: FillEchoPayload's capacity when the extra size does not fit.
const uint32_t IcmpPayloadCapacity = 16384;
// The buffer is the bound: the service sends more (a datagram socket up to 65507 bytes of data).
const uint32_t IcmpLargestExtraSize = IcmpPayloadCapacity - SizeOfPatternAndCycle;
const uint32_t IcmpLargestExtraSizeIpv6 = IcmpLargestExtraSize;

// Two threads (pacer and lock opener) and one echo-service handle per target, on Linux one
// descriptor: the window's height binds first (211 targets, well within the 1024 descriptors a
// process is commonly allowed; about 3 ms of CPU a second each at the default period).
const int MostIcmpTargets = MostTargets;

enum {
    ListenIdleMs = 100000000,
    SemaphoreMaximum = 32767, // requests the pacer may owe
    EchoRequestsPerTarget = 100, // in flight at once: a timeout of 99 periods leaves one spare
};

struct IcmpProber {
    int32_t hostIndex;
    SocketAddress target;
    uint32_t targetLength;
    Semaphore* storeLock; // a lock that starts closed; ListenThread opens it
    // The pacer's own, from here on: it sends, waits for the outcomes and records them.
    uint32_t sendsOwed; // one more each period, one less each request started; SemaphoreMaximum at most
    EchoHandle echo;
    EchoRequest* requests; // EchoRequestsPerTarget records, each with its own two buffers
    int freeRequests[EchoRequestsPerTarget]; // indices of the records not in flight
    int freeCount;
};

void SetIcmpProberHost(IcmpProber* prober, int hostIndex)
{
    prober->hostIndex = hostIndex;
}

int IcmpProberFamily(const IcmpProber* prober)
{
    return prober->target.any.sa_family;
}

// Handles are opened one at a time across all targets, so that the number in a refusal is the
// number opened before it.
static Semaphore* OpenLock;
static int EchoHandlesOpened;

static uint32_t SaturatingMs(double ms)
{
    if (!(ms > 0))
        return 0;
    if (ms >= 2147483647.0)
        return 2147483647u;
    return (uint32_t)ms;
}

uint32_t EchoTimeoutMs(float period)
{
    return SaturatingMs(99.0 * (double)period * 1000.0);
}

int OpenIcmpSocketsAndDropRights(int ipv4Targets, int ipv6Targets)
{
    // Echo sockets need no right: nothing to open ahead. The pacers' time-critical priority
    // keeps its right where the process has it.
    (void)ipv4Targets;
    (void)ipv6Targets;
    return DropPrivileges(1);
}

void CloseUnusedIcmpSockets()
{
}

static bool IsIpv6(const IcmpProber* prober)
{
    return prober->target.any.sa_family == AF_INET6;
}

// A request's buffer: the payload with the extra bytes, or the whole capacity when the extra
// size cannot fit (FillEchoPayload's precondition then ends the program, as it should).
static uint32_t RequestCapacity()
{
    uint64_t wanted = (uint64_t)SizeOfPatternAndCycle + ExtraPingSize;
    return wanted <= IcmpPayloadCapacity ? (uint32_t)wanted : IcmpPayloadCapacity;
}

// The records and their buffers in one block each, allocated here on the main thread.
static void AllocateRequests(IcmpProber* prober)
{
    uint32_t requestSize = RequestCapacity();
    uint32_t head = IsIpv6(prober) ? EchoReplyHeadSizeIpv6 : EchoReplyHeadSize;
    uint32_t replySize = head + EchoReplySlack + requestSize;
    // Each reply starts with the service's head, which holds pointers: aligned as new aligns.
    size_t replyStride = (replySize + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    unsigned char* payloads = new unsigned char[(size_t)EchoRequestsPerTarget * requestSize];
    unsigned char* replies = new unsigned char[EchoRequestsPerTarget * replyStride];
    prober->requests = new EchoRequest[EchoRequestsPerTarget]();
    for (int i = 0; i < EchoRequestsPerTarget; i++) {
        EchoRequest* r = &prober->requests[i];
        if (IsIpv6(prober)) {
            memcpy(r->destination6, &prober->target.v6.sin6_addr, 16);
            r->scopeId6 = prober->target.v6.sin6_scope_id;
        } else {
            r->destination = prober->target.v4.sin_addr.s_addr;
        }
        r->data = payloads + (size_t)i * requestSize;
        r->reply = replies + i * replyStride;
        r->replySize = replySize;
        prober->freeRequests[i] = EchoRequestsPerTarget - 1 - i; // record 0 first
    }
    prober->freeCount = EchoRequestsPerTarget;
}

// On the pacer, as the workers' handles were: the refusals made before the window opens come first.
static void OpenEchoHandle(IcmpProber* prober)
{
    SemaphoreWait(OpenLock);
    prober->echo = EchoServiceOpen(IsIpv6(prober));
    if (prober->echo == nullptr) {
        char why[512];
        ExplainEchoServiceFailure(why, sizeof why);
        FatalError(0, "Cannot create ICMP thread %d\n%s", EchoHandlesOpened, why);
    }
    EchoHandlesOpened++;
    SemaphoreRelease(OpenLock);
}

IcmpProber* CreateIcmpProber(const char* hostText, int family)
{
    IcmpProber* prober = new IcmpProber();
    prober->targetLength = sizeof prober->target;
    ResolveHost(&prober->target, &prober->targetLength, hostText, family);
    prober->storeLock = SemaphoreCreate(0, SemaphoreMaximum);
    if (OpenLock == nullptr)
        OpenLock = SemaphoreCreate(1, 1);
    if (prober->storeLock == nullptr || OpenLock == nullptr)
        FatalError(-1, "Cannot create a semaphore for %s\n", hostText);
    AllocateRequests(prober);
    return prober;
}

// A request the system refused: noted in its probe's slot, as the raw prober notes a failed send
// (the sweep logs that probe as one whose send failed; it stays waiting and is lost after the
// store's timeout); the flag beside the newest probe only while it is the newest.
static void MarkSendFailed(IcmpProber* prober, const EchoRequest* r)
{
    HostStats* host = &HostStatsArray[prober->hostIndex];
    uint32_t probe;
    if (!EchoPayloadProbe((const unsigned char*)r->data, r->dataSize, &probe))
        return;
    NoteSendFailed(host, probe);
    if (probe + 1 == host->sequence.load(std::memory_order_relaxed))
        host->sendFailed.store(1, std::memory_order_relaxed);
}

// The outcome of one request, under the store lock; then its record is free again.
static void Record(IcmpProber* prober, EchoRequest* r)
{
    SemaphoreWait(prober->storeLock);
    if (r->replies != 0) {
        uint32_t dataSize = 0;
        const unsigned char* data = EchoRequestReplyData(r, &dataSize);
        // Never more than the service wrote: a short reply must not reach into the bytes of
        // an earlier one.
        int length = dataSize < r->dataSize ? (int)dataSize : (int)r->dataSize;
        // Timed from when the request left to when the reply came, as the service tells them.
        HostStats* host = &HostStatsArray[prober->hostIndex];
        uint32_t probe;
        if (r->sentAt > 0 && EchoPayloadProbe((const unsigned char*)r->data, r->dataSize, &probe))
            CorrectSendTime(host, probe, r->sentAt);
        if (r->arrivedAt > 0)
            MatchEchoReplyAt(data, length, prober->hostIndex, r->arrivedAt);
        else
            MatchEchoReply(data, length, prober->hostIndex);
    } else if (r->status == EchoStatusGeneralFailure) {
        // The service's word for a send the system refused (no route, the network down), at
        // once or, on Windows, as the request's completion.
        printf("GENERAL FAILURE\n");
        MarkSendFailed(prober, r);
    } else {
        printf("ERROR: %d\n", (int)r->status);
    }
    SemaphoreRelease(prober->storeLock);
    prober->freeRequests[prober->freeCount++] = (int)(r - prober->requests);
}

// Starts the requests owed, in order, as long as a record is free: when all are in flight
// (the service holds them to their timeout), the rest wait for the next one to come back.
static void SendOwed(IcmpProber* prober, uint32_t timeoutMs)
{
    HostStats* host = &HostStatsArray[prober->hostIndex];
    while (prober->sendsOwed > 0 && prober->freeCount > 0) {
        prober->sendsOwed--;
        EchoRequest* r = &prober->requests[prober->freeRequests[--prober->freeCount]];
        r->dataSize = (uint16_t)FillEchoPayload((unsigned char*)r->data, RequestCapacity(), host);
        r->timeoutMs = timeoutMs;
        if (EchoServiceStart(prober->echo, r)) {
            host->sendFailed.store(0, std::memory_order_relaxed);
        } else {
            MarkSendFailed(prober, r); // whatever the reason: it never left
            Record(prober, r);
        }
    }
}

// Records every outcome that comes in until the clock reaches the time given, starting what a
// freed record lets start.
static void CollectUntil(IcmpProber* prober, double until, uint32_t timeoutMs)
{
    for (;;) {
        double leftMs = (until - NowSeconds()) * 1000.0;
        // The service waits whole milliseconds: the last fraction is slept to the microsecond,
        // so that the next request leaves on time, and what came in meanwhile is taken after.
        if (leftMs > 0 && leftMs < 1) {
            SleepUntil(until);
            leftMs = 0;
        }
        EchoRequest* done = EchoServiceNext(prober->echo, leftMs >= 1 ? (uint32_t)leftMs : 0);
        if (done != nullptr) {
            Record(prober, done);
            SendOwed(prober, timeoutMs);
        } else if (leftMs <= 0) {
            return;
        }
    }
}

// The pause between two requests: until the next one is due on the fixed schedule (at once
// for a period of 0, after a look at what has come in).
static void PacerPause(IcmpProber* prober, ProbeSchedule* schedule, float period, uint32_t timeoutMs)
{
    double now = NowSeconds();
    CollectUntil(prober, period > 0 ? ScheduleNext(schedule, (double)period, now) : now, timeoutMs);
}

void PingThread(void* argument)
{
    IcmpProber* prober = (IcmpProber*)argument;
    NameThisThread("pacer");
    OpenEchoHandle(prober);
    if (PacersTimeCritical((double)PingPeriod, HostCount))
        RaiseThreadToTimeCritical();
    uint32_t timeoutMs = EchoTimeoutMs(PingPeriod);
    ProbeSchedule schedule; // a request every period, however long a pass took
    ScheduleStart(&schedule, NowSeconds(), StaggeredPhase(prober->hostIndex, HostCount, (double)PingPeriod));
    for (;;) {
        if (prober->sendsOwed < SemaphoreMaximum) // past the maximum the request is dropped
            prober->sendsOwed++;
        SendOwed(prober, timeoutMs);
        float period = PingPeriod;
        // As the raw prober: a negative period (or not a number) ends after the first request.
        if (!(period >= 0))
            FatalError(-1, "Fault on ping.\n");
        PacerPause(prober, &schedule, period, timeoutMs);
    }
}

void ListenThread(void* argument)
{
    IcmpProber* prober = (IcmpProber*)argument;
    SemaphoreRelease(prober->storeLock);
    for (;;)
        SleepMilliseconds(ListenIdleMs);
}
