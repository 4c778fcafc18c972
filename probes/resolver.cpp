#include "probes/resolver.h"

#include <cstring>

#include "core/error_text.h"
#include "platform/net.h"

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

static int Lookup(const char* host, int family, addrinfo** results)
{
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = family;
    // An address of the other family (::1 under -4) is refused without asking a name server,
    // and a literal with a zone turned into one with its scope id: numeric texts are no names.
    in_addr ipv4;
    if (IsIpv6Literal(host) || inet_pton(AF_INET, host, &ipv4) == 1)
        hints.ai_flags = AI_NUMERICHOST;
    return getaddrinfo(host, nullptr, &hints, results);
}

int ResolveHost(void* address, uint32_t* length, const char* host, int family)
{
    memset(address, 0, *length);
    if (ParseNumeric(address, length, host, family))
        return 1;
    if (family == 0 && IsIpv6Literal(host))
        family = AF_INET6; // one with a zone

    // IPv4 first, with the very queries IPv4 alone makes (a name server that drops AAAA queries
    // costs nothing); IPv6 when that finds nothing, whatever the reason: a name with IPv6
    // addresses in the hosts file alone is not found as IPv4 where no name server answers. A
    // failure tells the first lookup's reason.
    addrinfo* results = nullptr;
    int code = Lookup(host, family == 0 ? AF_INET : family, &results);
    if (code != 0 && family == 0 && Lookup(host, AF_INET6, &results) == 0)
        code = 0;
    if (code != 0)
        FatalError(-1, "Error: cannot resolve hostname %s: %s\n", host, NetResolveErrorText(code));
    uint32_t needed = (uint32_t)results->ai_addrlen;
    if (needed > *length)
        FatalError(-1, "Error addr is to short. required length: %d, available length: %d", (int)needed, (int)*length);
    memcpy(address, results->ai_addr, needed);
    *length = needed;
    freeaddrinfo(results);
    return 1;
}
