// The histogram panel's grouping and bars, read back from the vertex batch it fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/command_line.h"
#include "app/frame_loop.h"
#include "core/store.h"
#include "tests/unit/batch_reader.h"
#include "views/histogram_panel.h"

namespace {

const uint32_t Fill = 0x33CC33FF, Black = 0x000000FF, White = 0xFFFFFFFF, LightBlue = 0x8080FFFF;

HostStats* FreshHistogram(int hosts, int width, int height)
{
    AllocateHostStats(hosts);
    for (auto& b : LatencyHistogram)
        b.store(0);
    WindowWidth = (int16_t)width;
    WindowHeight = (int16_t)height;
    GfxBatchCount = 0;
    return &HostStatsArray[0];
}

// Extremes in seconds, chosen inside their buckets so that x 10000 truncates to the bucket.
void Extremes(HostStats* h, double minMs, double maxMs)
{
    h->minRtt.store(minMs / 1000);
    h->maxRtt.store(maxMs / 1000);
}

struct Bar {
    int x0, x1;
    uint64_t count;
    const char* range;
};

// What the bars must have put into the batch, in order: for each bar the fill (filled style
// only) and four outline segments, then for each bar its count label and range label.
void ExpectBars(const std::vector<BatchQuad>& quads, const std::vector<Bar>& bars, int bottom,
    uint64_t maxCount, uint32_t bandHeight, bool overlay)
{
    size_t at = 0;
    for (size_t k = 0; k < bars.size(); k++) {
        const Bar& b = bars[k];
        SCOPED_TRACE(testing::Message() << "bar " << k);
        uint64_t room = bandHeight > 80 ? bandHeight - 80 : 0;
        int h = b.count == 0 ? 0 : (int)(b.count * room / maxCount + 1);
        int yTop = bottom - 50 - h, yBase = bottom - 49;
        if (!overlay) {
            std::vector<BatchQuad> fill = TakeQuads(quads, &at, 1);
            ASSERT_EQ(fill.size(), 1u);
            EXPECT_EQ(fill[0], (BatchQuad{(float)b.x0, (float)yTop, (float)b.x1, (float)yBase, Fill, true}));
        }
        uint32_t line = overlay ? LightBlue : Black;
        std::vector<BatchQuad> outline = TakeQuads(quads, &at, 4);
        ASSERT_EQ(outline.size(), 4u);
        EXPECT_EQ(outline[0], SegmentQuad(b.x0, yBase, b.x1, yBase, line));
        EXPECT_EQ(outline[1], SegmentQuad(b.x0, yTop, b.x0, yBase, line));
        EXPECT_EQ(outline[2], SegmentQuad(b.x1, yTop, b.x1, yBase, line));
        EXPECT_EQ(outline[3], SegmentQuad(b.x0, yTop, b.x1, yTop, line));
    }
    uint32_t label = overlay ? LightBlue : White;
    for (const Bar& b : bars) {
        std::string count = std::to_string(b.count);
        std::vector<BatchQuad> want = TextQuads(count.c_str(), b.x0 + 4 * (8 - (int)count.size()), bottom - 47, 2, label);
        EXPECT_EQ(TakeQuads(quads, &at, want.size()), want) << "count label " << count;
        want = TextQuads(b.range, b.x0, bottom - 36, 2, label);
        EXPECT_EQ(TakeQuads(quads, &at, want.size()), want) << "range label " << b.range;
    }
    EXPECT_EQ(at, quads.size()) << "nothing after the last label";
}

} // namespace

// Extremes in buckets 100 and 101 of a 320-pixel window: three groups from bucket 99, all drawn,
// the last one reaching past the window's edge.
TEST(HistogramPanel, NeighbouringBuckets)
{
    HostStats* h = FreshHistogram(1, 320, 155);
    Extremes(h, 10.05, 10.15);
    LatencyHistogram[100].store(4);
    LatencyHistogram[101].store(2);
    static HistogramGroups g;
    ASSERT_EQ(BuildHistogramGroups(h, 320, &g), 1);
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(g.bars, 3);
    EXPECT_EQ(g.maxCount, 4u);
    int first[] = {99, 100, 101};
    for (int j = 0; j < 3; j++) {
        EXPECT_EQ(g.first[j], first[j]);
        EXPECT_EQ(g.end[j], first[j] + 1);
    }
    for (bool overlay : {false, true}) {
        SCOPED_TRACE(overlay ? "over the graph" : "alone");
        ASSERT_EQ(DrawHistogramBars(h, BandOf(155, 1, 0), 320, overlay), 1);
        ExpectBars(DrainBatch(),
            {{90, 180, 0, "  9.9ms\n 10.0ms"}, {180, 270, 4, " 10.0ms\n 10.1ms"}, {270, 360, 2, " 10.1ms\n 10.2ms"}},
            155, 4, 155, overlay);
    }
}

