/*
 * Wraps the POSIX socket calls behind the portable interface and adds the kernel's time stamps for
 * TCP streams. A non-blocking connect goes through NetSetNonBlocking, NetStartConnect and then
 * NetPollConnect until it gives its outcome. Failures are left in errno, so NetLastError must be
 * read before another call changes it.
 */
#include "platform/net.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "platform/clock.h"
#include "platform/posix/kernel_stamps.h"

int NetStartup()
{
    return 0;
}

SocketHandle NetOpenStreamSocket(int family)
{
    return socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

void NetCloseSocket(SocketHandle socket)
{
    close(socket);
}

// Adds to the flags already set; writing O_NONBLOCK alone would clear the others.
int NetSetNonBlocking(SocketHandle socket)
{
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return -1;
    return fcntl(socket, F_SETFL, flags | O_NONBLOCK);
}

int NetPollReadable(SocketHandle socket, int timeoutMs)
{
    pollfd p{};
    p.fd = socket;
    p.events = POLLIN;
    return poll(&p, 1, timeoutMs);
}

int NetLastError()
{
    return errno;
}

const char* NetErrorText(int error)
{
    return strerror(error);
}

const char* NetResolveErrorText(int code)
{
    return gai_strerror(code);
}

void NetShutdownSocket(SocketHandle socket)
{
    shutdown(socket, SHUT_RDWR);
}

// 0 is connected at once, 1 is under way. An interrupted connect carries on in the kernel, so it
// counts as under way too.
int NetStartConnect(SocketHandle socket, const void* address, int length)
{
    if (connect(socket, (const sockaddr*)address, (socklen_t)length) == 0)
        return 0;
    return errno == EINPROGRESS || errno == EINTR ? 1 : -1;
}

// Returns 0 while still undecided and 1 once the attempt has ended, well or badly: *error is then
// 0 or the reason. A refused connect also makes the socket writable, so only SO_ERROR tells the
// two apart.
int NetPollConnect(SocketHandle socket, int timeoutMs, int* error)
{
    pollfd p{};
    p.fd = socket;
    p.events = POLLOUT;
    int r = poll(&p, 1, timeoutMs);
    if (r <= 0)
        return r < 0 && errno != EINTR ? -1 : 0;
    int e = 0;
    socklen_t size = sizeof e;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &e, &size) != 0)
        e = errno;
    *error = e;
    return 1;
}

int NetSend(SocketHandle socket, const void* data, int length)
{
    return (int)send(socket, data, (size_t)length, MSG_NOSIGNAL);
}

bool NetWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int NetStampStream(SocketHandle socket)
{
    return StampStream(socket);
}

int NetTakeSendStamp(SocketHandle socket, uint32_t* key, double* left)
{
    int r;
    while ((r = TakeStreamSendStamp(socket, key, left)) == 0)
        ; // another kind of message: the next one
    return r > 0 ? 1 : 0;
}

// Returns 1 when data waits, 0 at the end of the stream and -1 on an error or when nothing has
// come. The byte is only peeked at, so the next real read still gets it.
int NetPeekArrival(SocketHandle socket, double* arrived)
{
    // For TCP the stamp given is that of the last segment the read reached: one byte reaches only
    // the first.
    unsigned char byte;
    iovec part = {&byte, 1};
    alignas(cmsghdr) unsigned char control[StampControlSize];
    msghdr message;
    SetUpStampedRead(&message, &part, control);
    ssize_t n = recvmsg(socket, &message, MSG_PEEK | MSG_DONTWAIT);
    *arrived = 0;
    if (n <= 0)
        return n == 0 ? 0 : -1;
    // A stamp later than the present cannot be right and becomes 0, the same "unknown"
    // ReceivedStamp uses.
    double stamp = ReceivedStamp(&message);
    *arrived = stamp <= NowSeconds() ? stamp : 0;
    return 1;
}
