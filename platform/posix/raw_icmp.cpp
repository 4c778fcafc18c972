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

static int AttachFilter(SocketHandle socket, sock_filter* code, int length)
{
    sock_fprog program;
    program.len = (unsigned short)length;
    program.filter = code;
    return setsockopt(socket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

// An IPv6 raw socket's filter sees the packet from the ICMPv6 header on: the source address is
// read relative to the network header instead.
static int OnlyFromIpv6(SocketHandle socket, const sockaddr_in6* target)
{
    uint32_t word[4];
    memcpy(word, &target->sin6_addr, 16);
    const uint32_t source = SKF_NET_OFF + 8; // the IPv6 source address
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, source),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ntohl(word[0]), 0, 7),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, source + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ntohl(word[1]), 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, source + 8),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ntohl(word[2]), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, source + 12),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ntohl(word[3]), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF), // keep all of it
        BPF_STMT(BPF_RET | BPF_K, 0), // drop
    };
    if (SetIcmp6Filter(socket, ICMP6_ECHO_REPLY) != 0)
        return -1;
    return AttachFilter(socket, code, sizeof code / sizeof code[0]);
}

int RawIcmpOnlyRepliesFrom(SocketHandle socket, const sockaddr* target, SocketLength length)
{
    // Every raw ICMP socket is handed every ICMP datagram of the machine: with N targets the
    // listen threads would wake N times per reply. ICMP_FILTER drops every type but echo reply
    // before the datagram is copied to the socket; the socket filter then keeps only those
    // whose source is the target. Not connect(): that would also pin the socket to the
    // local address routed to at this moment, and after a change of network every reply
    // would miss it while the requests still went out.
    if (target->sa_family == AF_INET6 && length >= (SocketLength)sizeof(sockaddr_in6))
        return OnlyFromIpv6(socket, (const sockaddr_in6*)target);
    if (length < (SocketLength)sizeof(sockaddr_in) || target->sa_family != AF_INET)
        return -1;
    uint32_t source = ntohl(((const sockaddr_in*)target)->sin_addr.s_addr);
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 12), // the IPv4 source address
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, source, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF), // keep all of it
        BPF_STMT(BPF_RET | BPF_K, 0), // drop
    };
    if (SetIcmpFilter(socket, ~(1u << ICMP_ECHOREPLY)) != 0)
        return -1;
    return AttachFilter(socket, code, sizeof code / sizeof code[0]);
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
    alignas(cmsghdr) unsigned char control[256];
    msghdr message{};
    message.msg_name = from;
    message.msg_namelen = *fromLength;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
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
    alignas(cmsghdr) unsigned char control[256];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    int n = (int)recvmsg(socket, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0)
        return -1;
    double stamp = ReceivedStamp(&message);
    *left = stamp <= NowSeconds() ? stamp : 0;
    return n;
}