// Replies between 9.5 and 523.4 ms: step 1028 from bucket 94, six bars of 45 pixels from x 45
// to 315 (the seventh group is empty and not drawn); the tallest ends 29 rows below the top.
TEST(HistogramPanel, WideRangeSixBars)
{
    HostStats* h = FreshHistogram(2, 320, 310);
    Extremes(h, 9.55, 523.45);
    LatencyHistogram[95].store(10);
    LatencyHistogram[700].store(30);
    LatencyHistogram[1122].store(5); // the second group starts here
    LatencyHistogram[5234].store(1);
    LatencyHistogram[6300].store(7); // beyond the host's maximum, in the seventh group
    static HistogramGroups g;
    ASSERT_EQ(BuildHistogramGroups(h, 320, &g), 1);
    EXPECT_EQ(g.count, 7);
    EXPECT_EQ(g.first[0], 94);
    EXPECT_EQ(g.end[0], 1122);
    EXPECT_EQ(g.first[6], 94 + 6 * 1028);
    EXPECT_EQ(g.sum[6], 7u);
    EXPECT_EQ(g.bars, 7);
    LatencyHistogram[6300].store(0);
    ASSERT_EQ(BuildHistogramGroups(h, 320, &g), 1);
    EXPECT_EQ(g.bars, 6);

    GraphBand band = BandOf(310, 2, 0);
    ASSERT_EQ(DrawHistogramBars(h, band, 320, 0), 1);
    std::vector<BatchQuad> quads = DrainBatch();
    ExpectBars(quads,
        {{45, 90, 40, "  9.4ms\n112.2ms"}, {90, 135, 5, "112.2ms\n215.0ms"}, {135, 180, 0, "215.0ms\n317.8ms"},
            {180, 225, 0, "317.8ms\n420.6ms"}, {225, 270, 0, "420.6ms\n523.4ms"},
            {270, 315, 1, "523.4ms\n626.2ms"}},
        155, 40, 155, false);
    EXPECT_EQ(quads[0].top, 155 - 50 - 76) << "tallest bar b - 79 rows high, 29 below the band's top";
}

TEST(HistogramPanel, GroupEdges)
{
    struct Case {
        const char* name;
        double minMs, maxMs;
        int width;
        int first0, step, groups;
    } cases[] = {
        {"a reply under 0.1 ms starts at bucket 0", 0.05, 3.05, 320, 0, 7, 6},
        {"narrowest window, 3 slots", 1.05, 2.05, 200, 9, 4, 5},
        {"the loss bucket at the top", 100.05, 3999.95, 320, 999, 7800, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostStats* h = FreshHistogram(1, c.width, 155);
        Extremes(h, c.minMs, c.maxMs);
        LatencyHistogram[LossBucket].store(3);
        LatencyHistogram[(int)(c.minMs * 10)].store(1);
        static HistogramGroups g;
        ASSERT_EQ(BuildHistogramGroups(h, c.width, &g), 1);
        EXPECT_EQ(g.first[0], c.first0);
        EXPECT_EQ(g.end[0] - g.first[0], c.step);
        EXPECT_EQ(g.count, c.groups);
        for (int j = 1; j < g.count; j++)
            EXPECT_EQ(g.first[j], g.end[j - 1]);
        // Buckets past the histogram's end count nothing; the losses sit in the group holding
        // the last bucket.
        int lossGroup = (LossBucket - c.first0) / c.step;
        if (lossGroup < g.count) {
            EXPECT_EQ(g.sum[lossGroup], 3u);
        }
    }
}

// Every case with no sound row of bars draws "No data.\n" with the outlined text, alone or over
// the graph.
TEST(HistogramPanel, NoData)
{
    struct Case {
        const char* name;
        int width;
        double minMs, maxMs; // < 0: as after start-up or a clear
        int bucket; // one non-zero bucket, or -1
    } cases[] = {
        {"nothing since start or clear", 320, -1, -1, 90},
        {"one bucket only", 320, 10.01, 10.09, 100},
        {"window narrower than 200", 199, 9.5, 523.4, 95},
        {"extremes on record, their buckets cleared", 320, 9.5, 523.4, -1},
    };
    for (const Case& c : cases) {
        for (int showGraph : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << (showGraph ? ", over the graph" : ", alone"));
            HostStats* h = FreshHistogram(1, c.width, 155);
            if (c.minMs >= 0)
                Extremes(h, c.minMs, c.maxMs);
            if (c.bucket >= 0)
                LatencyHistogram[c.bucket].store(5);
            ShowGraph = showGraph;
            DrawHistogramPanel("host", 1, 0);
            std::vector<BatchQuad> quads = DrainBatch();
            DrawOutlinedText("No data.\n", 0);
            EXPECT_EQ(quads, DrainBatch());
        }
    }
    ShowGraph = 1;
}

