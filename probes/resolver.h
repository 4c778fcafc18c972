#pragma once
#include <cstdint>

// Host text to socket address. address has room for length bytes (28 from every caller), all
// cleared first; on return length is the address's own. family AF_INET or AF_INET6 takes only
// that family (-4, -6); 0 takes IPv4 where the text has it and IPv6 otherwise. A numeric text
// (an IPv6 one with its zone, fe80::1%eth0) never goes to the name service. Returns 1; a text
// that cannot be resolved ends the process with the fatal box and status -1.
int ResolveHost(void* address, uint32_t* length, const char* host, int family);

// True when host is a numeric IPv6 address, with or without a zone.
bool IsIpv6Literal(const char* host);
