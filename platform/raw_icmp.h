#pragma once
// Raw IPv4 ICMP sockets, for trovik's prober. They need administrator rights: on Linux root or
// CAP_NET_RAW. A datagram read from one starts with its IPv4 header on both systems.
#include "platform/net.h"

// Opens a raw IPv4 ICMP socket (overlapped on Windows), in blocking mode. Returns false when
// the system refuses it; *socket is then left unchanged.
bool RawIcmpOpen(SocketHandle* socket);
// Sets IP_TTL of the datagrams sent on the socket. Returns 0 on success.
int RawIcmpSetTtl(SocketHandle socket, int ttl);
// Asks the system to deliver to this socket only echo replies from target, where it can
// (Linux: ICMP_FILTER plus a socket filter on the source address; elsewhere nothing). A filter
// is a saving, never a promise: the caller still checks every datagram. Returns 0 when the
// filter is in place.
int RawIcmpOnlyRepliesFrom(SocketHandle socket, const sockaddr* target, SocketLength length);
// Asks the system to deliver nothing to a socket that only sends, where it can (Linux:
// ICMP_FILTER blocking every type), so that no copy of every ICMP datagram is queued on it
// unread. Returns 0 when in place.
int RawIcmpReceiveNothing(SocketHandle socket);
// Formats into text (size bytes) how a user gets the right to open raw sockets on this system,
// each line ending with a line break.
void RawIcmpRightHint(char* text, int size);
// This process's id, for the echo identifier.
int CurrentProcessId();
