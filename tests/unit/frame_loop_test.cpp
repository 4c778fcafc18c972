// Frame pacing and the key commands that stay inside the process.
#include <gtest/gtest.h>

#include <cmath>

#include "core/command_line.h"
#include "app/frame_loop.h"
#include "core/store.h"

TEST(FrameLoop, PeriodBounds)
{
    struct Case {
        float ping;
        double frame;
    } cases[] = {
        {0.02f, 0.03}, {0.05f, (double)0.05f}, {1.0f, 0.2}, {0.0f, 0.03}, {-1.0f, 0.03},
        {NAN, 0.03}, {INFINITY, 0.2}, {0.2f, 0.2}, {0.1f, (double)0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.ping);
        EXPECT_EQ(FramePeriodFor(c.ping), c.frame);
    }
}

// Sleeps are whole milliseconds, rounded down, and the schedule moves one period per frame.
TEST(FrameLoop, PaceInWholeMilliseconds)
{
    struct Case {
        double sinceSchedule; // s from the schedule time to the end of the frame
        unsigned sleep;
    } cases[] = {
        {0.0100005, 19}, // 19999.5 us left: truncated, not rounded
        {0.0009999, 29},
        {0.0, 30},
        {0.0295, 0},
        {0.03, 0},
        {0.5, 0},
        {-0.0100001, 40}, // a frame ahead of its schedule waits the longer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sinceSchedule << " s into the frame");
        double schedule = 500.0;
        EXPECT_EQ(PaceFrame(&schedule, 0.03, 500.0 + c.sinceSchedule), c.sleep);
        EXPECT_DOUBLE_EQ(schedule, 500.03);
    }
}

// Ten seconds in the dialog before the first frame: frames run back to back until the schedule
// has caught up (333 periods of 0.03 s), then one frame per period.
TEST(FrameLoop, ScheduleCatchesUpAndNeverResets)
{
    double start = 100.0, schedule = start, now = start + 10.0;
    int backToBack = 0;
    while (PaceFrame(&schedule, 0.03, now) == 0) {
        backToBack++;
        ASSERT_LT(backToBack, 1000);
    }
    EXPECT_EQ(backToBack, 333);
    // From here every frame sleeps: the clock advances by what the loop slept plus 1 ms of work.
    now += 0.020;
    for (int frame = 0; frame < 100; frame++) {
        now += 0.001;
        unsigned ms = PaceFrame(&schedule, 0.03, now);
        EXPECT_GT(ms, 0u) << "frame " << frame;
        now += ms / 1000.0;
    }
    EXPECT_NEAR(schedule, start + 0.03 * (334 + 100), 1e-6);
}

TEST(FrameLoop, ViewKeysNeverLeaveBothOff)
{
    struct Case {
        int graph, histogram, key, isDown;
        int wantGraph, wantHistogram;
    } cases[] = {
        {1, 0, 'f', 1, 0, 1}, // graph off, histogram on
        {1, 1, 'f', 1, 0, 1},
        {0, 1, 'f', 1, 1, 1},
        {1, 0, 'f', 0, 1, 0}, // the release toggles nothing
        {0, 1, 'm', 1, 1, 0}, // the graph comes back
        {1, 1, 'm', 1, 1, 0},
        {1, 0, 'm', 1, 1, 1},
        {1, 1, 'm', 0, 1, 1},
        {0, 0, 'f', 0, 0, 1}, // the rule holds on either event
        {0, 0, 'm', 0, 1, 0},
        {1, 0, 'x', 1, 1, 0},
        {1, 0, 'F', 1, 1, 0}, // keys arrive lowered; an upper-case code is another key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (char)c.key << (c.isDown ? " down" : " up") << " from " << c.graph
                                        << c.histogram);
        ShowGraph = c.graph;
        ShowHistogram = c.histogram;
        HandleKey(c.key, c.isDown);
        EXPECT_EQ(ShowGraph, c.wantGraph);
        EXPECT_EQ(ShowHistogram, c.wantHistogram);
    }
    ShowGraph = 1;
    ShowHistogram = 0;
}

TEST(FrameLoop, ClearOnPressAndOnRelease)
{
    AllocateHostStats(2);
    for (int isDown : {1, 0}) {
        SCOPED_TRACE(isDown ? "press" : "release");
        HostStatsArray[1].replyCount.store(7);
        HostStatsArray[1].minRtt.store(0.001);
        LatencyHistogram[10].store(3);
        HandleKey('c', isDown);
        EXPECT_EQ(HostStatsArray[1].replyCount.load(), 0u);
        EXPECT_EQ(HostStatsArray[1].minRtt.load(), 1e20);
        EXPECT_EQ(LatencyHistogram[10].load(), 0u);
    }
}
