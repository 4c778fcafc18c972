// The echo service over one non-blocking ICMP datagram socket per handle: requests matched to
// their replies by the ICMP sequence number, each with its own deadline; replies laid out as the
// Windows service lays them out (head, then the echoed data).
#include "platform/echo_service.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <netinet/icmp6.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/posix/kernel_stamps.h"

// ICMP_ECHO_REPLY with its ip_option_information, in the build's own pointer size.
struct EchoOptions {
    uint8_t ttl;
    uint8_t tos;
    uint8_t flags;
    uint8_t optionsSize;
    unsigned char* optionsData;
};
struct EchoReplyHead {
    uint32_t address; // replier, network byte order
    uint32_t status; // EchoStatusSuccess
    uint32_t roundTripTime; // ms
    uint16_t dataSize;
    uint16_t reserved;
    unsigned char* data; // the echoed data, right after the head
    EchoOptions options;
};

const uint32_t EchoReplyHeadSize = sizeof(EchoReplyHead);
const uint32_t EchoReplySlack = 8;
const uint32_t EchoReplyHeadSizeIpv6 = sizeof(EchoReplyHead); // the same head for both here

enum {
    ScratchSize = sizeof(icmphdr) + 65536, // any datagram; larger ones arrive truncated
    SequenceMask = (int)EchoInFlightMaximum - 1,
};
static_assert(((int)EchoInFlightMaximum & SequenceMask) == 0, "a power of two");

struct EchoSocket {
    int fd;
    bool ipv6; // an ICMPv6 socket: its requests go to destination6
    // The kernel puts its own identifier on the requests (the socket's port) and delivers only
    // replies that carry it; learned after the first send, checked on every reply.
    uint16_t identifier; // network byte order
    bool identified;
    uint16_t sequence; // of the last request started
    int inFlight;
    EchoRequest* bySequence[EchoInFlightMaximum]; // index: sequence mod EchoInFlightMaximum
    double earliestMs; // no deadline in flight is before this
    EchoRequest* done[EchoInFlightMaximum]; // completed, not yet handed back: a ring
    int doneFirst, doneCount;
    unsigned char* scratch; // ScratchSize bytes: one datagram as received
};

static thread_local uint32_t LastError;
static thread_local int LastOpenErrno;

static double MonotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

