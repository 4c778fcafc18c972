/*
 * Opens TCP listeners, accepts their connections, waits on groups of sockets and moves bytes, all
 * without blocking outside the poll. PollSockets turns wanted flags into poll events and the
 * results back into ready flags; a ready listener goes to AcceptTcp, a ready connection to
 * ReceiveSome or SendSome. Those two keep "try again later" (-1) apart from a broken connection
 * (-2).
 */
#include "platform/listener.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

SocketHandle ListenTcp(const char* address, uint16_t port, char* error, int errorSize)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Only a numeric address is accepted, so no name lookup can stall here; a null address means
    // the wildcard.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    char service[8];
    snprintf(service, sizeof service, "%u", (unsigned)port);
    addrinfo* found = nullptr;
    int r = getaddrinfo(address, service, &hints, &found);
    if (r != 0) {
        snprintf(error, (size_t)errorSize, "%s", gai_strerror(r));
        return NetInvalidSocket;
    }
    int s = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Kept now because close and freeaddrinfo may change errno before the message is written.
    int e = errno;
    if (s >= 0) {
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Leaves IPv4 on the same port free for a listener of its own.
        if (found->ai_family == AF_INET6)
            setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        if (bind(s, found->ai_addr, found->ai_addrlen) != 0 || listen(s, 16) != 0) {
            e = errno;
            close(s);
            s = -1;
        }
    }
    freeaddrinfo(found);
    if (s < 0)
        snprintf(error, (size_t)errorSize, "%s", strerror(e));
    return s;
}

SocketHandle AcceptTcp(SocketHandle listener)
{
    int s = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return s < 0 ? NetInvalidSocket : s;
}

// An interrupted wait counts as a timeout and leaves ready unwritten, so read ready only after a
// positive return.
int PollSockets(const SocketHandle* sockets, const int* wanted, int* ready, int count, int timeoutMs)
{
    pollfd p[64];
    if (count > 64)
        count = 64;
    for (int i = 0; i < count; i++) {
        p[i].fd = sockets[i];
        p[i].events = (short)((wanted[i] & SocketWantRead ? POLLIN : 0) | (wanted[i] & SocketWantWrite ? POLLOUT : 0));
        p[i].revents = 0;
    }
    int r = poll(p, (nfds_t)count, timeoutMs);
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    for (int i = 0; i < count; i++)
        ready[i] = (p[i].revents & POLLIN ? SocketReadable : 0) | (p[i].revents & POLLOUT ? SocketWritable : 0)
            | (p[i].revents & (POLLERR | POLLHUP | POLLNVAL) ? SocketBroken : 0);
    return r;
}

// 0 means the peer has finished sending.
int ReceiveSome(SocketHandle socket, void* buffer, int size)
{
    ssize_t n = recv(socket, buffer, (size_t)size, 0);
    if (n >= 0)
        return (int)n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

int SendSome(SocketHandle socket, const void* data, int length)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    ssize_t n = send(socket, data, (size_t)length, MSG_NOSIGNAL);
    if (n >= 0)
        return (int)n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}
