#include "platform/net.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/win32/system_text.h"

int NetStartup()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) != 0 ? -1 : 0;
}

SocketHandle NetOpenStreamSocket(int family)
{
    return WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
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
    // strerror knows no Winsock codes (10000 and up): take the system's own text for those.
    if (error < WSABASEERR)
        return strerror(error);
    static thread_local char text[512];
    return SystemErrorText((DWORD)error, text, sizeof text) ? text : "Unknown error";
}

static wchar_t ResolveErrorWide[1024]; // overwritten on each failure, which ends the process
static char ResolveErrorNarrow[1025];

const char* NetResolveErrorText(int code)
{
    ResolveErrorWide[0] = 0;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
        (DWORD)code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), ResolveErrorWide,
        sizeof ResolveErrorWide / sizeof ResolveErrorWide[0], nullptr);
    ResolveErrorNarrow[0] = 0;
    wcstombs(ResolveErrorNarrow, ResolveErrorWide, sizeof ResolveErrorNarrow);
    ResolveErrorNarrow[sizeof ResolveErrorNarrow - 1] = 0;
    return ResolveErrorNarrow;
}

void NetShutdownSocket(SocketHandle socket)
{
    shutdown(socket, SD_BOTH);
}

int NetStartConnect(SocketHandle socket, const void* address, int length)
{
    if (connect(socket, (const sockaddr*)address, length) == 0)
        return 0;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 1 : -1;
}

int NetPollConnect(SocketHandle socket, int timeoutMs, int* error)
{
    // Winsock reports a finished connect as writable, a failed one as an exception.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_SET(socket, &writable);
    FD_ZERO(&failed);
    FD_SET(socket, &failed);
    timeval tv;
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    int r = select(0, nullptr, &writable, &failed, &tv);
    if (r <= 0)
        return r < 0 ? -1 : 0;
    int e = 0;
    int size = sizeof e;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, (char*)&e, &size) != 0)
        e = WSAGetLastError();
    if (e == 0 && FD_ISSET(socket, &failed))
        e = WSAECONNREFUSED;
    *error = e;
    return 1;
}

int NetSend(SocketHandle socket, const void* data, int length)
{
    return send(socket, (const char*)data, length, 0);
}

bool NetWouldBlock(int error)
{
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

// No stamps for TCP on Windows (SIO_TIMESTAMPING serves UDP sockets only): the callers' clock
// readings (QueryPerformanceCounter) right around the calls stand.
int NetStampStream(SocketHandle)
{
    return -1;
}

int NetTakeSendStamp(SocketHandle, uint32_t*, double*)
{
    return 0;
}

int NetPeekArrival(SocketHandle socket, double* arrived)
{
    *arrived = 0;
    char byte;
    int n = recv(socket, &byte, 1, MSG_PEEK);
    if (n < 0)
        return -1;
    return n > 0 ? 1 : 0;
}