EchoHandle EchoServiceOpen(bool ipv6)
{
    int family = ipv6 ? AF_INET6 : AF_INET;
    int protocol = ipv6 ? (int)IPPROTO_ICMPV6 : (int)IPPROTO_ICMP;
    int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (fd < 0) {
        LastOpenErrno = errno;
        LastError = EchoStatusGeneralFailure;
        return nullptr;
    }
    int on = 1;
    // For the head's ttl; optional.
    if (ipv6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
    else
        setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    // Optional too: without them the clock read right around the calls times the requests.
    StampSends(fd);
    StampReceives(fd);
    EchoSocket* s = new EchoSocket{};
    s->fd = fd;
    s->ipv6 = ipv6;
    s->earliestMs = INFINITY;
    s->scratch = new unsigned char[ScratchSize];
    return s;
}

int EchoServiceClose(EchoHandle handle)
{
    EchoSocket* s = (EchoSocket*)handle;
    if (s == nullptr || s->inFlight != 0 || s->doneCount != 0)
        return 0;
    close(s->fd);
    delete[] s->scratch;
    delete s;
    return 1;
}

uint32_t EchoServiceLastError()
{
    return LastError;
}

const unsigned char* EchoReplyData(const void* reply, uint32_t* dataSize)
{
    const EchoReplyHead* head = (const EchoReplyHead*)reply;
    *dataSize = head->dataSize;
    return head->data;
}

const unsigned char* EchoRequestReplyData(const EchoRequest* request, uint32_t* dataSize)
{
    return EchoReplyData(request->reply, dataSize);
}

static void Finish(EchoSocket* s, EchoRequest* r, uint32_t replies, uint32_t status)
{
    r->replies = replies;
    r->status = status;
    s->bySequence[r->sequence & SequenceMask] = nullptr;
    s->inFlight--;
    s->done[(s->doneFirst + s->doneCount) % EchoInFlightMaximum] = r;
    s->doneCount++;
}

static int FailAtOnce(EchoRequest* r, uint32_t status)
{
    r->replies = 0;
    r->status = status;
    return 0;
}

static socklen_t Destination(const EchoSocket* s, const EchoRequest* r, SocketAddress* to)
{
    memset(to, 0, sizeof *to);
    if (s->ipv6) {
        to->v6.sin6_family = AF_INET6;
        memcpy(&to->v6.sin6_addr, r->destination6, 16);
        to->v6.sin6_scope_id = r->scopeId6;
        return sizeof to->v6;
    }
    to->v4.sin_family = AF_INET;
    to->v4.sin_addr.s_addr = r->destination;
    return sizeof to->v4;
}

static bool SendRequest(EchoSocket* s, const EchoRequest* r)
{
    // ICMPv6's echo header has the same layout, with its own type.
    icmphdr header{};
    header.type = s->ipv6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
    header.un.echo.sequence = htons(r->sequence);
    // The kernel fills in the identifier and the checksum.
    iovec parts[2] = {{&header, sizeof header}, {(void*)r->data, r->dataSize}};
    SocketAddress to;
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = Destination(s, r, &to);
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    return sendmsg(s->fd, &message, MSG_NOSIGNAL) == (ssize_t)(sizeof header + r->dataSize);
}

// Puts the kernel's send stamp of each request in flight in place of the clock reading before
// its send. The request comes back from the error queue behind whatever headers: it is found by
// its ICMP header, an echo request with our identifier, and its sequence number.
static void TakeSendStamps(EchoSocket* s)
{
    unsigned char looped[128];
    for (int k = 0; k < 2 * EchoInFlightMaximum; k++) { // bounded: each read takes one off
        iovec part = {looped, sizeof looped};
        alignas(cmsghdr) unsigned char control[StampControlSize];
        msghdr message;
        SetUpStampedRead(&message, &part, control);
        int n = (int)recvmsg(s->fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0)
            return;
        double left = ReceivedStamp(&message);
        if (!(left > 0) || left > NowSeconds() || !s->identified)
            continue;
        for (int at = 0; at + (int)sizeof(icmphdr) <= n; at++) {
            icmphdr h;
            memcpy(&h, looped + at, sizeof h);
            if (h.type != (s->ipv6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO) || h.code != 0 || h.un.echo.id != s->identifier)
                continue;
            uint16_t sequence = ntohs(h.un.echo.sequence);
            EchoRequest* r = s->bySequence[sequence & SequenceMask];
            if (r != nullptr && r->sequence == sequence && left >= r->sentAt)
                r->sentAt = left;
            break;
        }
    }
}

int EchoServiceStart(EchoHandle handle, EchoRequest* r)
{
    EchoSocket* s = (EchoSocket*)handle;
    r->handle = handle;
    if (s == nullptr)
        return FailAtOnce(r, EchoStatusGeneralFailure);
    if (r->replySize < EchoReplyHeadSize + EchoReplySlack + r->dataSize)
        return FailAtOnce(r, EchoStatusBufferTooSmall);
    if (s->inFlight + s->doneCount >= EchoInFlightMaximum)
        return FailAtOnce(r, EchoStatusNoResources);
    // Fewer than EchoInFlightMaximum are taken, so a free number comes within that many.
    uint16_t sequence = (uint16_t)(s->sequence + 1);
    while (s->bySequence[sequence & SequenceMask] != nullptr)
        sequence++;
    s->sequence = r->sequence = sequence;
    double now = MonotonicMs();
    r->sentAt = NowSeconds();
    r->arrivedAt = 0;
    if (!SendRequest(s, r))
        return FailAtOnce(r, EchoStatusGeneralFailure);
    if (!s->identified) {
        SocketAddress local{};
        socklen_t length = sizeof local;
        if (getsockname(s->fd, &local.any, &length) == 0) {
            // The port sits at the same place in both families' addresses.
            s->identifier = s->ipv6 ? local.v6.sin6_port : local.v4.sin_port;
            s->identified = true;
        }
    }
    r->deadlineMs = now + r->timeoutMs;
    if (r->deadlineMs < s->earliestMs)
        s->earliestMs = r->deadlineMs;
    s->bySequence[sequence & SequenceMask] = r;
    s->inFlight++;
    TakeSendStamps(s);
    return 1;
}

// Writes the head in front of the echoed data, which is copied from the datagram.
static void FillReply(EchoRequest* r, const unsigned char* data, double now, int ttl)
{
    unsigned char* out = (unsigned char*)r->reply;
    EchoReplyHead head{};
    head.address = r->destination;
    head.status = EchoStatusSuccess;
    double rtt = now - (r->deadlineMs - r->timeoutMs);
    head.roundTripTime = rtt > 0 ? (uint32_t)rtt : 0;
    head.dataSize = r->dataSize;
    head.data = out + EchoReplyHeadSize;
    head.options.ttl = (uint8_t)ttl;
    memcpy(out, &head, sizeof head);
    memcpy(out + EchoReplyHeadSize, data, r->dataSize);
}

static bool FromDestination(const EchoSocket* s, const EchoRequest* r, const SocketAddress* from)
{
    if (s->ipv6)
        return from->any.sa_family == AF_INET6 && memcmp(&from->v6.sin6_addr, r->destination6, 16) == 0;
    return from->any.sa_family == AF_INET && from->v4.sin_addr.s_addr == r->destination;
}

// Reads one datagram. When it is the reply to a request in flight (from its destination, an
// echo reply with our identifier and its sequence number, the same data), completes that
// request; anything else is passed over.
static void ReceiveOne(EchoSocket* s)
{
    iovec part = {s->scratch, ScratchSize};
    SocketAddress from{};
    alignas(cmsghdr) unsigned char control[StampControlSize]; // the TTL and the receive stamp
    msghdr message;
    SetUpStampedRead(&message, &part, control);
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    ssize_t n = recvmsg(s->fd, &message, MSG_DONTWAIT | MSG_TRUNC);
    double now = MonotonicMs();
    double arrived = NowSeconds();
    icmphdr header;
    if (n < (ssize_t)sizeof header || (message.msg_flags & MSG_TRUNC) != 0)
        return;
    memcpy(&header, s->scratch, sizeof header);
    if (header.type != (s->ipv6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY)
        || (s->identified && header.un.echo.id != s->identifier))
        return;
    uint16_t sequence = ntohs(header.un.echo.sequence);
    EchoRequest* r = s->bySequence[sequence & SequenceMask];
    if (r == nullptr || r->sequence != sequence || n != (ssize_t)(sizeof header + r->dataSize))
        return;
    const unsigned char* data = s->scratch + sizeof header;
    if (!FromDestination(s, r, &from) || memcmp(data, r->data, r->dataSize) != 0)
        return;
    int ttl = 0;
    int ttlLevel = s->ipv6 ? IPPROTO_IPV6 : IPPROTO_IP, ttlType = s->ipv6 ? IPV6_HOPLIMIT : IP_TTL;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == ttlLevel && c->cmsg_type == ttlType && c->cmsg_len >= CMSG_LEN(sizeof(int)))
            memcpy(&ttl, CMSG_DATA(c), sizeof(int));
    double stamp = ReceivedStamp(&message);
    r->arrivedAt = stamp > r->sentAt && stamp <= arrived ? stamp : arrived;
    // Judged by when the reply arrived, not by when this thread got to it: a starved thread
    // neither loses a reply that came in time nor takes one that came after the timeout.
    if ((r->arrivedAt - r->sentAt) * 1000.0 > (double)r->timeoutMs) {
        Finish(s, r, 0, EchoStatusTimedOut);
        return;
    }
    FillReply(r, data, now, ttl);
    Finish(s, r, 1, EchoStatusSuccess);
}

