// ICMP echo through the system's echo service: a pacer, a lock opener and 100 workers per target.
#include "probes/icmp_prober.h"

// Each worker's request buffer.
const uint32_t IcmpPayloadCapacity = 16384;
