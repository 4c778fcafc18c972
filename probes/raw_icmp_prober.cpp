// ICMP echo over raw sockets: a ping thread sends, a listen thread receives.
#include "probes/icmp_prober.h"

// 65536-byte message buffer less the 8-byte ICMP header.
const uint32_t IcmpPayloadCapacity = 65528;
