// ICMP echo over raw sockets: a ping thread sends, a listen thread receives.
#include "probes/icmp_prober.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/privileges.h"
#include "platform/raw_icmp.h"
#include "platform/threads.h"
#include "probes/icmp_message.h"
#include "probes/resolver.h"
#include "probes/schedule.h"

// 65536-byte message buffer less the 8-byte ICMP header.
const uint32_t IcmpPayloadCapacity = 65528;
// What one IPv4 datagram carries: 65535 less the 20-byte header (we send no options), the ICMP
// header and the payload's 12-byte head. One byte more and every send fails.
const uint32_t IcmpLargestExtraSize = 65535 - Ipv4HeaderSize - IcmpHeaderSize - SizeOfPatternAndCycle;
// IPv6 counts its payload without the header: 65535 less the ICMPv6 header and the payload's head.
const uint32_t IcmpLargestExtraSizeIpv6 = 65535 - IcmpHeaderSize - SizeOfPatternAndCycle;
static_assert(IcmpLargestExtraSizeIpv6 + SizeOfPatternAndCycle <= IcmpPayloadCapacity, "within the message buffer");

struct IcmpProber {
    SocketHandle socket; // raw send socket, non-blocking once the ping thread runs
    int32_t hostIndex;
    SocketAddress target; // the resolved address, port 0: its family is the sockets' family
    uint32_t targetLength; // 28 into ResolveHost, 16 (IPv4) or 28 (IPv6) after
    // The listen thread's socket, blocking. Opened with the send socket: a loopback reply
    // comes back within microseconds, before a socket opened by the listen thread would exist.
    SocketHandle listenSocket;
    // Held while the send socket's kernel stamps are taken and applied, and by the listen thread
    // from there to recording a reply: a reply that comes back before the ping thread has read
    // its request's stamp (on loopback it is there before sendto returns) is timed from it all
    // the same.
    std::mutex* stampLock;
};

void SetIcmpProberHost(IcmpProber* prober, int hostIndex)
{
    prober->hostIndex = hostIndex;
    // The identifier follows the host index: only now can the listen socket's filter name it,
    // so that targets sharing an address do not wake each other's listen threads.
    RawIcmpOnlyRepliesFrom(prober->listenSocket, &prober->target.any, (SocketLength)prober->targetLength,
        EchoIdentifierField(hostIndex));
}

int IcmpProberFamily(const IcmpProber* prober)
{
    return prober->target.any.sa_family;
}

// Two threads and two sockets per target: the window's height binds first.
const int MostIcmpTargets = MostTargets;

enum {
    MessageBufferSize = 65536,
    ReceiveBufferSize = 66000, // room for any IPv4 datagram and any ICMPv6 message
    PollTimeoutMs = 10,
    SendTtl = 255, // the highest: a far target is never out of reach
};

// Sockets opened while the process had its rights, one pool per family.
struct AheadPool {
    SocketHandle sockets[2 * MostTargets];
    int count; // opened
    int taken; // of them handed to probers
};
static AheadPool AheadIpv4, AheadIpv6;

static AheadPool* PoolOf(int family)
{
    return family == AF_INET6 ? &AheadIpv6 : &AheadIpv4;
}

static void OpenAhead(AheadPool* pool, int targets, int family)
{
    while (pool->count < 2 * targets && pool->count < 2 * MostTargets && RawIcmpOpen(&pool->sockets[pool->count], family))
        pool->count++;
}

int OpenIcmpSocketsAndDropRights(int ipv4Targets, int ipv6Targets)
{
    OpenAhead(&AheadIpv4, ipv4Targets, AF_INET);
    OpenAhead(&AheadIpv6, ipv6Targets, AF_INET6);
    // The threads' time-critical priority still needs its right where the process has it.
    return DropPrivileges(1);
}

void CloseUnusedIcmpSockets()
{
    AheadPool* pools[] = {&AheadIpv4, &AheadIpv6};
    for (AheadPool* pool : pools)
        while (pool->count > pool->taken)
            NetCloseSocket(pool->sockets[--pool->count]);
}

