#include "platform/raw_icmp.h"

#include <cstdio>
#include <cstring>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>

#include "platform/clock.h"
#include "platform/posix/kernel_stamps.h"

bool RawIcmpOpen(SocketHandle* out, int family)
{
    // Close-on-exec: the restart key's new program opens its own, and a raw socket must not
    // outlive the right it was opened with in whatever this process starts.
    int s = socket(family, SOCK_RAW | SOCK_CLOEXEC, family == AF_INET6 ? (int)IPPROTO_ICMPV6 : (int)IPPROTO_ICMP);
    if (s < 0)
        return false;
    *out = s;
    return true;
}

int RawIcmpSetTtl(SocketHandle socket, int ttl, int family)
{
    if (family == AF_INET6)
        return setsockopt(socket, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl);
    return setsockopt(socket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
}

static int SetIcmpFilter(SocketHandle socket, uint32_t blockedTypes)
{
    icmp_filter filter;
    filter.data = blockedTypes; // a set bit blocks that type
    return setsockopt(socket, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

// passType < 0 blocks every type.
static int SetIcmp6Filter(SocketHandle socket, int passType)
{
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    if (passType >= 0)
        ICMP6_FILTER_SETPASS(passType, &filter);
    return setsockopt(socket, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
}

// A socket filter that keeps a datagram only when every comparison made holds. Built in order:
// each Equal compares what was loaded last; Finish appends the verdicts and attaches it.
struct FilterCode {
    sock_filter code[24];
    int length;
    int compares[8]; // indices of the comparisons, whose "no" goes to the drop at the end
    int compareCount;
};

static void Emit(FilterCode* f, sock_filter instruction)
{
    f->code[f->length++] = instruction;
}

static void Equal(FilterCode* f, uint32_t value)
{
    f->compares[f->compareCount++] = f->length;
    Emit(f, BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 0));
}

static int Finish(SocketHandle socket, FilterCode* f)
{
    Emit(f, BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF)); // keep all of it
    int drop = f->length;
    Emit(f, BPF_STMT(BPF_RET | BPF_K, 0));
    for (int i = 0; i < f->compareCount; i++)
        f->code[f->compares[i]].jf = (unsigned char)(drop - f->compares[i] - 1);
    sock_fprog program;
    program.len = (unsigned short)f->length;
    program.filter = f->code;
    return setsockopt(socket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

// An IPv6 raw socket's filter sees the packet from the ICMPv6 header on: the source address is
// read relative to the network header instead.
static int OnlyFromIpv6(SocketHandle socket, const sockaddr_in6* target, int identifier)
{
    uint32_t word[4];
    memcpy(word, &target->sin6_addr, 16);
    FilterCode f{};
    for (int i = 0; i < 4; i++) {
        Emit(&f, BPF_STMT(BPF_LD | BPF_W | BPF_ABS, (uint32_t)SKF_NET_OFF + 8 + 4 * i)); // the source address
        Equal(&f, ntohl(word[i]));
    }
    if (identifier >= 0) {
        Emit(&f, BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 4));
        Equal(&f, (uint32_t)identifier);
    }
    if (SetIcmp6Filter(socket, ICMP6_ECHO_REPLY) != 0)
        return -1;
    return Finish(socket, &f);
}

int RawIcmpOnlyRepliesFrom(SocketHandle socket, const sockaddr* target, SocketLength length, int identifier)
{
    // Every raw ICMP socket is handed every ICMP datagram of the machine: with N targets the
    // listen threads would wake N times per reply. ICMP_FILTER drops every type but echo reply
    // before the datagram is copied to the socket; the socket filter then keeps only those
    // whose source is the target and, once it is known, whose identifier is the host's (the
    // targets of one run may share an address). Not connect(): that would also pin the socket
    // to the local address routed to at this moment, and after a change of network every reply
    // would miss it while the requests still went out.
    if (target->sa_family == AF_INET6 && length >= (SocketLength)sizeof(sockaddr_in6))
        return OnlyFromIpv6(socket, (const sockaddr_in6*)target, identifier);
    if (length < (SocketLength)sizeof(sockaddr_in) || target->sa_family != AF_INET)
        return -1;
    FilterCode f{};
    Emit(&f, BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 12)); // the IPv4 source address
    Equal(&f, ntohl(((const sockaddr_in*)target)->sin_addr.s_addr));
    if (identifier >= 0) {
        // The IPv4 header comes first, options and all: the ICMP header follows its length.
        Emit(&f, BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0));
        Emit(&f, BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4));
        Equal(&f, (uint32_t)identifier);
    }
    if (SetIcmpFilter(socket, ~(1u << ICMP_ECHOREPLY)) != 0)
        return -1;
    return Finish(socket, &f);
}

int RawIcmpReceiveNothing(SocketHandle socket, int family)
{
    return family == AF_INET6 ? SetIcmp6Filter(socket, -1) : SetIcmpFilter(socket, ~0u);
}

void RawIcmpRightHint(char* text, int size)
{
    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        n = snprintf(exe, sizeof exe, "trovik");
    exe[n] = 0;
    snprintf(text, (size_t)size,
        "Give the program the right to open raw sockets (as root): setcap cap_net_raw+ep %s\n"
        "or run trovik-noadmin instead, which needs no special rights.\n",
        exe);
}

int CurrentProcessId()
{
    return (int)getpid();
}

int RawIcmpStampReceives(SocketHandle socket)
{
    return StampReceives(socket);
}

int RawIcmpStampSends(SocketHandle socket)
{
    return StampSends(socket);
}

int RawIcmpReceive(SocketHandle socket, void* buffer, int size, sockaddr* from, SocketLength* fromLength,
    double* arrived)
{
    iovec part = {buffer, (size_t)size};
    alignas(cmsghdr) unsigned char control[StampControlSize];
    msghdr message;
    SetUpStampedRead(&message, &part, control);
    message.msg_name = from;
    message.msg_namelen = *fromLength;
    int n = (int)recvmsg(socket, &message, 0);
    double now = NowSeconds();
    *fromLength = message.msg_namelen;
    double stamp = n >= 0 ? ReceivedStamp(&message) : 0;
    // Never later than now, and never a time from before a clock step (ReceivedStamp gave 0).
    *arrived = stamp > 0 && stamp <= now ? stamp : now;
    return n;
}

int RawIcmpTakeSendStamp(SocketHandle socket, void* buffer, int size, double* left)
{
    iovec part = {buffer, (size_t)size};
    alignas(cmsghdr) unsigned char control[StampControlSize];
    msghdr message;
    SetUpStampedRead(&message, &part, control);
    int n = (int)recvmsg(socket, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0)
        return -1;
    double stamp = ReceivedStamp(&message);
    *left = stamp <= NowSeconds() ? stamp : 0;
    return n;
}
