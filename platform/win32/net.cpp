#include "platform/net.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

int NetStartup()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) != 0 ? -1 : 0;
}

void NetCloseSocket(SocketHandle socket)
{
    closesocket(socket);
}

int NetSetNonBlocking(SocketHandle socket)
{
    u_long on = 1;
    return ioctlsocket(socket, FIONBIO, &on);
}

int NetPollReadable(SocketHandle socket, int timeoutMs)
{
    // Wine ignores SO_RCVTIMEO on ICMP sockets; select works on both.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval tv;
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    return select(0, &set, nullptr, nullptr, &tv);
}

int NetLastError()
{
    // Winsock reports through WSAGetLastError; errno stays untouched by socket calls.
    int e = WSAGetLastError();
    return e != 0 ? e : errno;
}

const char* NetErrorText(int error)
{
    return strerror(error);
}

static wchar_t ResolveErrorWide[1024]; // overwritten on each failure, which ends the process
static char ResolveErrorNarrow[1025];

const char* NetResolveErrorText(int code)
{
    ResolveErrorWide[0] = 0;
    FormatMessageW(0x12FF, nullptr, (DWORD)code, 0x400, ResolveErrorWide, 1024, nullptr);
    ResolveErrorNarrow[0] = 0;
    wcstombs(ResolveErrorNarrow, ResolveErrorWide, 1025);
    ResolveErrorNarrow[1024] = 0;
    return ResolveErrorNarrow;
}