// A raw socket of the family with TTL (hop limit) 255. False when the system refuses raw sockets.
static bool OpenIcmpSocket(SocketHandle* socket, int family)
{
    AheadPool* pool = PoolOf(family);
    if (pool->taken < pool->count)
        *socket = pool->sockets[pool->taken++];
    else if (!RawIcmpOpen(socket, family))
        return false;
    if (RawIcmpSetTtl(*socket, SendTtl, family) != 0) {
        printf("Warning: No IP_TTL.\n");
        fflush(stdout);
    }
    return true;
}

[[noreturn]] static void RefuseRawSocket()
{
    char hint[1400];
    RawIcmpRightHint(hint, sizeof hint);
    FatalError(-2, "Error: Could not create raw socket\n%s", hint);
}

IcmpProber* CreateIcmpProber(const char* hostText, int family)
{
    IcmpIdentifier.store((uint32_t)CurrentProcessId(), std::memory_order_relaxed);
    IcmpProber* prober = new IcmpProber();
    memset(&prober->target, 0, sizeof prober->target);
    prober->targetLength = sizeof prober->target;
    prober->target.v4.sin_family = AF_INET;
    ResolveHost(&prober->target, &prober->targetLength, hostText, family);
    int resolved = prober->target.any.sa_family;
    if (!OpenIcmpSocket(&prober->socket, resolved) || !OpenIcmpSocket(&prober->listenSocket, resolved)) {
        delete prober;
        RefuseRawSocket();
    }
    // Savings only: the listen thread checks every datagram as if nothing were filtered.
    RawIcmpReceiveNothing(prober->socket, resolved);
    RawIcmpOnlyRepliesFrom(prober->listenSocket, &prober->target.any, (SocketLength)prober->targetLength);
    // Where the system stamps datagrams itself, a probe is timed from when its request left
    // to when its reply arrived, not from when our threads got round to them.
    RawIcmpStampSends(prober->socket);
    RawIcmpStampReceives(prober->listenSocket);
    prober->stampLock = new std::mutex;
    return prober;
}

// Puts the kernel's stamp of each request sent in place of the time guessed before the send.
// With the stamp lock held.
static void TakeSendStamps(IcmpProber* prober)
{
    HostStats* host = &HostStatsArray[prober->hostIndex];
    unsigned char looped[256]; // room for the headers, the probe number and the pattern
    double left = 0;
    for (int n; (n = RawIcmpTakeSendStamp(prober->socket, looped, sizeof looped, &left)) >= 0;) {
        uint32_t probe;
        if (left > 0 && SentRequestProbe(looped, n, &probe))
            CorrectSendTime(host, probe, left);
    }
}

static void SendEchoRequest(IcmpProber* prober, unsigned char* buffer)
{
    int length = BuildEchoRequest(buffer, IcmpPayloadCapacity, prober->hostIndex, prober->target.any.sa_family);
    HostStats* host = &HostStatsArray[prober->hostIndex];
    uint32_t probe = 0;
    EchoPayloadProbe(buffer + IcmpHeaderSize, length - IcmpHeaderSize, &probe);
    // The checksum of a large message takes a while: the send time is read again right before
    // the call (where the kernel stamps sends, its stamp replaces this one in a moment).
    CorrectSendTime(host, probe, NowSeconds());
    int r = (int)sendto(prober->socket, (const char*)buffer, length, 0, &prober->target.any,
        (SocketLength)prober->targetLength);
    int error = r > 0 ? 0 : NetLastError(); // before the stamps' reads overwrite it
    prober->stampLock->lock();
    TakeSendStamps(prober);
    prober->stampLock->unlock();
    if (r > 0) {
        host->sendFailed.store(0, std::memory_order_relaxed);
        return;
    }
    host->sendFailed.store(1, std::memory_order_relaxed);
    NoteSendFailed(host, probe);
    SetErrorText("Ping send failed:\n%s (%d)\n", NetErrorText(error), error);
}

