#pragma once
// The three entry points of the ICMP prober. trovik builds the raw-socket prober, trovik-noadmin
// (WIN_USE_NO_ADMIN_PING) the echo-service one; the entry calls both the same way.
#include <cstdint>
#include <mutex>

#include "platform/echo_service.h"
#include "platform/net.h"
#include "platform/semaphore.h"

union SocketAddress {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6; // room for 28 bytes, as every resolver caller passes
};

#ifndef WIN_USE_NO_ADMIN_PING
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
#else
enum {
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

// A request's timeout for a period, in whole milliseconds, computed in double so that the default
// period (0.02 as a float, a little less) gives 1979. Out-of-range products saturate; a negative
// period gives 0.
uint32_t EchoTimeoutMs(float period);
#endif

// Bytes the prober can hand to FillEchoPayload, and the largest ExtraPingSize it can send (-s)
// to an IPv4 and to an IPv6 target: at most 12 less than the capacity, less where one datagram
// cannot carry the whole buffer.
extern const uint32_t IcmpPayloadCapacity;
extern const uint32_t IcmpLargestExtraSize;
extern const uint32_t IcmpLargestExtraSizeIpv6;
// The most ICMP targets this prober serves in one process; the entry refuses more.
extern const int MostIcmpTargets;

// Opens ahead what the run's ICMP targets need a right for (the raw prober: both raw sockets of
// each of the targets, IPv4 ones for ipv4Targets and IPv6 ones for ipv6Targets; the echo
// prober: nothing), then gives up the process's rights with DropPrivileges. CreateIcmpProber
// takes the sockets of its family opened here in turn and opens its own only when none are
// left. A refused socket is told by CreateIcmpProber. Returns 0, or -1 when the rights could
// not be given up. Call it while the process has one thread.
int OpenIcmpSocketsAndDropRights(int ipv4Targets, int ipv6Targets);
// Closes what OpenIcmpSocketsAndDropRights opened and no prober took (a name that resolved to
// the other family), once every prober is created.
void CloseUnusedIcmpSockets();

// family as for ResolveHost: 0 (IPv4 first), AF_INET or AF_INET6.
IcmpProber* CreateIcmpProber(const char* hostText, int family = 0);
void PingThread(void* prober);
void ListenThread(void* prober);
