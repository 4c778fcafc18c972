#pragma once
// What the echo-service prober (trovik-noadmin) has beyond the entry points of icmp_prober.h.
#include <cstdint>

// A request's timeout for a period, in whole milliseconds, computed in double so that the default
// period (0.02 as a float, a little less) gives 1979. Out-of-range products saturate; a negative
// period gives 0.
uint32_t EchoTimeoutMs(float period);
