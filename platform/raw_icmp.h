#pragma once
// Raw ICMP sockets, for trovik's prober: IPv4 ICMP and ICMPv6. They need administrator rights:
// on Linux root or CAP_NET_RAW. A datagram read from an IPv4 one starts with its IPv4 header on
// both systems; one read from an IPv6 one starts with the ICMPv6 message, and the system
// computes (and on receipt checks) the ICMPv6 checksum, which covers the addresses.
#include "platform/net.h"

// Opens a raw ICMP socket of family AF_INET or AF_INET6 (overlapped on Windows), in blocking
// mode. Returns false when the system refuses it; *socket is then left unchanged.
bool RawIcmpOpen(SocketHandle* socket, int family = AF_INET);
// Sets the time to live (IPv6: the unicast hop limit) of the datagrams sent on the socket.
// Returns 0 on success.
int RawIcmpSetTtl(SocketHandle socket, int ttl, int family = AF_INET);
// Asks the system to deliver to this socket only echo replies from target, and with identifier
// >= 0 only those whose identifier field (the message's bytes 4 and 5, read in network order)
// is identifier, where it can (Linux: ICMP_FILTER or ICMP6_FILTER plus a socket filter on the
// source address and the identifier; Winsock has no filter for raw sockets: nothing there).
// Called again, it replaces the filter. The socket's family is the target's. A filter is a
// saving, never a promise: the caller still checks every datagram. Returns 0 when the filter is
// in place.
int RawIcmpOnlyRepliesFrom(SocketHandle socket, const sockaddr* target, SocketLength length, int identifier = -1);
// Asks the system to deliver nothing to a socket that only sends, where it can (Linux:
// ICMP_FILTER or ICMP6_FILTER blocking every type), so that no copy of every ICMP datagram is
// queued on it unread. Returns 0 when in place.
int RawIcmpReceiveNothing(SocketHandle socket, int family = AF_INET);
// Formats into text (size bytes) how a user gets the right to open raw sockets on this system,
// each line ending with a line break.
void RawIcmpRightHint(char* text, int size);
// This process's id, for the echo identifier.
int CurrentProcessId();

// Time stamps as exact as the system gives them. Linux: the network stack's own (receive stamps,
// and send stamps read back from the socket's error queue), per socket where it offers them;
// Windows: none, the callers' clock readings right around the calls are the best there is.
// Asks for them on a socket; 0 when in place.
int RawIcmpStampReceives(SocketHandle socket);
int RawIcmpStampSends(SocketHandle socket);
// recvfrom, with *arrived the time the datagram reached the machine on NowSeconds' clock: the
// kernel's stamp where there is one, else the clock read as the receive returns.
int RawIcmpReceive(SocketHandle socket, void* buffer, int size, sockaddr* from, SocketLength* fromLength,
    double* arrived);
// Takes one send stamp off the socket, without waiting: the datagram as it left (up to size
// bytes, headers included, so search it) and *left, when it did, on NowSeconds' clock (0 when
// the stamp cannot be trusted). Returns the bytes, or -1 when no stamp is queued.
int RawIcmpTakeSendStamp(SocketHandle socket, void* buffer, int size, double* left);
