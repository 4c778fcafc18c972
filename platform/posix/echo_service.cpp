// The echo service over ICMP datagram sockets: blocking requests with a timeout, replies laid out
// as the Windows service lays them out (head, then the echoed data).
#include "platform/echo_service.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

struct EchoSocket {
    int fd;
    uint16_t sequence; // ICMP sequence number of the last request; the kernel owns the identifier
};

static thread_local uint32_t LastError;
static thread_local int LastOpenErrno;

static double MonotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

EchoHandle EchoServiceOpen()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        LastOpenErrno = errno;
        LastError = EchoStatusGeneralFailure;
        return nullptr;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on); // for the head's ttl; optional
    // Never freed: a handle lives as long as the worker that owns it, the process.
    return new EchoSocket{fd, 0};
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

static uint32_t Fail(uint32_t status)
{
    LastError = status;
    return 0;
}

static bool SendRequest(EchoSocket* s, uint32_t destination, const void* request, uint16_t requestSize)
{
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.un.echo.sequence = htons(s->sequence);
    // The kernel fills in the identifier and the checksum.
    iovec parts[2] = {{&header, sizeof header}, {(void*)request, requestSize}};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    return sendmsg(s->fd, &message, MSG_NOSIGNAL) == (ssize_t)(sizeof header + requestSize);
}

// Reads one datagram into the reply buffer so that its data lands right after the head (the ICMP
// header overlaps the head's end until the head is written). Returns true when it is the reply
// to this request: from the destination, an echo reply, our sequence number, the same data.
static bool ReceiveReply(EchoSocket* s, uint32_t destination, const void* request, uint16_t requestSize,
    unsigned char* reply, uint32_t replySize, int* ttl)
{
    unsigned char* at = reply + EchoReplyHeadSize - sizeof(icmphdr);
    iovec part = {at, replySize - EchoReplyHeadSize + sizeof(icmphdr)};
    sockaddr_in from{};
    alignas(cmsghdr) unsigned char control[64];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = recvmsg(s->fd, &message, MSG_DONTWAIT | MSG_TRUNC);
    if (n != (ssize_t)(sizeof(icmphdr) + requestSize) || (message.msg_flags & MSG_TRUNC) != 0)
        return false;
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != destination)
        return false;
    icmphdr header;
    memcpy(&header, at, sizeof header);
    if (header.type != ICMP_ECHOREPLY || ntohs(header.un.echo.sequence) != s->sequence)
        return false;
    if (memcmp(at + sizeof header, request, requestSize) != 0)
        return false;
    *ttl = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int)))
            memcpy(ttl, CMSG_DATA(c), sizeof(int));
    return true;
}

uint32_t EchoServiceSend(EchoHandle handle, uint32_t destination, const void* request, uint16_t requestSize,
    void* reply, uint32_t replySize, uint32_t timeoutMs)
{
    EchoSocket* s = (EchoSocket*)handle;
    if (s == nullptr)
        return Fail(EchoStatusGeneralFailure);
    if (replySize < EchoReplyHeadSize + EchoReplySlack + requestSize)
        return Fail(EchoStatusBufferTooSmall);
    unsigned char* out = (unsigned char*)reply;
    s->sequence++;
    double start = MonotonicMs();
    if (!SendRequest(s, destination, request, requestSize))
        return Fail(EchoStatusGeneralFailure);
    int ttl = 0;
    for (;;) {
        double left = (double)timeoutMs - (MonotonicMs() - start);
        pollfd p = {s->fd, POLLIN, 0};
        int ready = poll(&p, 1, left > 0 ? (int)(left + 0.999) : 0);
        if (ready < 0 && errno != EINTR)
            return Fail(EchoStatusGeneralFailure);
        if (ready > 0 && ReceiveReply(s, destination, request, requestSize, out, replySize, &ttl))
            break;
        if (ready == 0 && left <= 0)
            return Fail(EchoStatusTimedOut);
    }
    EchoReplyHead head{};
    head.address = destination;
    head.status = EchoStatusSuccess;
    double rtt = MonotonicMs() - start;
    head.roundTripTime = rtt > 0 ? (uint32_t)rtt : 0;
    head.dataSize = requestSize;
    head.data = out + EchoReplyHeadSize;
    head.options.ttl = (uint8_t)ttl;
    memcpy(out, &head, sizeof head);
    LastError = EchoStatusSuccess;
    return 1;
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
