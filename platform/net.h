#pragma once
// The one header through which probes/ reach the socket API.
#include <cstdint>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef SOCKET SocketHandle;
typedef int SocketLength;
const SocketHandle NetInvalidSocket = INVALID_SOCKET;
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int SocketHandle;
typedef socklen_t SocketLength;
const SocketHandle NetInvalidSocket = -1;
#endif

// An IPv4 or an IPv6 socket address: room for SocketAddressLength bytes, as every resolver
// caller passes.
union SocketAddress {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6;
};
enum { SocketAddressLength = 28 };
static_assert(sizeof(sockaddr_in6) == SocketAddressLength && sizeof(SocketAddress) == SocketAddressLength, "an IPv6 address fills it");

// Starts the socket layer (version 2.2 on Windows). Returns 0 on success.
int NetStartup();
// A TCP socket of the family that a started program does not inherit (the restart key's new
// process opens its own). NetInvalidSocket on failure (NetLastError).
SocketHandle NetOpenStreamSocket(int family);
void NetCloseSocket(SocketHandle socket);
// Makes reads and writes on the socket return at once.
int NetSetNonBlocking(SocketHandle socket);
// Waits up to timeoutMs for the socket to become readable. >0 readable, 0 timeout, <0 error.
int NetPollReadable(SocketHandle socket, int timeoutMs);
// The last socket error as errno-style number and the text strerror gives for it.
int NetLastError();
const char* NetErrorText(int error);
// The system's text for a getaddrinfo error code.
const char* NetResolveErrorText(int code);

// For waits that another thread must be able to end (the HTTP prober's worker and watchdog).
// Shuts both directions of the socket without closing it: a wait on it in another thread
// returns, and the handle stays the waiter's until it closes it.
void NetShutdownSocket(SocketHandle socket);
// Connects a non-blocking socket: 0 connected, 1 under way (see NetPollConnect), -1 failed
// (NetLastError).
int NetStartConnect(SocketHandle socket, const void* address, int length);
// Waits up to timeoutMs for a connect under way: 1 finished, with *error 0 when connected or
// else the errno-style failure; 0 not yet; -1 the wait itself failed (NetLastError).
int NetPollConnect(SocketHandle socket, int timeoutMs, int* error);
// Whether a failed receive or send on a non-blocking socket only had nothing to do yet.
bool NetWouldBlock(int error);
// One send that never raises SIGPIPE. Returns the bytes taken, or -1 (NetLastError).
int NetSend(SocketHandle socket, const void* data, int length);

// Time stamps of a connected stream socket as exact as the system gives them. Linux: the network
// stack's own; Windows: none (no receive stamps for TCP), the callers' clock readings right around
// the calls are the best there is. Asks for them; 0 when in place. A stamped socket's waits wake
// for queued send stamps as well: NetTakeSendStamp them whenever a receive finds nothing.
int NetStampStream(SocketHandle socket);
// Takes one send stamp off the socket, without waiting: 1 with *key, the offset of the last byte
// of the send it stamps among the bytes sent since NetStampStream (modulo 2^32), and *left, when
// that byte left, on NowSeconds' clock (0 when the stamp cannot be trusted); 0 when none is queued.
int NetTakeSendStamp(SocketHandle socket, uint32_t* key, double* left);
// Looks at the next unread byte without taking it: 1 when there is one, with *arrived the time the
// segment it came in reached the machine, on NowSeconds' clock (0 when there is no stamp); 0 at the
// end of the stream; -1 when nothing is there yet or the socket failed (a receive tells which).
int NetPeekArrival(SocketHandle socket, double* arrived);
