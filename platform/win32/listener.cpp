/*
 * Opens a non-blocking TCP listener and serves its connections without blocking on any one of
 * them. PollSockets waits until sockets are ready, AcceptTcp then takes a connection, and
 * ReceiveSome and SendSome move what they can. Both return -1 for "try again later" and -2 for a
 * real failure.
 */
#include "platform/listener.h"

#include <cstdio>

SocketHandle ListenTcp(const char* address, uint16_t port, char* error, int errorSize)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The numeric flags rule out a name lookup, so the call does not wait on DNS; with AI_PASSIVE
    // a null address means every interface.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    char service[8];
    snprintf(service, sizeof service, "%u", (unsigned)port);
    addrinfo* found = nullptr;
    int r = getaddrinfo(address, service, &hints, &found);
    if (r != 0) {
        snprintf(error, (size_t)errorSize, "%s", NetErrorText(r));
        return NetInvalidSocket;
    }
    SOCKET s = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
    int e = WSAGetLastError();
    if (s != INVALID_SOCKET) {
        // Exclusive: on Windows a plain reuse would let another program take the port over.
        BOOL on = TRUE;
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char*)&on, sizeof on);
        // Keeps an IPv6 listener off IPv4, whatever the system's default is.
        if (found->ai_family == AF_INET6)
            setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, (const char*)&on, sizeof on);
        u_long nonBlocking = 1;
        if (bind(s, found->ai_addr, (int)found->ai_addrlen) != 0 || listen(s, 16) != 0
            || ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
            // Read before closesocket, which may change the last error.
            e = WSAGetLastError();
            closesocket(s);
            s = INVALID_SOCKET;
        }
    }
    freeaddrinfo(found);
    if (s == INVALID_SOCKET)
        snprintf(error, (size_t)errorSize, "%s", NetErrorText(e));
    return s;
}

SocketHandle AcceptTcp(SocketHandle listener)
{
    SOCKET s = accept(listener, nullptr, nullptr);
    // Also the result when no connection is waiting, since the listener is non-blocking.
    if (s == INVALID_SOCKET)
        return NetInvalidSocket;
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    return s;
}

int PollSockets(const SocketHandle* sockets, const int* wanted, int* ready, int count, int timeoutMs)
{
    // select, as elsewhere here: it behaves the same under Wine.
    fd_set reads, writes, errors;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_ZERO(&errors);
    // A Winsock set holds at most FD_SETSIZE sockets.
    if (count > FD_SETSIZE)
        count = FD_SETSIZE;
    for (int i = 0; i < count; i++) {
        if (wanted[i] & SocketWantRead)
            FD_SET(sockets[i], &reads);
        if (wanted[i] & SocketWantWrite)
            FD_SET(sockets[i], &writes);
        // Watched even when nothing is wanted; Winsock's select also fails if all its sets are
        // empty.
        FD_SET(sockets[i], &errors);
    }
    timeval tv;
    tv.tv_sec = timeoutMs / 1000;
    // 2500 ms becomes 2 s and 500000 us.
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    int r = select(0, &reads, &writes, &errors, &tv);
    if (r < 0)
        return -1;
    for (int i = 0; i < count; i++)
        ready[i] = (FD_ISSET(sockets[i], &reads) ? SocketReadable : 0)
            | (FD_ISSET(sockets[i], &writes) ? SocketWritable : 0) | (FD_ISSET(sockets[i], &errors) ? SocketBroken : 0);
    return r;
}

// 0 means the peer has closed its side.
int ReceiveSome(SocketHandle socket, void* buffer, int size)
{
    int n = recv(socket, (char*)buffer, size, 0);
    if (n >= 0)
        return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? -1 : -2;
}

int SendSome(SocketHandle socket, const void* data, int length)
{
    int n = send(socket, (const char*)data, length, 0);
    if (n >= 0)
        return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? -1 : -2;
}
