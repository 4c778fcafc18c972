#include "probes/resolver.h"

#include <cstring>

#include "core/error_text.h"
#include "platform/net.h"
#include "platform/process.h"

static bool ParseNumeric(void* address, uint32_t* length, const char* host, int family)
{
    if (family != AF_INET6) {
        sockaddr_in* in = (sockaddr_in*)address;
        if (inet_pton(AF_INET, host, &in->sin_addr) == 1) {
            in->sin_family = AF_INET;
            *length = sizeof(sockaddr_in);
            return true;
        }
    }
    if (family != AF_INET) {
        sockaddr_in6* in6 = (sockaddr_in6*)address;
        if (inet_pton(AF_INET6, host, &in6->sin6_addr) == 1) {
            in6->sin6_family = AF_INET6;
            *length = sizeof(sockaddr_in6);
            return true;
        }
    }
    return false;
}

bool IsIpv6Literal(const char* host)
{
    // The zone of fe80::1%eth0 is not part of the address.
    char text[64];
    size_t n = strcspn(host, "%");
    if (n >= sizeof text)
        return false;
    memcpy(text, host, n);
    text[n] = 0;
    in6_addr address;
    return inet_pton(AF_INET6, text, &address) == 1;
}

// The first result of the family asked for; with 0 the first IPv4 one, else the first of all.
static const addrinfo* Choose(const addrinfo* results, int family)
{
    if (family == 0)
        for (const addrinfo* a = results; a != nullptr; a = a->ai_next)
            if (a->ai_family == AF_INET)
                return a;
    return results;
}

int ResolveHost(void* address, uint32_t* length, const char* host, int family)
{
    memset(address, 0, *length);
    if (ParseNumeric(address, length, host, family))
        return 1;

    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = family; // 0 is AF_UNSPEC
    // An address of the other family (::1 under -4) is refused without asking a name server,
    // and a literal with a zone turned into one with its scope id: numeric texts are no names.
    in_addr ipv4;
    if (IsIpv6Literal(host) || inet_pton(AF_INET, host, &ipv4) == 1)
        hints.ai_flags = AI_NUMERICHOST;
    addrinfo* results = nullptr;
    int code = getaddrinfo(host, nullptr, &hints, &results);
    if (code != 0)
        FatalError(-1, "Error: cannot resolve hostname %s: %s\n", host, NetResolveErrorText(code));
    const addrinfo* chosen = Choose(results, family);
    uint32_t needed = (uint32_t)chosen->ai_addrlen;
    if (needed > *length) {
        SetErrorText("Error addr is to short. required length: %d, available length: %d", (int)needed, (int)*length);
        ShowErrorTextBox();
        freeaddrinfo(results);
        EndProcess(-1);
    }
    memcpy(address, chosen->ai_addr, needed);
    *length = needed;
    freeaddrinfo(results);
    return 1;
}
