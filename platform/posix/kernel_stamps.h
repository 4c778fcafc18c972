#pragma once
// Linux's software time stamps on sockets (SO_TIMESTAMPING): when a datagram reached the machine
// and when a datagram sent left it, taken by the network stack, not when a thread got round to
// it. The stamps are wall-clock (CLOCK_REALTIME) times; every figure of ours is on NowSeconds'
// monotonic clock, so each stamp is turned into a reading of that clock.
#include <sys/socket.h>
#include <cstdint>
#include <time.h>

// Asks for receive stamps (SO_TIMESTAMPING, else SO_TIMESTAMPNS). Returns 0 when in place.
int StampReceives(int socket);
// Asks for a stamp of every datagram the socket sends, queued on its error queue with the
// datagram. Returns 0 when in place.
int StampSends(int socket);
// Asks for the stamps of a connected TCP socket: receive stamps, and a send stamp for the last
// byte of each send call, keyed by that byte's offset among the bytes sent from now on. Returns
// 0 when in place (receive and send stamps both).
int StampStream(int socket);
// Takes one send stamp of a stamped TCP socket off its error queue, without waiting: 1 with *key
// (the offset of the stamped byte, modulo 2^32) and *left (NowSeconds' clock; 0 when it cannot be
// trusted), 0 for a queued message that is no send stamp, -1 when nothing is queued.
int TakeStreamSendStamp(int socket, uint32_t* key, double* left);
// Room for a message's control data: a stamp, a TTL, an error queue's extended error.
enum { StampControlSize = 256 };
// Sets *message up to read into *part (none when null) with control space for a stamp.
void SetUpStampedRead(msghdr* message, iovec* part, unsigned char* control);
// The stamp in a received message's control data, on NowSeconds' clock; 0 when there is none
// or it cannot be trusted (see WallStampToClock).
double ReceivedStamp(msghdr* message);

// A wall-clock stamp turned into a reading of NowSeconds' clock with the difference of the two
// clocks kept in *difference, checked against the two read together now (wallNow, clockNow); 0
// when it cannot be trusted: later than now, older than maxAge, or read after a step of the wall
// clock (the difference has moved; it is taken anew), for which side of the step the stamp was
// taken on is not known.
double WallStampToClock(double stamp, double wallNow, double clockNow, double maxAge, double* difference);
