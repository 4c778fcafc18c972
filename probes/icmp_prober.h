#pragma once
// The entry points of the ICMP prober. trovik links the raw-socket prober, trovik-noadmin the
// echo-service one; the entry calls both the same way.
#include <cstdint>

// A target's prober; its layout is its own file's (raw_icmp_prober.cpp, echo_icmp_prober.cpp).
struct IcmpProber;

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
// The host index the prober's probes are stored under; set before its threads start.
void SetIcmpProberHost(IcmpProber* prober, int hostIndex);
// The family of the address the prober's target resolved to: AF_INET or AF_INET6.
int IcmpProberFamily(const IcmpProber* prober);
void PingThread(void* prober);
void ListenThread(void* prober);
