#include "platform/raw_icmp.h"

#include <cstdio>
#include <process.h>

#include "platform/clock.h"

bool RawIcmpOpen(SocketHandle* out, int family)
{
    SOCKET s = WSASocketA(family, SOCK_RAW, family == AF_INET6 ? (int)IPPROTO_ICMPV6 : (int)IPPROTO_ICMP, nullptr, 0,
        WSA_FLAG_OVERLAPPED);
    if (s == INVALID_SOCKET)
        return false;
    *out = s;
    return true;
}

int RawIcmpSetTtl(SocketHandle socket, int ttl, int family)
{
    if (family == AF_INET6)
        return setsockopt(socket, IPPROTO_IPV6, IPV6_UNICAST_HOPS, (const char*)&ttl, sizeof ttl) == 0 ? 0 : -1;
    return setsockopt(socket, IPPROTO_IP, IP_TTL, (const char*)&ttl, sizeof ttl) == 0 ? 0 : -1;
}

int RawIcmpOnlyRepliesFrom(SocketHandle socket, const sockaddr* target, SocketLength length, int identifier)
{
    // Winsock has no filter for raw sockets, neither by type nor by a program: every raw ICMP
    // socket gets every ICMP datagram, and the listen thread's own checks do it all.
    (void)socket;
    (void)target;
    (void)length;
    (void)identifier;
    return -1;
}

int RawIcmpReceiveNothing(SocketHandle socket, int family)
{
    // Nothing to ask for: the unread queue of a Winsock socket is bounded by its buffer.
    (void)socket;
    (void)family;
    return -1;
}

void RawIcmpRightHint(char* text, int size)
{
    snprintf(text, (size_t)size,
        "Run trovik.exe as administrator, or use trovik-noadmin.exe instead, which needs no administrator rights.\n");
}

int CurrentProcessId()
{
    return _getpid();
}

int RawIcmpStampReceives(SocketHandle socket)
{
    (void)socket;
    return -1;
}

int RawIcmpStampSends(SocketHandle socket)
{
    (void)socket;
    return -1;
}

int RawIcmpReceive(SocketHandle socket, void* buffer, int size, sockaddr* from, SocketLength* fromLength,
    double* arrived)
{
    int n = recvfrom(socket, (char*)buffer, size, 0, from, fromLength);
    *arrived = NowSeconds(); // right as the call returns: the nearest Winsock lets us come
    return n;
}

int RawIcmpTakeSendStamp(SocketHandle socket, void* buffer, int size, double* left)
{
    (void)socket;
    (void)buffer;
    (void)size;
    *left = 0;
    return -1;
}
