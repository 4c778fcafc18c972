// The graph panel's arithmetic, read back from the vertex batch it fills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/command_line.h"
#include "app/frame_loop.h"
#include "core/store.h"
#include "tests/unit/batch_reader.h"
#include "views/graph_panel.h"
#include "views/histogram_panel.h"

namespace {

const double T0 = 1024.0; // a clock reading well above 1.0
const uint32_t White = 0xFFFFFFFF, Red = 0xFF0000FF, Black = 0x000000FF, Green = 0x00FF00FF;

void FreshView(int hosts, int width, int height)
{
    AllocateHostStats(hosts);
    for (auto& b : LatencyHistogram)
        b.store(0);
    WindowWidth = (int16_t)width;
    WindowHeight = (int16_t)height;
    GraphScale = 0;
    FixedScale = 0;
    GfxBatchCount = 0;
}

void Answered(HostStats* h, uint32_t slot, double rttMs)
{
    h->sendTime[slot].store(T0);
    h->replyTime[slot].store(T0 + rttMs / 1000);
}

void Waiting(HostStats* h, uint32_t slot, double sentAt, double reply = 0)
{
    h->sendTime[slot].store(sentAt);
    h->replyTime[slot].store(reply);
}

// The fixture ring, twelve columns wide, newest first (slot 9 at column 0):
//   col 0 waiting 2.5 ms   col 1 10.5 ms   col 2 20.5 ms   col 3 lost    col 4 30.5 ms
//   col 5 empty (failed)   col 6 waiting   col 7 lost      col 8 40.5 ms col 9 20.5 ms
//   cols 10-11 never sent
const double FixtureNow = T0 + 1.0;

HostStats* FixtureRing()
{
    FreshView(1, 12, 155);
    HostStats* h = &HostStatsArray[0];
    h->sequence.store(10);
    Waiting(h, 9, FixtureNow - 0.0025);
    Answered(h, 8, 10.5);
    Answered(h, 7, 20.5);
    Waiting(h, 6, T0, -1);
    Answered(h, 5, 30.5);
    // slot 4: sendTime 0, forgotten after a failed send
    Waiting(h, 3, T0);
    Waiting(h, 2, T0, -1);
    Answered(h, 1, 40.5);
    Answered(h, 0, 20.5);
    h->maxRtt.store(0.0456);
    h->biggestInterval.store(0.1234);
    h->lossCount.store(3);
    h->replyCount.store(97);
    return h;
}

std::string Format(const char* format, double v)
{
    char text[64];
    snprintf(text, sizeof text, format, v);
    return text;
}

volatile double Zero = 0; // keeps 0/0 from being folded at compile time

} // namespace

TEST(GraphPanel, BandPlacement)
{
    struct Case {
        uint32_t height, hosts;
        int index;
        uint32_t top, band, bottom;
    } cases[] = {
        {465, 3, 0, 0, 155, 155},
        {465, 3, 1, 155, 155, 310},
        {465, 3, 2, 310, 155, 465},
        {466, 3, 1, 155, 155, 310},
        {466, 3, 2, 310, 156, 466}, // the last band takes the remainder
        {155, 1, 0, 0, 155, 155},
        {10, 3, 2, 6, 4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " px, host " << c.index << " of " << c.hosts);
        GraphBand b = BandOf(c.height, c.hosts, c.index);
        EXPECT_EQ(b.top, c.top);
        EXPECT_EQ(b.height, c.band);
        EXPECT_EQ(b.bottom, c.bottom);
    }
}

