#include "platform/net.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

int NetStartup()
{
    return 0;
}

void NetCloseSocket(SocketHandle socket)
{
    close(socket);
}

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
