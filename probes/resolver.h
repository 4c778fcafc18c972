#pragma once
#include <cstdint>

// Host text to socket address. address has room for length bytes (28 from every caller), all
// cleared first; on return length is the address's own. family 0 means AF_INET. Returns 1;
// a text that cannot be resolved ends the process with the fatal box and status -1.
int ResolveHost(void* address, uint32_t* length, const char* host, int family);

// True when host is a numeric IPv6 address.
bool IsIpv6Literal(const char* host);