// Every column is one segment from the band's bottom row up: its class colour and its rows.
TEST(GraphPanel, FixtureColumnsAtFixedScale)
{
    HostStats* h = FixtureRing();
    GraphScale = 1.0f; // 1 px per ms
    FixedScale = 1;
    GraphBand band = BandOf(155, 1, 0);
    GraphWindowStats st = DrawGraphColumns(h, band, FixtureNow);
    std::vector<BatchQuad> quads = DrainBatch();
    struct Column {
        uint32_t color;
        int topRow;
    } expected[12] = {
        {Red, 153}, {White, 145}, {White, 135}, {Red, 0}, {White, 125}, {Black, 0},
        {Red, 0}, {Red, 0}, {White, 115}, {White, 135}, {Black, 0}, {Black, 0},
    };
    ASSERT_EQ(quads.size(), 12u);
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(testing::Message() << "column " << i);
        EXPECT_EQ(quads[i], SegmentQuad(i, 154, i, expected[i].topRow, expected[i].color));
    }
    EXPECT_EQ(st.replies, 5);
    EXPECT_EQ(st.lost, 2); // columns 6 and 7; the lost slot at column 3 is among the six newest
    EXPECT_NEAR(st.sum, 122.5, 1e-6);
    EXPECT_NEAR(st.min, 10.5, 1e-6);
    EXPECT_NEAR(st.max, 40.5, 1e-6);
    EXPECT_NEAR(st.last, 10.5, 1e-6);
    EXPECT_NEAR(st.avg, 24.5, 1e-6);
    EXPECT_NEAR(st.std, std::sqrt(104.0), 1e-6);
    EXPECT_NEAR(st.loss, 200.0 / 7, 1e-9);

    // Lines at avg 24 and avg -+ std 10 rows above the bottom, over the whole width.
    DrawGraphLines(&st, band);
    quads = DrainBatch();
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0], SegmentQuad(0, 131, 12, 131, Green));
    EXPECT_EQ(quads[1], SegmentQuad(0, 121, 12, 121, Green));
    EXPECT_EQ(quads[2], SegmentQuad(0, 141, 12, 141, Green));
}

TEST(GraphPanel, FixtureStatisticsText)
{
    HostStats* h = FixtureRing();
    GraphScale = 1.0f;
    GraphWindowStats st = DrawGraphColumns(h, BandOf(155, 1, 0), FixtureNow);
    char text[2048];
    FormatGraphText(text, sizeof text, "127.0.0.1", &st, h);
    EXPECT_STREQ(text,
        "Last: 10.50 ms    Host: 127.0.0.1\n"
        "Min : 10.50 ms\n"
        "Max : 40.50 ms    Historical max:   45.60 ms\n"
        "Avg : 24.50 ms    Biggest interval: 123.40 ms\n"
        "Std : 10.20 ms    Historical loss:  3/100 3.000%\n"
        "Loss:  28.6 %");
}

TEST(GraphPanel, CountsBeyond32BitsAndACutHost)
{
    HostStats* h = FixtureRing();
    h->lossCount.store(5000000000ull);
    h->replyCount.store(15000000000ull);
    GraphWindowStats st = DrawGraphColumns(h, BandOf(155, 1, 0), FixtureNow);
    GfxBatchCount = 0;
    char text[2048];
    FormatGraphText(text, sizeof text, "h", &st, h);
    EXPECT_NE(std::string(text).find("Historical loss:  5000000000/20000000000 25.000%\n"), std::string::npos)
        << text;

    // A long target cuts its own text, never the figures after it.
    for (size_t length : {2000, 3000}) {
        SCOPED_TRACE(length);
        std::string longHost = "http://h/" + std::string(length - 9, 'x');
        int n = FormatGraphText(text, sizeof text, longHost.c_str(), &st, h);
        std::string shown(text);
        EXPECT_EQ(n, (int)shown.size());
        EXPECT_EQ(shown.substr(0, 24 + HostTextShown + 1), "Last: 10.50 ms    Host: " + longHost.substr(0, HostTextShown) + "\n");
        EXPECT_NE(shown.find("\nLoss:"), std::string::npos) << shown;
        FormatHistogramSummary(text, sizeof text, longHost.c_str(), h);
        EXPECT_NE(std::string(text).find("\nHistorical packet loss 5000000000/20000000000 = 25.000%"), std::string::npos);
    }
}

