#pragma once
// Listening TCP sockets and the connections they accept, for the metrics endpoint. Every
// socket here is non-blocking.
#include <cstdint>

#include "platform/net.h"

enum {
    SocketWantRead = 1,
    SocketWantWrite = 2,
    SocketReadable = 1,
    SocketWritable = 2,
    SocketBroken = 4, // error or hang-up
};

// Listens on a numeric IPv4 or IPv6 address and a port. NetInvalidSocket on failure, with the
// system's reason in error (errorSize bytes).
SocketHandle ListenTcp(const char* address, uint16_t port, char* error, int errorSize);
// A waiting connection, made non-blocking; NetInvalidSocket when none waits.
SocketHandle AcceptTcp(SocketHandle listener);
// Waits up to timeoutMs until one of count sockets is ready as wanted[i] asks (SocketWant*);
// ready[i] gets Socket* bits. Returns how many are ready, 0 on timeout, -1 on failure.
int PollSockets(const SocketHandle* sockets, const int* wanted, int* ready, int count, int timeoutMs);
// Bytes received or sent; 0 = the peer closed (receive only); -1 = not now; -2 = failed.
int ReceiveSome(SocketHandle socket, void* buffer, int size);
int SendSome(SocketHandle socket, const void* data, int length);
