// ICMP echo through the system's echo service: a pacer, a lock opener and 100 workers per target.
#include <cstdio>
#include <cstdlib>

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/echo_service.h"
#include "platform/privileges.h"
#include "platform/threads.h"
#include "probes/icmp_prober.h"
#include "probes/resolver.h"
#include "probes/schedule.h"

// Each worker's request buffer.
const uint32_t IcmpPayloadCapacity = 16384;
// The buffer is the bound: the service sends more (a datagram socket up to 65507 bytes of data).
const uint32_t IcmpLargestExtraSize = IcmpPayloadCapacity - SizeOfPatternAndCycle;

// 102 threads and 100 echo sockets per target: 8 targets stay under the 1024 descriptors a
// process is commonly allowed, with room for the window and the HTTP targets.
const int MostIcmpTargets = 8;

enum {
    EchoWorkerCount = 100, // per target
    EchoWorkerStack = 64 * 1024, // bytes; the buffers live on the heap
    ListenIdleMs = 100000000,
};

// The worker's buffers come with it: allocated here, on the pacer, so that a hundred threads do not
// each open an allocator arena of their own (tens of MiB of address space apiece on glibc).
struct EchoWorkerStart {
    IcmpProber* prober;
    EchoHandle handle;
    unsigned char* request; // IcmpPayloadCapacity bytes
    unsigned char* reply; // EchoReplyBufferSize() bytes
};

// Head of the real ICMP_ECHO_REPLY (28 bytes only in 32-bit builds), the service's slack, the data.
static uint32_t EchoReplyBufferSize()
{
    return EchoReplyHeadSize + EchoReplySlack + IcmpPayloadCapacity;
}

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

int OpenIcmpSocketsAndDropRights(int targets)
{
    // Echo sockets need no right: nothing to open ahead, and no thread raises its priority.
    (void)targets;
    return DropPrivileges(0);
}

IcmpProber* CreateIcmpProber(const char* hostText)
{
    IcmpProber* prober = new IcmpProber();
    prober->targetLength = sizeof prober->target;
    ResolveHost(&prober->target, &prober->targetLength, hostText, AF_INET);
    prober->storeLock = SemaphoreCreate(0, SemaphoreMaximum);
    prober->sendTokens = SemaphoreCreate(0, SemaphoreMaximum);
    prober->sendLock = new std::mutex;
    return prober;
}

static void EchoWorker(void* argument)
{
    EchoWorkerStart* start = (EchoWorkerStart*)argument;
    IcmpProber* prober = start->prober;
    EchoHandle handle = start->handle;
    unsigned char* request = start->request;
    unsigned char* reply = start->reply;
    delete start;

    const uint32_t replySize = EchoReplyBufferSize();
    uint32_t timeout = EchoTimeoutMs(PingPeriod);
    HostStats* host = &HostStatsArray[prober->hostIndex];
    uint32_t destination = prober->target.v4.sin_addr.s_addr;

    for (;;) {
        SemaphoreWait(prober->sendTokens);
        prober->sendLock->lock();
        int len = FillEchoPayload(request, IcmpPayloadCapacity, host);
        prober->sendLock->unlock();
        uint32_t r = EchoServiceSend(handle, destination, request, (uint16_t)len, reply, replySize, timeout);
        uint32_t err = r == 0 ? EchoServiceLastError() : 0;
        SemaphoreWait(prober->storeLock);
        if (r != 0) {
            uint32_t dataSize = 0;
            const unsigned char* data = EchoReplyData(reply, &dataSize);
            // Never more than the service wrote: a short reply must not reach into the bytes of
            // an earlier one.
            MatchEchoReply(data, dataSize < (uint32_t)len ? (int)dataSize : len, prober->hostIndex);
        } else if (err == EchoStatusGeneralFailure) {
            printf("GENERAL FAILURE\n");
        } else {
            printf("ERROR: %d\n", (int)err);
        }
        SemaphoreRelease(prober->storeLock);
    }
}

static void StartEchoWorkers(IcmpProber* prober)
{
    for (int i = 0; i < EchoWorkerCount; i++) {
        EchoHandle h = EchoServiceOpen();
        if (h == nullptr) {
            char why[512];
            ExplainEchoServiceFailure(why, sizeof why);
            FatalError(0, "Cannot create ICMP thread %d\n%s", i, why);
        }
        EchoWorkerStart* start =
            new EchoWorkerStart{prober, h, new unsigned char[IcmpPayloadCapacity], new unsigned char[EchoReplyBufferSize()]};
        if (StartThreadWithStack(EchoWorker, start, EchoWorkerStack) != 0)
            FatalError(-1, "Cannot create ICMP thread %d\nError: the system refused to start another thread\n", i);
    }
}

void PingThread(void* argument)
{
    IcmpProber* prober = (IcmpProber*)argument;
    StartEchoWorkers(prober);
    ProbeSchedule schedule; // a token every period, however long a pass took
    ScheduleStart(&schedule, NowSeconds());
    for (;;) {
        SemaphoreRelease(prober->sendTokens); // past the maximum the token is dropped
        float period = PingPeriod;
        // As the raw prober: a negative period (or not a number) ends after the first request.
        if (!(period >= 0))
            FatalError(-1, "Fault on ping.\n");
        if (period > 0)
            SleepUntil(ScheduleNext(&schedule, (double)period, NowSeconds()));
        else
            SleepMilliseconds(0);
    }
}

void ListenThread(void* argument)
{
    IcmpProber* prober = (IcmpProber*)argument;
    SemaphoreRelease(prober->storeLock);
    for (;;)
        SleepMilliseconds(ListenIdleMs);
}