// The last HTTP status, when it is not 2xx, follows the target on the host line; the figures
// are the same either way.
TEST(GraphPanel, HttpStatusOnTheHostLine)
{
    HostStats* h = FixtureRing();
    GraphWindowStats st = DrawGraphColumns(h, BandOf(155, 1, 0), FixtureNow);
    GfxBatchCount = 0;
    struct Case {
        int status;
        const char* line;
    } cases[] = {
        {0, "Host: http://h/x\n"},
        {200, "Host: http://h/x\n"},
        {204, "Host: http://h/x\n"},
        {404, "Host: http://h/x  [404 Not Found]\n"},
        {301, "Host: http://h/x  [301 Moved Permanently]\n"},
        {503, "Host: http://h/x  [503 Service Unavailable]\n"},
        {599, "Host: http://h/x  [599]\n"},
    };
    char text[2048];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        h->httpStatus.store(c.status);
        FormatGraphText(text, sizeof text, "http://h/x", &st, h);
        std::string shown(text);
        EXPECT_EQ(shown.substr(18, shown.find('\n') + 1 - 18), c.line);
        EXPECT_NE(shown.find("\nMin : "), std::string::npos);
        FormatHistogramSummary(text, sizeof text, "http://h/x", h);
        EXPECT_EQ(std::string(text).substr(0, std::string(text).find('\n') + 1), c.line);
    }
    h->httpStatus.store(0);

    // -k: an https:// target whose certificate is not checked says so; http:// never does.
    HttpsInsecure = 1;
    h->httpStatus.store(404);
    FormatGraphText(text, sizeof text, "https://h/x", &st, h);
    EXPECT_EQ(std::string(text).substr(18, 51), "Host: https://h/x  [404 Not Found]  [not verified]\n");
    h->httpStatus.store(200);
    FormatGraphText(text, sizeof text, "https://h/x", &st, h);
    EXPECT_EQ(std::string(text).substr(18, 34), "Host: https://h/x  [not verified]\n");
    FormatGraphText(text, sizeof text, "http://h/x", &st, h);
    EXPECT_EQ(std::string(text).substr(18, 17), "Host: http://h/x\n");
    HttpsInsecure = 0;
    h->httpStatus.store(0);
}

