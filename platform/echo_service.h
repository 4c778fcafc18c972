#pragma once
// The system's ICMP echo service, for trovik-noadmin: one blocking echo request at a time per
// handle, no special rights. Windows: IcmpCreateFile / IcmpSendEcho of iphlpapi. Linux: the same
// contract over an ICMP datagram socket (SOCK_DGRAM, IPPROTO_ICMP), one socket per handle, open to
// the groups in net.ipv4.ping_group_range.
#include <cstdint>

typedef void* EchoHandle; // nullptr = none

// Status codes of the service, as GetLastError reports them on Windows.
enum {
    EchoStatusSuccess = 0,
    EchoStatusBufferTooSmall = 11001, // IP_BUF_TOO_SMALL
    EchoStatusTimedOut = 11010, // IP_REQ_TIMED_OUT
    EchoStatusGeneralFailure = 11050, // IP_GENERAL_FAILURE
};

// Bytes of the reply head in front of the echoed data (ICMP_ECHO_REPLY: 28 in 32-bit builds,
// 40 in 64-bit ones). A reply buffer needs EchoReplyHeadSize + EchoReplySlack + request size.
extern const uint32_t EchoReplyHeadSize;
enum { EchoReplySlack = 8 }; // room the Windows service wants for an ICMP error

// Opens a handle, or returns nullptr (see EchoServiceLastError).
EchoHandle EchoServiceOpen();

// Sends one echo request with the data to destination (IPv4, network byte order) and waits up
// to timeoutMs for its reply. Returns the number of replies in the reply buffer (1), or 0 with
// the reason in EchoServiceLastError (EchoStatusTimedOut when nothing came back in time).
// Only the reply to this very request counts: late replies to earlier ones are passed over.
uint32_t EchoServiceSend(EchoHandle handle, uint32_t destination, const void* request, uint16_t requestSize,
    void* reply, uint32_t replySize, uint32_t timeoutMs);

// The calling thread's last failure code of EchoServiceOpen or EchoServiceSend.
uint32_t EchoServiceLastError();

// The echoed data of the first reply in a reply buffer filled by EchoServiceSend, and its size.
const unsigned char* EchoReplyData(const void* reply, uint32_t* dataSize);

// After EchoServiceOpen failed: formats into text (size bytes) what keeps the service closed and
// how to open it, each line ending with a line break, where the system has something to say
// (Linux: ping_group_range, or the reason the socket was refused). Windows: the empty text.
void ExplainEchoServiceFailure(char* text, int size);
