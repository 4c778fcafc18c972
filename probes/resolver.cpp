#include "probes/resolver.h"

#include <cstring>

#include "core/error_text.h"
#include "platform/net.h"
#include "platform/process.h"

static bool ParseNumeric(void* address, uint32_t* length, const char* host, int family)
{
    if (family == AF_INET) {
        sockaddr_in* in = (sockaddr_in*)address;
        if (inet_pton(AF_INET, host, &in->sin_addr) != 1)
            return false;
        in->sin_family = AF_INET;
        *length = sizeof(sockaddr_in);
        return true;
    }
    if (family == AF_INET6) {
        sockaddr_in6* in6 = (sockaddr_in6*)address;
        if (inet_pton(AF_INET6, host, &in6->sin6_addr) != 1)
            return false;
        in6->sin6_family = AF_INET6;
        *length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

bool IsIpv6Literal(const char* host)
{
    in6_addr address;
    return inet_pton(AF_INET6, host, &address) == 1;
}

int ResolveHost(void* address, uint32_t* length, const char* host, int family)
{
    if (family == 0)
        family = AF_INET;
    memset(address, 0, *length);
    if (ParseNumeric(address, length, host, family))
        return 1;

    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = family;
    addrinfo* results = nullptr;
    int code = getaddrinfo(host, nullptr, &hints, &results);
    if (code != 0)
        FatalError(-1, "Error: cannot resolve hostname %s: %s\n", host, NetResolveErrorText(code));
    uint32_t needed = (uint32_t)results->ai_addrlen;
    if (needed > *length) {
        SetErrorText("Error addr is to short. required length: %d, available length: %d", (int)needed, (int)*length);
        ShowErrorTextBox();
        freeaddrinfo(results);
        EndProcess(-1);
    }
    memcpy(address, results->ai_addr, needed);
    *length = needed;
    freeaddrinfo(results);
    return 1;
}
