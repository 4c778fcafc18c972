// The echo prober's timeout for a period. In a program of its own, not in unit_tests:
// unit_tests links the raw-socket prober, and the two probers share their entry points.
#include <gtest/gtest.h>

#include <cmath>

#include "probes/echo_icmp_prober.h"

TEST(EchoTiming, TimeoutFromThePeriod)
{
    struct Case {
        float period;
        uint32_t timeoutMs;
    } cases[] = {
        {0.02f, 1979}, // 0.0199999995...: 1979.99996 ms, not 1980
        {0.1f, 9900},
        {1.0f, 99000},
        {0.0005f, 49}, // 49.5 ms truncated
        {0.0f, 0},
        {-1.0f, 0}, // the pacer ends the process first; nothing negative reaches the service
        {1e10f, 2147483647}, // saturated, not undefined
        {NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period);
        EXPECT_EQ(c.timeoutMs, EchoTimeoutMs(c.period));
    }
}
