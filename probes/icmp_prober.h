#pragma once
// The three entry points of the ICMP prober. trovik builds the raw-socket prober, trovik-noadmin
// (WIN_USE_NO_ADMIN_PING) the echo-service one; the entry calls both the same way.
#include <cstdint>
#include <semaphore>

#include "platform/net.h"

union SocketAddress {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6; // room for 28 bytes, as every resolver caller passes
};

#ifndef WIN_USE_NO_ADMIN_PING
struct IcmpProber {
    SocketHandle socket; // raw send socket
    int32_t hostIndex;
    SocketAddress target;
    uint32_t targetLength;
};
#else
typedef std::counting_semaphore<32767> ProberSemaphore;
struct IcmpProber {
    int32_t hostIndex;
    SocketAddress target;
    uint32_t targetLength;
    ProberSemaphore* storeLock; // a lock that starts closed; ListenThread opens it
    ProberSemaphore* sendTokens; // one count per echo request still to send
};
#endif

// Bytes the prober can hand to FillEchoPayload: the largest ExtraPingSize is 12 less.
extern const uint32_t IcmpPayloadCapacity;

IcmpProber* CreateIcmpProber(const char* hostText);
void PingThread(void* prober);
void ListenThread(void* prober);