// Times out every request whose deadline has come, oldest first among equals.
static void ExpireDue(EchoSocket* s, double now)
{
    if (now < s->earliestMs)
        return;
    double earliest = INFINITY;
    for (int i = 0; i < EchoInFlightMaximum; i++) {
        EchoRequest* r = s->bySequence[(s->sequence + 1 + i) & SequenceMask];
        if (r == nullptr)
            continue;
        if (r->deadlineMs <= now)
            Finish(s, r, 0, EchoStatusTimedOut);
        else if (r->deadlineMs < earliest)
            earliest = r->deadlineMs;
    }
    s->earliestMs = earliest;
}

static EchoRequest* TakeDone(EchoSocket* s)
{
    EchoRequest* r = s->done[s->doneFirst];
    s->doneFirst = (s->doneFirst + 1) % EchoInFlightMaximum;
    s->doneCount--;
    return r;
}

EchoRequest* EchoServiceNext(EchoHandle handle, uint32_t waitMs)
{
    EchoSocket* s = (EchoSocket*)handle;
    double end = MonotonicMs() + waitMs;
    for (;;) {
        if (s->doneCount > 0)
            return TakeDone(s);
        // A reply that is already here counts before a deadline that has just passed.
        double now = MonotonicMs();
        double until = s->earliestMs < end ? s->earliestMs : end;
        int timeout = until > now ? (int)std::ceil(until - now) : 0;
        pollfd p = {s->fd, POLLIN, 0};
        // Every reply already queued, not only the first: after a stall longer than the
        // timeout, replies that came in time would otherwise be expired unread below.
        if (poll(&p, 1, timeout) > 0)
            for (int i = 0; i < 2 * EchoInFlightMaximum; i++) {
                if (p.revents & POLLERR) // a send stamp queued late (a device that stamps on its own time)
                    TakeSendStamps(s);
                ReceiveOne(s);
                p.revents = 0;
                if (poll(&p, 1, 0) <= 0)
                    break;
            }
        now = MonotonicMs();
        ExpireDue(s, now);
        if (s->doneCount == 0 && now >= end)
            return nullptr;
    }
}

