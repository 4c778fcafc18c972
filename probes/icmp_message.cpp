#include "probes/icmp_message.h"

#include <cstring>

#include "core/store.h"
#include "platform/net.h"

std::atomic<uint32_t> IcmpIdentifier;

uint16_t InternetChecksum(const unsigned char* bytes, int length)
{
    uint32_t sum = 0;
    int i = 0;
    for (; i + 1 < length; i += 2) {
        uint16_t word;
        memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (i < length) {
        unsigned char last[2] = {bytes[i], 0};
        uint16_t word;
        memcpy(&word, last, 2);
        sum += word;
    }
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint16_t)~sum;
}

uint16_t EchoIdentifier(int hostIndex)
{
    return (uint16_t)(IcmpIdentifier.load(std::memory_order_relaxed) + (uint32_t)hostIndex);
}

uint16_t EchoIdentifierField(int hostIndex)
{
    uint16_t id = EchoIdentifier(hostIndex);
    return (uint16_t)((id & 0xFF) << 8 | id >> 8); // BuildEchoRequest puts the low byte first
}

static uint32_t PayloadCycle(const unsigned char* payload)
{
    return (uint32_t)payload[0] << 24 | (uint32_t)payload[1] << 16 | (uint32_t)payload[2] << 8 | payload[3];
}

int BuildEchoRequest(unsigned char* buffer, uint32_t payloadCapacity, int hostIndex, int family)
{
    int p = FillEchoPayload(buffer + IcmpHeaderSize, payloadCapacity, &HostStatsArray[hostIndex]);
    uint16_t id = EchoIdentifier(hostIndex);
    uint32_t n = PayloadCycle(buffer + IcmpHeaderSize) + 1;
    bool ipv6 = family == AF_INET6;
    buffer[0] = ipv6 ? Icmp6EchoRequest : IcmpEchoRequest;
    buffer[1] = 0; // code
    buffer[2] = 0; // checksum, for now
    buffer[3] = 0;
    // Identifier and sequence go least significant byte first, as they sit in memory on the
    // processors we run on; AnswersHostRequest reads them back the same way.
    buffer[4] = (unsigned char)id;
    buffer[5] = (unsigned char)(id >> 8);
    buffer[6] = (unsigned char)n;
    buffer[7] = (unsigned char)(n >> 8);
    int length = IcmpHeaderSize + p;
    if (ipv6)
        return length;
    uint16_t sum = InternetChecksum(buffer, length);
    memcpy(buffer + 2, &sum, 2);
    return length;
}

bool IsEchoReply(const unsigned char* datagram, int n, int family, int* icmpOffset)
{
    if (family != AF_INET || n < Ipv4HeaderSize + IcmpHeaderSize)
        return false;
    int headerLength = (datagram[0] & 15) * 4; // options (record route, NOPs) make it longer
    if (headerLength < Ipv4HeaderSize || n < headerLength + IcmpHeaderSize)
        return false;
    if (datagram[Ipv4ProtocolAt] != IpProtocolIcmp || datagram[headerLength] != IcmpEchoReply)
        return false;
    // A message with a valid checksum sums to zero, the field included.
    if (InternetChecksum(datagram + headerLength, n - headerLength) != 0)
        return false;
    *icmpOffset = headerLength;
    return true;
}

bool IsEchoReplyIpv6(const unsigned char* message, int n)
{
    return n >= IcmpHeaderSize && message[0] == Icmp6EchoReply;
}

bool AnswersHostRequest(const unsigned char* message, int length, int hostIndex)
{
    if (length < IcmpHeaderSize + 4)
        return false;
    uint16_t id = EchoIdentifier(hostIndex);
    uint32_t n = PayloadCycle(message + IcmpHeaderSize) + 1;
    return message[4] == (unsigned char)id && message[5] == (unsigned char)(id >> 8) && message[6] == (unsigned char)n
        && message[7] == (unsigned char)(n >> 8);
}

bool SentRequestProbe(const unsigned char* datagram, int n, uint32_t* probe)
{
    // The pattern follows the ICMP header and the probe number; the link header (none, or
    // Ethernet's 14 bytes) and the IP header's options decide where.
    for (int at = IcmpHeaderSize + 4; at + 8 <= n; at++)
        if ((datagram[at - 12] == IcmpEchoRequest || datagram[at - 12] == Icmp6EchoRequest)
            && memcmp(datagram + at, SessionPattern, 8) == 0)
            return EchoPayloadProbe(datagram + at - 4, n - (at - 4), probe);
    return false;
}
