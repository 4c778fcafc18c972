// The echo service of iphlpapi: IcmpCreateFile and IcmpSendEcho2. Each request completes by an
// APC, queued to the thread that started it and run while that thread waits alertably in
// EchoServiceNext; the service times requests out itself.
#include "platform/echo_service.h"

#include <cstring>

#include "platform/clock.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winternl.h>
#include <iphlpapi.h>
#define PIO_APC_ROUTINE_DEFINED // winternl.h has it: IcmpSendEcho2 takes the routine, not a FARPROC
#include <icmpapi.h>
// clang-format on

// ICMPV6_ECHO_REPLY of the system's ipexport.h, which mingw-w64's headers lack: the replier's
// address packed, then the status and the round trip.
#pragma pack(push, 1)
struct Icmp6ReplyAddress {
    USHORT port;
    ULONG flowInfo;
    USHORT address[8];
    ULONG scopeId;
};
#pragma pack(pop)
struct Icmp6EchoReply {
    Icmp6ReplyAddress address;
    ULONG status;
    unsigned int roundTripTime;
};
static_assert(sizeof(Icmp6EchoReply) == 36, "the system's layout");

const uint32_t EchoReplyHeadSize = sizeof(ICMP_ECHO_REPLY);
// IcmpSendEcho2 keeps the request's IO_STATUS_BLOCK in the reply buffer.
const uint32_t EchoReplySlack = 8 + sizeof(IO_STATUS_BLOCK);
// The IPv6 service puts no pointer in its head: the data follows at this offset.
const uint32_t EchoReplyHeadSizeIpv6 = sizeof(Icmp6EchoReply);

struct EchoPort {
    HANDLE icmp;
    bool ipv6; // Icmp6CreateFile's handle
    int inFlight;
    EchoRequest* done[EchoInFlightMaximum]; // completed, not yet handed back: a ring
    int doneFirst, doneCount;
};

EchoHandle EchoServiceOpen(bool ipv6)
{
    HANDLE h = ipv6 ? Icmp6CreateFile() : IcmpCreateFile();
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    EchoPort* port = new EchoPort{};
    port->icmp = h;
    port->ipv6 = ipv6;
    return port;
}

int EchoServiceClose(EchoHandle handle)
{
    EchoPort* port = (EchoPort*)handle;
    if (port == nullptr || port->inFlight != 0 || port->doneCount != 0)
        return 0;
    IcmpCloseHandle(port->icmp);
    delete port;
    return 1;
}

static void NTAPI EchoCompleted(void* context, IO_STATUS_BLOCK*, ULONG)
{
    EchoRequest* r = (EchoRequest*)context;
    r->arrivedAt = NowSeconds();
    EchoPort* port = (EchoPort*)r->handle;
    // Turns the reply's offsets into pointers and gives the outcome as IcmpSendEcho would.
    r->replies = port->ipv6 ? Icmp6ParseReplies(r->reply, r->replySize) : IcmpParseReplies(r->reply, r->replySize);
    r->status = r->replies != 0 ? (uint32_t)EchoStatusSuccess : GetLastError();
    if (r->replies == 0 && r->status == EchoStatusSuccess)
        r->status = EchoStatusGeneralFailure;
    port->inFlight--;
    port->done[(port->doneFirst + port->doneCount) % EchoInFlightMaximum] = r;
    port->doneCount++;
}

static int FailAtOnce(EchoRequest* r, uint32_t status)
{
    r->replies = 0;
    r->status = status;
    return 0;
}

static DWORD SendIpv6(EchoPort* port, EchoRequest* r)
{
    // From any local address; the service picks the one routed to the destination.
    sockaddr_in6 from{};
    from.sin6_family = AF_INET6;
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    memcpy(&to.sin6_addr, r->destination6, 16);
    to.sin6_scope_id = r->scopeId6;
    return Icmp6SendEcho2(port->icmp, nullptr, EchoCompleted, r, &from, &to, (LPVOID)r->data, r->dataSize, nullptr,
        r->reply, r->replySize, r->timeoutMs);
}

int EchoServiceStart(EchoHandle handle, EchoRequest* r)
{
    EchoPort* port = (EchoPort*)handle;
    r->handle = handle;
    if (port == nullptr)
        return FailAtOnce(r, EchoStatusGeneralFailure);
    if (port->inFlight + port->doneCount >= EchoInFlightMaximum)
        return FailAtOnce(r, EchoStatusNoResources);
    r->sentAt = NowSeconds();
    r->arrivedAt = 0;
    DWORD n = port->ipv6 ? SendIpv6(port, r)
                         : IcmpSendEcho2(port->icmp, nullptr, EchoCompleted, r, (IPAddr)r->destination,
                               (LPVOID)r->data, r->dataSize, nullptr, r->reply, r->replySize, r->timeoutMs);
    // Pending, or done at once: either way the APC follows. Any other failure queues none.
    DWORD err = n == 0 ? GetLastError() : ERROR_IO_PENDING;
    if (err != ERROR_IO_PENDING)
        return FailAtOnce(r, err);
    port->inFlight++;
    return 1;
}

static EchoRequest* TakeDone(EchoPort* port)
{
    EchoRequest* r = port->done[port->doneFirst];
    port->doneFirst = (port->doneFirst + 1) % EchoInFlightMaximum;
    port->doneCount--;
    return r;
}

EchoRequest* EchoServiceNext(EchoHandle handle, uint32_t waitMs)
{
    EchoPort* port = (EchoPort*)handle;
    if (port->doneCount == 0)
        SleepEx(waitMs, TRUE); // ends early once APCs have run
    return port->doneCount > 0 ? TakeDone(port) : nullptr;
}

uint32_t EchoServiceSend(EchoHandle handle, uint32_t destination, const void* request, uint16_t requestSize,
    void* reply, uint32_t replySize, uint32_t timeoutMs)
{
    EchoRequest r{destination, request, requestSize, reply, replySize, timeoutMs, 0, 0, nullptr, 0, 0, {}, 0, 0, 0};
    if (EchoServiceStart(handle, &r))
        while (EchoServiceNext(handle, INFINITE) != &r) {
        }
    SetLastError(r.status);
    return r.replies;
}

uint32_t EchoServiceLastError()
{
    return GetLastError();
}

const unsigned char* EchoReplyData(const void* reply, uint32_t* dataSize)
{
    const ICMP_ECHO_REPLY* head = (const ICMP_ECHO_REPLY*)reply;
    *dataSize = head->DataSize;
    return (const unsigned char*)head->Data;
}

const unsigned char* EchoRequestReplyData(const EchoRequest* request, uint32_t* dataSize)
{
    if (!((const EchoPort*)request->handle)->ipv6)
        return EchoReplyData(request->reply, dataSize);
    // ICMPV6_ECHO_REPLY tells no data size: the echo of the request is as long as the request.
    *dataSize = request->dataSize;
    return (const unsigned char*)request->reply + EchoReplyHeadSizeIpv6;
}

void ExplainEchoServiceFailure(char* text, int size)
{
    // The Windows service needs no rights; there is nothing to tell.
    if (size > 0)
        text[0] = 0;
}