uint32_t EchoServiceSend(EchoHandle handle, uint32_t destination, const void* request, uint16_t requestSize,
    void* reply, uint32_t replySize, uint32_t timeoutMs)
{
    EchoRequest r{destination, request, requestSize, reply, replySize, timeoutMs, 0, 0, nullptr, 0, 0, {}, 0, 0, 0};
    if (EchoServiceStart(handle, &r))
        while (EchoServiceNext(handle, timeoutMs) != &r) {
        }
    LastError = r.status;
    return r.replies;
}

void ExplainEchoServiceFailure(char* text, int size)
{
    int e = LastOpenErrno;
    if (e != EACCES && e != EPERM) {
        snprintf(text, (size_t)size, "ICMP datagram socket refused: %s (%d)\n", strerror(e), e);
        return;
    }
    char range[64] = "?";
    FILE* f = fopen("/proc/sys/net/ipv4/ping_group_range", "r");
    if (f != nullptr) {
        if (fgets(range, sizeof range, f) == nullptr)
            range[0] = 0;
        fclose(f);
        for (char* c = range; *c != 0; c++)
            if (*c == '\t' || *c == '\n')
                *c = *c == '\t' ? ' ' : 0;
    }
    snprintf(text, (size_t)size,
        "ICMP datagram sockets are closed to group %u: net.ipv4.ping_group_range is \"%s\".\n"
        "Open the range (as root) with: sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n",
        (unsigned)getegid(), range);
}
