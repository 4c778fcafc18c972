// The echo service of iphlpapi: IcmpCreateFile and IcmpSendEcho.
#include "platform/echo_service.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

const uint32_t EchoReplyHeadSize = sizeof(ICMP_ECHO_REPLY);

EchoHandle EchoServiceOpen()
{
    HANDLE h = IcmpCreateFile();
    return h == INVALID_HANDLE_VALUE ? nullptr : (EchoHandle)h;
}

uint32_t EchoServiceSend(EchoHandle handle, uint32_t destination, const void* request, uint16_t requestSize,
    void* reply, uint32_t replySize, uint32_t timeoutMs)
{
    return IcmpSendEcho((HANDLE)handle, (IPAddr)destination, (LPVOID)request, requestSize, nullptr, reply,
        replySize, timeoutMs);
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
