// The echo service of iphlpapi: IcmpCreateFile and IcmpSendEcho2. Each request completes by an
// APC, queued to the thread that started it and run while that thread waits alertably in
// EchoServiceNext; the service times requests out itself.
#include "platform/echo_service.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <winternl.h>
#include <iphlpapi.h>
#define PIO_APC_ROUTINE_DEFINED // winternl.h has it: IcmpSendEcho2 takes the routine, not a FARPROC
#include <icmpapi.h>
// clang-format on

const uint32_t EchoReplyHeadSize = sizeof(ICMP_ECHO_REPLY);
// IcmpSendEcho2 keeps the request's IO_STATUS_BLOCK in the reply buffer.
const uint32_t EchoReplySlack = 8 + sizeof(IO_STATUS_BLOCK);

struct EchoPort {
    HANDLE icmp;
    int inFlight;
    EchoRequest* done[EchoInFlightMaximum]; // completed, not yet handed back: a ring
    int doneFirst, doneCount;
};

EchoHandle EchoServiceOpen()
{
    HANDLE h = IcmpCreateFile();
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    EchoPort* port = new EchoPort{};
    port->icmp = h;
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
    EchoPort* port = (EchoPort*)r->handle;
    // Turns the reply's offsets into pointers and gives the outcome as IcmpSendEcho would.
    r->replies = IcmpParseReplies(r->reply, r->replySize);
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

int EchoServiceStart(EchoHandle handle, EchoRequest* r)
{
    EchoPort* port = (EchoPort*)handle;
    r->handle = handle;
    if (port == nullptr)
        return FailAtOnce(r, EchoStatusGeneralFailure);
    if (port->inFlight + port->doneCount >= EchoInFlightMaximum)
        return FailAtOnce(r, EchoStatusNoResources);
    DWORD n = IcmpSendEcho2(port->icmp, nullptr, EchoCompleted, r, (IPAddr)r->destination, (LPVOID)r->data,
        r->dataSize, nullptr, r->reply, r->replySize, r->timeoutMs);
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
    EchoRequest r{destination, request, requestSize, reply, replySize, timeoutMs, 0, 0, nullptr, 0, 0};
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

void ExplainEchoServiceFailure(char* text, int size)
{
    // The Windows service needs no rights; there is nothing to tell.
    if (size > 0)
        text[0] = 0;
}
