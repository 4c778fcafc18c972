// The probers' fixed schedule: due times on the grid start + k x period, late passes not
// shifting it, long stalls skipped.
#include <cmath>
#include <gtest/gtest.h>

#include "core/command_line.h"
#include "probes/schedule.h"

TEST(Schedule, DueTimesStayOnTheGrid)
{
    const double start = 100.0, period = 0.02;
    struct Step {
        double now; // when the probe just sent went out
        double due; // the next one's due time
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"on time", {{100.0001, 100.02}, {100.0201, 100.04}, {100.0401, 100.06}}},
        {"a send that took most of a period", {{100.019, 100.02}, {100.039, 100.04}}},
        {"late wake-ups do not shift the grid", {{100.005, 100.02}, {100.031, 100.04}, {100.041, 100.06}}},
        {"late by almost a period: still the next point", {{100.039, 100.02}}},
        {"a stall of 3.5 periods: the missed points skipped, the next one ahead",
            {{100.0001, 100.02}, {100.09, 100.10}, {100.1001, 100.12}}},
        {"a stall of an hour", {{3700.005, 3700.02}, {3700.0201, 3700.04}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSchedule s;
        ScheduleStart(&s, start, 0);
        for (const Step& step : c.steps)
            EXPECT_NEAR(ScheduleNext(&s, period, step.now), step.due, 1e-9) << "now " << step.now;
    }
}

TEST(Schedule, NoDriftOverAnHour)
{
    // 180 000 probes of the default period (0.02 as a float), each sent 0.3 ms after it was due:
    // the last is due within a microsecond of start + 180 000 x period.
    const double period = (double)0.02f;
    ProbeSchedule s;
    ScheduleStart(&s, 1000.0, 0);
    double due = 1000.0;
    for (int k = 0; k < 180000; k++)
        due = ScheduleNext(&s, period, due + 0.0003);
    EXPECT_NEAR(due, 1000.0 + 180000 * period, 1e-6);
}

TEST(Schedule, HostsSpreadOverThePeriod)
{
    struct Case {
        int host, hosts;
        double phase; // ms
    } cases[] = {
        {0, 1, 0}, {0, 100, 0}, {1, 100, 0.2}, {99, 100, 19.8}, {1, 2, 10}, {3, 4, 15}, {5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "host " << c.host << " of " << c.hosts);
        EXPECT_NEAR(StaggeredPhase(c.host, c.hosts, 0.02) * 1000, c.phase, 1e-9);
    }
    // The first probe at once, the next a period and the phase later, then a period apart.
    ProbeSchedule s;
    ScheduleStart(&s, 100.0, 0.005);
    EXPECT_NEAR(ScheduleNext(&s, 0.02, 100.0001), 100.025, 1e-9);
    EXPECT_NEAR(ScheduleNext(&s, 0.02, 100.0251), 100.045, 1e-9);
}

TEST(Schedule, PacersTimeCriticalOnlyWhereTheyMostlySleep)
{
    // A real-time pacer at a period of 0 (or one too short for its targets) would hold its
    // processor for good: those stay at normal priority.
    struct Case {
        double period;
        int hosts;
        bool raised;
    } cases[] = {
        {0.02, 1, true}, {0.02, 100, true}, {0.02, MostTargets, true}, {0.001, 1, true}, {1.0, 1, true},
        {0.0, 1, false}, {0.0009, 1, false}, {-1.0, 1, false}, {std::nan(""), 1, false},
        {0.01, MostTargets, false}, {0.001, 11, false}, {0.02, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " s, " << c.hosts << " hosts");
        EXPECT_EQ(PacersTimeCritical(c.period, c.hosts), c.raised);
    }
}