void PingThread(void* p)
{
    IcmpProber* prober = (IcmpProber*)p;
    unsigned char buffer[MessageBufferSize]; // this thread's, reused for every request
    NameThisThread("ping");
    NetSetNonBlocking(prober->socket);
    // Sends on time behind whatever else runs, the listen threads included.
    if (PacersTimeCritical((double)PingPeriod, HostCount))
        RaiseThreadToTimeCritical();
    ProbeSchedule schedule;
    ScheduleStart(&schedule, NowSeconds(), StaggeredPhase(prober->hostIndex, HostCount, (double)PingPeriod));
    do {
        SendEchoRequest(prober, buffer);
        float period = PingPeriod;
        if (period > 0)
            SleepUntil(ScheduleNext(&schedule, (double)period, NowSeconds()));
    } while (PingPeriod >= 0); // also ends on NaN
    FatalError(-1, "Fault on ping.\n");
}

// Whether a datagram's sender is the target: IPv4 bytewise over the shorter of the two lengths,
// IPv6 by its address (the system gives a sender its interface as scope only where the address
// needs one: a target given without a zone matches whatever the system gives).
static bool FromTarget(const SocketAddress* sender, SocketLength senderLength, const IcmpProber* prober)
{
    const SocketAddress* target = &prober->target;
    if (target->any.sa_family == AF_INET6) {
        if (sender->any.sa_family != AF_INET6 || memcmp(&sender->v6.sin6_addr, &target->v6.sin6_addr, 16) != 0)
            return false;
        return target->v6.sin6_scope_id == 0 || sender->v6.sin6_scope_id == target->v6.sin6_scope_id;
    }
    uint32_t compared = (uint32_t)senderLength < prober->targetLength ? (uint32_t)senderLength : prober->targetLength;
    return memcmp(sender, target, compared) == 0;
}

// Where the ICMP message starts in an echo reply received from the family's socket, or -1 for
// anything else: IPv4 delivers its header in front, IPv6 the message alone.
static int EchoReplyAt(const unsigned char* buffer, int n, int senderFamily, int family)
{
    int at = 0;
    if (family == AF_INET6)
        return senderFamily == AF_INET6 && IsEchoReplyIpv6(buffer, n) ? 0 : -1;
    return IsEchoReply(buffer, n, senderFamily, &at) ? at : -1;
}

void ListenThread(void* p)
{
    IcmpProber* prober = (IcmpProber*)p;
    unsigned char buffer[ReceiveBufferSize]; // this thread's, reused for every datagram
    SocketHandle s = prober->listenSocket;
    int family = prober->target.any.sa_family;
    NameThisThread("listen");
    RaiseThreadToTimeCritical();
    for (;;) {
        // Blocks in the poll or the receive, never spins: at SCHED_FIFO a spin starves the machine.
        // The poll's answer is not needed (deliberately unread): the receive tells what came.
        NetPollReadable(s, PollTimeoutMs);
        for (;;) {
            SocketAddress sender;
            memset(&sender, 0, sizeof sender); // a failed receive leaves it unwritten
            SocketLength senderLength = SocketAddressLength;
            double arrived = 0;
            int n = RawIcmpReceive(s, buffer, ReceiveBufferSize, &sender.any, &senderLength, &arrived);
            int at = EchoReplyAt(buffer, n, sender.any.sa_family, family);
            if (at < 0 || !FromTarget(&sender, senderLength, prober))
                break;
            // A reply to another host's request (or another probe's) is never this host's.
            if (!AnswersHostRequest(buffer + at, n - at, prober->hostIndex))
                break;
            prober->stampLock->lock();
            TakeSendStamps(prober);
            MatchEchoReplyAt(buffer + at + IcmpHeaderSize, n - at - IcmpHeaderSize, prober->hostIndex, arrived);
            prober->stampLock->unlock();
        }
    }
}