// Bands lower than 80 rows leave the bars no room: every non-empty bar is one row high.
TEST(HistogramPanel, LowBand)
{
    for (uint32_t height : {80u, 60u, 20u}) {
        SCOPED_TRACE(testing::Message() << height << " rows");
        HostStats* h = FreshHistogram(1, 320, (int)height);
        Extremes(h, 10.05, 10.15);
        LatencyHistogram[100].store(4);
        LatencyHistogram[101].store(2);
        ASSERT_EQ(DrawHistogramBars(h, BandOf(height, 1, 0), 320, 1), 1);
        ExpectBars(DrainBatch(),
            {{90, 180, 0, "  9.9ms\n 10.0ms"}, {180, 270, 4, " 10.0ms\n 10.1ms"}, {270, 360, 2, " 10.1ms\n 10.2ms"}},
            (int)height, 4, height, true);
    }
}

TEST(HistogramPanel, SummaryText)
{
    HostStats* h = FreshHistogram(1, 320, 155);
    h->maxRtt.store(0.5234);
    h->biggestInterval.store(1.5);
    h->lossCount.store(3);
    h->replyCount.store(97);
    char text[1024];
    FormatHistogramSummary(text, sizeof text, "127.0.0.1", h);
    EXPECT_STREQ(text,
        "Host: 127.0.0.1\nHistorical max     523.40ms\nBiggest interval  1500.00ms\n"
        "Historical packet loss 3/100 =  3.000%");

    h->lossCount.store(6000000000ull);
    h->replyCount.store(2000000000ull);
    FormatHistogramSummary(text, sizeof text, "h", h);
    EXPECT_NE(std::string(text).find("loss 6000000000/8000000000 = 75.000%"), std::string::npos) << text;
}

// Alone, the bars come with the summary after them; over the graph the summary is left out.
TEST(HistogramPanel, SummaryOnlyWhenAlone)
{
    for (int showGraph : {0, 1}) {
        SCOPED_TRACE(showGraph ? "over the graph" : "alone");
        HostStats* h = FreshHistogram(1, 320, 155);
        Extremes(h, 10.05, 10.15);
        LatencyHistogram[100].store(4);
        LatencyHistogram[101].store(2);
        ShowGraph = showGraph;
        DrawHistogramPanel("127.0.0.1", 1, 0);
        std::vector<BatchQuad> quads = DrainBatch();
        DrawHistogramBars(h, BandOf(155, 1, 0), 320, showGraph);
        std::vector<BatchQuad> want = DrainBatch();
        if (!showGraph) {
            char summary[1024];
            FormatHistogramSummary(summary, sizeof summary, "127.0.0.1", h);
            std::vector<BatchQuad> outline = OutlineQuads(summary, 10, 10, 2, Black);
            want.insert(want.end(), outline.begin(), outline.end());
            std::vector<BatchQuad> white = TextQuads(summary, 10, 10, 2, White);
            want.insert(want.end(), white.begin(), white.end());
        }
        // Should the batch overflow, the kit hands it to the GL: what is left pending is the
        // tail of the whole.
        ASSERT_FALSE(quads.empty());
        ASSERT_LE(quads.size(), want.size());
        EXPECT_EQ((want.size() - quads.size()) % (GfxBatchCapacity / 6), 0u);
        EXPECT_TRUE(std::equal(quads.begin(), quads.end(), want.end() - (long)quads.size()));
    }
    ShowGraph = 1;
}