// Nothing answered in view: the sentinels and not-a-number as the formatter prints it.
TEST(GraphPanel, NothingAnsweredInView)
{
    std::string nan62 = Format("%6.2f", Zero / Zero), nan61 = Format("%6.1f", Zero / Zero);
    std::string nan53 = Format("%5.3f", (double)((float)Zero / (float)Zero));
    struct Case {
        const char* name;
        bool lostSlots;
        std::string loss;
    } cases[] = {
        {"only empty slots", false, nan61},
        {"lost slots only", true, " 100.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshView(1, 20, 155);
        HostStats* h = &HostStatsArray[0];
        if (c.lostSlots) {
            h->sequence.store(20);
            for (uint32_t s = 0; s < 20; s++)
                Waiting(h, s, T0, -1);
        }
        GraphBand band = BandOf(155, 1, 0);
        GraphScale = AutomaticScale(band.height, WindowMaxLatency(h));
        EXPECT_TRUE(std::isinf(GraphScale));
        GraphWindowStats st = DrawGraphColumns(h, band, FixtureNow);
        std::vector<BatchQuad> quads = DrainBatch();
        ASSERT_EQ(quads.size(), 20u);
        for (int i = 0; i < 20; i++) // every bar reaches the band's top
            EXPECT_EQ(quads[i], SegmentQuad(i, 154, i, 0, c.lostSlots ? Red : Black)) << "column " << i;
        DrawGraphLines(&st, band);
        EXPECT_EQ(GfxBatchCount, 0) << "no lines without an average";

        char text[2048];
        FormatGraphText(text, sizeof text, "host", &st, h);
        std::string want = "Last: -1.00 ms    Host: host\nMin :10000.00 ms\nMax :  0.00 ms    Historical max:    0.00 ms\n"
                           "Avg :" + nan62 + " ms    Biggest interval:  0.00 ms\nStd :" + nan62 +
            " ms    Historical loss:  0/0 " + nan53 + "%\nLoss:" + c.loss + " %";
        EXPECT_EQ(std::string(text), want);
    }
}

// The automatic scale puts the tallest answered bar in view 50 rows below the band's top (51
// where the float scale falls just short); slots outside the window do not count.
TEST(GraphPanel, AutomaticScale)
{
    struct Case {
        int width, hosts, index, height;
        double tallestMs;
    } cases[] = {
        {320, 1, 0, 155, 40.5},
        {320, 3, 2, 466, 0.037},
        {100, 2, 1, 310, 123.4},
        {320, 1, 0, 1000, 3999.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " px, " << c.tallestMs << " ms");
        FreshView(c.hosts, c.width, c.height);
        HostStats* h = &HostStatsArray[c.index];
        h->sequence.store(50);
        for (uint32_t s = 0; s < 50; s++)
            Answered(h, s, c.tallestMs * (s % 7 + 1) / 8);
        Answered(h, 20, c.tallestMs);
        // Just out of view: the slot older than the window's width.
        Answered(h, (50 - 1 - (uint32_t)c.width) & RingMask, c.tallestMs * 3);
        EXPECT_NEAR(WindowMaxLatency(h), c.tallestMs, 1e-9);
        GraphBand band = BandOf((uint32_t)c.height, (uint32_t)c.hosts, c.index);
        GraphScale = AutomaticScale(band.height, WindowMaxLatency(h));
        DrawGraphColumns(h, band, FixtureNow);
        std::vector<BatchQuad> quads = DrainBatch();
        ASSERT_EQ(quads.size(), (size_t)c.width);
        int column = 50 - 1 - 20;
        int rowsBelowTop = (int)quads[column].top - (int)band.top;
        EXPECT_TRUE(rowsBelowTop == 50 || rowsBelowTop == 51) << rowsBelowTop;
        EXPECT_EQ(quads[column].bottom, (float)band.bottom);
    }
}

// Bands too low for the 50-row headroom: the tallest bar fills the band instead of (b - 50)
// wrapping to an enormous scale. 50 rows exactly leave no room at all.
TEST(GraphPanel, LowBandScale)
{
    struct Case {
        uint32_t band;
        double maxMs;
        float scale;
    } cases[] = {
        {155, 10, 10.5f},
        {51, 10, 0.1f},
        {50, 10, 0.0f},
        {49, 10, 4.9f},
        {10, 2, 5.0f},
        {0, 2, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.band << " px");
        EXPECT_FLOAT_EQ(AutomaticScale(c.band, c.maxMs), c.scale);
    }
}

// Bar heights at 1 px per ms in a band of rows 100..199: v rows from the bottom row up, the
// band's top as the limit; v = 1 is a zero-length segment, which the kit leaves out, and v = 0
// reaches one row below the band.
TEST(GraphPanel, BarHeightsAndClipping)
{
    struct Case {
        double ms;
        int top, bottom; // rows; -1: nothing drawn
    } cases[] = {
        {0.5, 199, 200}, {1.5, -1, -1}, {2.5, 198, 199}, {99.9, 101, 199},
        {100.5, 100, 199}, {5000.5, 100, 199},
    };
    FreshView(2, 6, 200);
    GraphScale = 1.0f;
    HostStats* h = &HostStatsArray[1];
    h->sequence.store(6);
    for (uint32_t i = 0; i < 6; i++)
        Answered(h, 5 - i, cases[i].ms);
    DrawGraphColumns(h, BandOf(200, 2, 1), FixtureNow);
    std::vector<BatchQuad> quads = DrainBatch();
    ASSERT_EQ(quads.size(), 5u);
    size_t at = 0;
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(testing::Message() << cases[i].ms << " ms");
        if (cases[i].top >= 0) {
            EXPECT_EQ(quads[at++], SegmentQuad(i, cases[i].bottom, i, cases[i].top, White));
        }
    }
}

// The outline (what nine black copies around the pen would draw) comes first, then the white
// text: one quad of each per glyph.
TEST(GraphPanel, OutlinedTextIsTheOutlineThenWhite)
{
    const char* text = "Ab 9\nx";
    std::vector<BatchQuad> outline = OutlineQuads(text, 10, 110, 2, Black);
    std::vector<BatchQuad> face = TextQuads(text, 10, 110, 2, White);
    ASSERT_EQ(outline.size(), 4u);
    ASSERT_EQ(face.size(), 4u);
    GfxColor = 0x12345678;
    DrawOutlinedText(text, 100);
    std::vector<BatchQuad> quads = DrainBatch();
    std::vector<BatchQuad> want = outline;
    want.insert(want.end(), face.begin(), face.end());
    EXPECT_EQ(quads, want);
    EXPECT_EQ(GfxColor, White);
    EXPECT_EQ(GfxPenX, 10);
    EXPECT_EQ(GfxPenY, 110);
}
