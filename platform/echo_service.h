#pragma once
// The system's ICMP echo service, for trovik-noadmin: many echo requests in flight on one handle,
// no special rights. Windows: IcmpCreateFile / IcmpSendEcho2 of iphlpapi (IPv6: Icmp6CreateFile /
// Icmp6SendEcho2), completed by an APC on the thread that started the request. Linux: the same
// contract over one non-blocking ICMP datagram socket (SOCK_DGRAM, IPPROTO_ICMP or
// IPPROTO_ICMPV6) per handle, open to the groups in net.ipv4.ping_group_range (for both families).
#include <cstdint>

typedef void* EchoHandle; // nullptr = none

// Status codes of the service, as GetLastError reports them on Windows.
enum {
    EchoStatusSuccess = 0,
    EchoStatusBufferTooSmall = 11001, // IP_BUF_TOO_SMALL
    EchoStatusNoResources = 11006, // IP_NO_RESOURCES: EchoInFlightMaximum requests in flight
    EchoStatusTimedOut = 11010, // IP_REQ_TIMED_OUT
    EchoStatusGeneralFailure = 11050, // IP_GENERAL_FAILURE
};

enum { EchoInFlightMaximum = 128 }; // requests in flight on one handle

// Bytes of the reply head in front of the echoed data (ICMP_ECHO_REPLY: 28 in 32-bit builds,
// 40 in 64-bit ones; IPv6: ICMPV6_ECHO_REPLY, 36). A reply buffer needs the family's head size +
// EchoReplySlack + request size.
extern const uint32_t EchoReplyHeadSize;
extern const uint32_t EchoReplyHeadSizeIpv6;
// Room the Windows service wants besides: 8 bytes for an ICMP error and, for a request in
// flight, its IO_STATUS_BLOCK (Linux: the same 8 bytes, the contract being one).
extern const uint32_t EchoReplySlack;

// One echo request: the caller's record. The caller fills the first six fields (for an IPv6
// handle the last two in place of destination) and hands it to EchoServiceStart; from then until EchoServiceNext gives it back, completed, the record and its
// two buffers belong to the service and must stay where they are.
struct EchoRequest {
    uint32_t destination; // IPv4, network byte order
    const void* data;
    uint16_t dataSize;
    void* reply; // replySize bytes
    uint32_t replySize;
    uint32_t timeoutMs;
    // The outcome, as IcmpSendEcho would give it: replies 1 with the reply in the reply buffer,
    // or 0 with status the reason (EchoStatusTimedOut when nothing came back in time).
    uint32_t replies;
    uint32_t status;
    // The service's own.
    EchoHandle handle;
    uint16_t sequence; // Linux: the ICMP sequence number
    double deadlineMs; // Linux: on the service's clock
    unsigned char destination6[16]; // IPv6 handles: the address, network byte order
    uint32_t scopeId6; // and its scope (the interface of a link-local address), 0 = none
    // Part of the outcome: when the request left and when its reply arrived, on NowSeconds'
    // clock, as exactly as the system tells. Linux: the kernel's stamps where the socket gives
    // them, else the clock read right around the send and the receive. Windows: the clock read
    // right before IcmpSendEcho2 and as the completion runs (the reply's own RoundTripTime is
    // whole milliseconds, coarser). 0 = not known.
    double sentAt;
    double arrivedAt;
};

// Opens a handle for IPv4 requests (ipv6 false) or IPv6 ones, or returns nullptr (see
// EchoServiceLastError). A handle with requests in
// flight is used from one thread only, the one that started them: Windows completes a request
// on the thread that started it, while that thread waits in EchoServiceNext.
EchoHandle EchoServiceOpen(bool ipv6 = false);

// Starts the request. Returns 1 when it is in flight, 0 when it failed at once; then its
// replies and status are set and it is the caller's again (no EchoServiceNext gives it back).
int EchoServiceStart(EchoHandle handle, EchoRequest* request);

// Waits up to waitMs for one request of the handle to complete, answered or timed out, and
// returns it; nullptr when none did in that time. Only the reply to a request counts for it:
// late replies to requests already timed out are passed over.
EchoRequest* EchoServiceNext(EchoHandle handle, uint32_t waitMs);

// Closes the handle when nothing is in flight on it and returns 1; otherwise returns 0 and
// leaves it open (the requests' buffers are still being written).
int EchoServiceClose(EchoHandle handle);

// One request from start to end: sends the data to destination and waits up to timeoutMs for
// its reply, on a handle with nothing else in flight. Returns the number of replies in the
// reply buffer (1), or 0 with the reason in EchoServiceLastError.
uint32_t EchoServiceSend(EchoHandle handle, uint32_t destination, const void* request, uint16_t requestSize,
    void* reply, uint32_t replySize, uint32_t timeoutMs);

// The calling thread's last failure code of EchoServiceOpen or EchoServiceSend.
uint32_t EchoServiceLastError();

// The echoed data of the first reply in an IPv4 request's reply buffer, and its size.
const unsigned char* EchoReplyData(const void* reply, uint32_t* dataSize);
// The same for a request completed with a reply, of either family.
const unsigned char* EchoRequestReplyData(const EchoRequest* request, uint32_t* dataSize);

// After EchoServiceOpen failed: formats into text (size bytes) what keeps the service closed and
// how to open it, each line ending with a line break, where the system has something to say
// (Linux: ping_group_range, or the reason the socket was refused). Windows: the empty text.
void ExplainEchoServiceFailure(char* text, int size);
