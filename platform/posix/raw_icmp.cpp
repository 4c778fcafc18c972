#include "platform/raw_icmp.h"

#include <linux/icmp.h>

bool RawIcmpOpen(SocketHandle* out)
{
    int s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (s < 0)
        return false;
    *out = s;
    return true;
}

int RawIcmpSetTtl(SocketHandle socket, int ttl)
{
    return setsockopt(socket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
}

int RawIcmpOnlyRepliesFrom(SocketHandle socket, const sockaddr* target, SocketLength length)
{
    // Every raw ICMP socket is handed every ICMP datagram of the machine: with N targets the
    // listen threads would wake N times per reply. A connected raw socket only gets datagrams
    // from its peer, and the filter drops every type but echo reply in the kernel.
    if (connect(socket, target, length) != 0)
        return -1;
    icmp_filter filter;
    filter.data = ~(1u << ICMP_ECHOREPLY); // a set bit blocks that type
    return setsockopt(socket, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

int CurrentProcessId()
{
    return (int)getpid();
}
