#pragma once
// The ICMP echo request trovik sends and the test a received datagram must pass.
#include <atomic>
#include <cstdint>

enum {
    IcmpHeaderSize = 8,
    Ipv4HeaderSize = 20, // taken as fixed: a header with options is not allowed for
    IcmpEchoRequest = 8,
    IcmpEchoReply = 0,
};

// The process id, stored by every CreateIcmpProber; its low 16 bits identify our requests.
extern std::atomic<uint32_t> IcmpIdentifier;

// RFC 1071 checksum of length bytes. The words are summed in the processor's order, so the
// result stored in that order is the field as it goes on the wire.
uint16_t InternetChecksum(const unsigned char* bytes, int length);

// Builds the echo request of request count n (1 for a host's first) for the host: payload
// by FillEchoPayload (which stamps the send time), then the header, checksum last.
// buffer has room for 8 + payloadCapacity bytes. Returns the message length, 20 + ExtraPingSize.
int BuildEchoRequest(unsigned char* buffer, uint32_t payloadCapacity, int hostIndex, uint32_t n);

// True for an IPv4 datagram (header included) of n bytes that carries an ICMP echo reply.
// n < 0 (a failed receive) is false. The payload then starts at byte 28.
bool IsEchoReply(const unsigned char* datagram, int n, int family);

// The ping thread's pause for a period > 0 in seconds: truncated to whole microseconds, then
// to whole milliseconds (0.02 as a float is a little less than 0.02: 19 ms).
unsigned int EchoPauseMilliseconds(float period);
