#include "platform/posix/kernel_stamps.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>

#include "platform/clock.h"

enum { StampMaxAgeSeconds = 4 }; // a datagram older than the reply timeout counts for nothing
constexpr double StepTolerance = 50e-6; // s; the clocks' difference moves only when the wall clock is set

// Wall clock less NowSeconds' clock, as first read (and again after each step): one for every
// thread, so that a request stamped in one and its reply in another are turned alike.
static std::atomic<double> Difference;

// Adds to the socket's stamping flags: one setsockopt replaces them all.
static int AddStampFlags(int socket, int flags)
{
    int current = 0;
    socklen_t length = sizeof current;
    if (getsockopt(socket, SOL_SOCKET, SO_TIMESTAMPING, &current, &length) != 0)
        current = 0;
    flags |= current;
    return setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags);
}

int StampReceives(int socket)
{
    if (AddStampFlags(socket, SOF_TIMESTAMPING_RX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE) == 0)
        return 0;
    int on = 1;
    return setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

int StampSends(int socket)
{
    // Stamped as the request is handed to the device's queue, just before a capture on the device
    // sees it; the driver's own stamp (TX_SOFTWARE) comes a scheduling later on some devices
    // (measured: 14 us after the capture's on a veth).
    return AddStampFlags(socket, SOF_TIMESTAMPING_TX_SCHED | SOF_TIMESTAMPING_SOFTWARE);
}

double WallStampToClock(double stamp, double wallNow, double clockNow, double maxAge, double* difference)
{
    // The difference kept, not the one just read: every stamp is turned with the same one, so the
    // time between two stamps (a round trip) is the kernel's exactly, whatever noise one reading
    // of the two clocks has.
    double now = wallNow - clockNow;
    if (std::fabs(now - *difference) > StepTolerance) {
        *difference = now;
        return 0;
    }
    double age = wallNow - stamp;
    if (!(age >= 0) || age > maxAge)
        return 0;
    return stamp - *difference;
}

static double Seconds(const timespec& t)
{
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The two clocks read together: the wall clock on both sides of the monotonic reading, again
// when a preemption came between them. False when none of the tries was close enough: a pair read
// across a preemption would pass for a step of the wall clock.
static bool ReadClocks(double* wall, double* clock)
{
    for (int i = 0; i < 16; i++) {
        timespec a, b;
        clock_gettime(CLOCK_REALTIME, &a);
        *clock = NowSeconds();
        clock_gettime(CLOCK_REALTIME, &b);
        *wall = (Seconds(a) + Seconds(b)) / 2;
        if (Seconds(b) - Seconds(a) < 5e-6)
            return true;
    }
    return false;
}

void SetUpStampedRead(msghdr* message, iovec* part, unsigned char* control)
{
    *message = msghdr{};
    message->msg_iov = part;
    message->msg_iovlen = part != nullptr ? 1 : 0;
    message->msg_control = control;
    message->msg_controllen = StampControlSize;
}

double ReceivedStamp(msghdr* message)
{
    const timespec* stamp = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(message); c != nullptr; c = CMSG_NXTHDR(message, c)) {
        if (c->cmsg_level != SOL_SOCKET)
            continue;
        if (c->cmsg_type == SCM_TIMESTAMPING && c->cmsg_len >= CMSG_LEN(sizeof(scm_timestamping)))
            stamp = &((const scm_timestamping*)CMSG_DATA(c))->ts[0]; // [0]: the software stamp
        else if (c->cmsg_type == SCM_TIMESTAMPNS && c->cmsg_len >= CMSG_LEN(sizeof(timespec)))
            stamp = (const timespec*)CMSG_DATA(c);
    }
    if (stamp == nullptr)
        return 0;
    timespec t;
    memcpy(&t, stamp, sizeof t); // control data need not be aligned for timespec
    if (t.tv_sec == 0 && t.tv_nsec == 0)
        return 0;
    double wall, clock;
    if (!ReadClocks(&wall, &clock))
        return 0;
    double difference = Difference.load(std::memory_order_relaxed);
    double at = WallStampToClock(Seconds(t), wall, clock, StampMaxAgeSeconds, &difference);
    Difference.store(difference, std::memory_order_relaxed);
    return at;
}

// Defined by kernels from 6.2 on: the send stamps' keys count from the bytes queued when the
// option is set, not from those acknowledged (which lag by whatever is in flight).
#ifndef SOF_TIMESTAMPING_OPT_ID_TCP
#define SOF_TIMESTAMPING_OPT_ID_TCP (1 << 16)
#endif

int StampStream(int socket)
{
    if (StampReceives(socket) != 0)
        return -1;
    // TSONLY: the stamp alone comes back, not a copy of the segment. Stamped as the segment is
    // handed to the device, as the ICMP sends are (see StampSends): measured on a veth, 2 us
    // before a capture on it sees the request, where the driver's stamp comes 11-15 us after.
    int flags = SOF_TIMESTAMPING_TX_SCHED | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_ID |
        SOF_TIMESTAMPING_OPT_TSONLY;
    if (AddStampFlags(socket, flags | SOF_TIMESTAMPING_OPT_ID_TCP) == 0)
        return 0;
    return AddStampFlags(socket, flags);
}

int TakeStreamSendStamp(int socket, uint32_t* key, double* left)
{
    alignas(cmsghdr) unsigned char control[StampControlSize];
    msghdr message;
    SetUpStampedRead(&message, nullptr, control);
    if (recvmsg(socket, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
        return -1;
    const sock_extended_err* error = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (((c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
                (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR)) &&
            c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err)))
            error = (const sock_extended_err*)CMSG_DATA(c);
    if (error == nullptr)
        return 0;
    sock_extended_err e;
    memcpy(&e, error, sizeof e);
    if (e.ee_origin != SO_EE_ORIGIN_TIMESTAMPING)
        return 0;
    *key = e.ee_data;
    double stamp = ReceivedStamp(&message);
    *left = stamp <= NowSeconds() ? stamp : 0;
    return 1;
}
