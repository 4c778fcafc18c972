#pragma once
// The ICMP echo request trovik sends and the test a received datagram must pass.
#include <atomic>
#include <cstdint>

#include "platform/net.h"

enum {
    IcmpHeaderSize = 8,
    Ipv4HeaderSize = 20, // without options, as we send it; a reply may carry up to 40 bytes more
    Ipv4ProtocolAt = 9, // the IPv4 header's protocol byte
    IpProtocolIcmp = 1, // IPPROTO_ICMP
    IcmpEchoRequest = 8,
    IcmpEchoReply = 0,
    Icmp6EchoRequest = 128,
    Icmp6EchoReply = 129,
};

// The process id, stored by every CreateIcmpProber. Host i's requests carry its low 16 bits plus
// i as identifier, so that each host's replies are told apart on the wire, as the kernel's ping
// sockets tell them apart by socket.
extern std::atomic<uint32_t> IcmpIdentifier;
uint16_t EchoIdentifier(int hostIndex);
// The identifier field of the host's requests (and of the replies to them) read as the network
// reads a 16-bit field: the message's byte 4 first.
uint16_t EchoIdentifierField(int hostIndex);

// RFC 1071 checksum of length bytes. The words are summed in the processor's order, so the
// result stored in that order is the field as it goes on the wire.
uint16_t InternetChecksum(const unsigned char* bytes, int length);

// Builds the echo request of the host's next probe: payload by FillEchoPayload (which stamps the
// send time), then the header, checksum last. The ICMP sequence number is the probe number (the
// payload's cycle) plus one, low 16 bits: 1 for a host's first request.
// buffer has room for 8 + payloadCapacity bytes. Returns the message length, 20 + ExtraPingSize.
// family AF_INET6 makes an ICMPv6 echo request: type 128 and the checksum left 0, for the
// system fills it in (it covers the IPv6 addresses, which only the system knows for certain).
int BuildEchoRequest(unsigned char* buffer, uint32_t payloadCapacity, int hostIndex, int family = AF_INET);

// True for an IPv4 datagram (header included) of n bytes that carries an ICMP echo reply with a
// valid checksum. The header's length is read from the datagram (options allowed); *icmpOffset is
// then where the ICMP message starts. n < 0 (a failed receive) is false.
bool IsEchoReply(const unsigned char* datagram, int n, int family, int* icmpOffset);
// The same for what a raw ICMPv6 socket delivers: the ICMPv6 message alone (n bytes), whose
// checksum the system has checked. True for an echo reply with its whole header.
bool IsEchoReplyIpv6(const unsigned char* message, int n);

// The probe number of an echo request of ours found in a datagram as the kernel loops it back with
// its send stamp (whatever link and IP headers come first); false when there is none.
bool SentRequestProbe(const unsigned char* datagram, int n, uint32_t* probe);

// True when an echo reply message (ICMP header first, length bytes) can answer a request that
// BuildEchoRequest made for the host: the host's identifier, and the sequence number that goes
// with the probe number in the payload. The store still checks the pattern and the probe.
bool AnswersHostRequest(const unsigned char* message, int length, int hostIndex);
