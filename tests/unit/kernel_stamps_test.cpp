// Kernel stamps (wall clock) turned into readings of the monotonic clock of every figure, and a
// step of the wall clock between a stamp and its reading.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/posix/kernel_stamps.h"

TEST(KernelStamps, WallStampToClock)
{
    // The wall clock reads 1.7e9 + x where the monotonic one reads 500 + x.
    const double wall = 1.7e9, clock = 500, offset = wall - clock;
    struct Case {
        const char* name;
        double stamp; // wall-clock seconds
        double wallNow, clockNow;
        double lastDifference;
        double expected; // 0 = not trusted
    } cases[] = {
        {"20 us old", wall - 20e-6, wall, clock, offset, clock - 20e-6},
        {"taken this instant", wall, wall, clock, offset, clock},
        {"held 250 ms in the socket", wall - 0.25, wall, clock, offset, clock - 0.25},
        {"4 s old: the last that counts", wall - 4.0, wall, clock, offset, clock - 4.0},
        {"older than 4 s", wall - 4.001, wall, clock, offset, 0},
        {"in the future", wall + 1e-3, wall, clock, offset, 0},
        {"the wall clock stepped 1 h forward since the last stamp", wall - 20e-6 + 3600, wall + 3600, clock,
            offset, 0},
        {"the wall clock stepped 2 s back since the last stamp", wall - 20e-6 - 2, wall - 2, clock, offset, 0},
        {"a step of 10 ms is a step too", wall - 20e-6 + 0.01, wall + 0.01, clock, offset, 0},
        {"the first stamp after a step (difference already taken)", wall + 5 - 20e-6, wall + 5, clock,
            offset + 5, clock - 20e-6},
        {"clocks read 10 us apart are no step: the kept difference turns it", wall - 20e-6, wall, clock,
            offset + 10e-6, clock - 30e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double difference = c.lastDifference;
        double got = WallStampToClock(c.stamp, c.wallNow, c.clockNow, 4.0, &difference);
        if (c.expected == 0)
            EXPECT_EQ(got, 0.0);
        else
            EXPECT_NEAR(got, c.expected, 1e-6);
        // Kept, unless the clocks moved apart: then taken anew for the stamps after.
        double now = c.wallNow - c.clockNow;
        EXPECT_NEAR(difference, std::fabs(now - c.lastDifference) > 50e-6 ? now : c.lastDifference, 1e-9);
    }
}

TEST(KernelStamps, RoundTripAcrossAStep)
{
    // Request stamped before a step of +30 s, reply after it: each stamp turned at its own time,
    // the round trip stays the 12 ms it was; the stamp read after the step is refused rather than
    // turned with the wrong difference.
    const double offset = 1.7e9 - 500;
    double difference = offset;
    double sent = WallStampToClock(1.7e9 + 0.100, 1.7e9 + 0.100005, 500.100005, 4, &difference);
    double reply = WallStampToClock(1.7e9 + 30 + 0.112, 1.7e9 + 30 + 0.112004, 500.112004, 4, &difference);
    EXPECT_EQ(reply, 0.0); // the step came between: not trusted, the caller's own reading stands
    double next = WallStampToClock(1.7e9 + 30 + 0.120, 1.7e9 + 30 + 0.120003, 500.120003, 4, &difference);
    EXPECT_NEAR(next - sent, 0.020, 1e-6);
}
