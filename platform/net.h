#pragma once
// The one header through which probes/ reach the socket API.
#include <cstdint>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef SOCKET SocketHandle;
typedef int SocketLength;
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
#endif

// Starts the socket layer (version 2.2 on Windows). Returns 0 on success.
int NetStartup();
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
