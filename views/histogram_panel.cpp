/*
 * Draws one host's latency histogram into its band of the window. The panel function finds the
 * band, then the bar drawer has the shared buckets between the host's smallest and largest round
 * trip summed into groups. A zero from either step means nothing was drawn, and the no-data text
 * appears instead. With the graph showing, bars are bare outlines and the summary is left out.
 * Groups and labels sit in static buffers, so drawing is not reentrant.
 */
#include "views/histogram_panel.h"

#include <cstdio>

#include "core/command_line.h"
#include "core/store.h"
#include "gfx/gfx.h"
#include "views/panel.h"
#include "views/window_size.h"

enum {
    HistogramTextSize = 1024,
    LabelSize = 64, // a count of 20 digits, or two ranges of an int's tenths
    HistogramFooter = 80, // rows below the bars (labels) and above them (text)
    MinimumWidth = 200,
};
static const uint32_t Fill = 0x33CC33FF, LightBlue = 0x8080FFFF;
static const char NoDataText[] = "No data.\n";

int BuildHistogramGroups(const HostStats* host, int width, HistogramGroups* out)
{
    out->count = out->bars = 0;
    out->maxCount = 0;
    if (width < MinimumWidth)
        return 0;
    double maxRtt = host->maxRtt.load(Relaxed);
    double minRtt = host->minRtt.load(Relaxed);
    if (minRtt > maxRtt)
        return 0;
    int hi = (int)(maxRtt * BucketsPerSecond);
    int lo = (int)(minRtt * BucketsPerSecond);
    // The minimum width of 200 gives at least 3 slots, so the next division is never by zero.
    // Width 800 gives 15 slots; with hi = 300 and lo = 100, step is 200 / 15 + 1 = 14 and g is 22
    // - 7 = 15.
    int slots = (width - 50) / 50;
    int step = (hi - lo) / slots + 1;
    int g = (hi / step + 1) - lo / step;
    // Equal lo and hi give g = 1, which counts as no data. The second test protects the arrays,
    // since the loop fills g + 1 entries.
    if (g < 2 || g + 1 > HistogramMaxGroups)
        return 0;

    int start = lo - 1 > 0 ? lo - 1 : 0;
    int last = -1;
    for (int j = 0; j <= g; j++) {
        int first = start + j * step, end = first + step;
        uint64_t sum = 0;
        for (int k = first; k < end && k < HistogramBuckets; k++)
            sum += LatencyHistogram[k].load(Relaxed);
        out->first[j] = first;
        out->end[j] = end;
        out->sum[j] = sum;
        if (sum > out->maxCount)
            out->maxCount = sum;
        if (sum != 0)
            last = j;
    }
    out->count = g + 1;
    out->bars = last + 1;
    // Returning 0 for all-empty groups keeps the bar drawer from dividing by a zero maxCount or
    // zero bars.
    return out->maxCount != 0;
}

static int DecimalDigits(uint64_t v)
{
    int d = 1;
    while (v >= 10) {
        v /= 10;
        d++;
    }
    return d;
}

// Bands lower than the footer leave (b - 80) no room, and unsigned it would wrap to bars
// reaching far above the band: there every non-empty bar is one row high.
static uint64_t BarRoom(uint32_t bandHeight)
{
    return bandHeight > HistogramFooter ? bandHeight - HistogramFooter : 0;
}

int DrawHistogramBars(const HostStats* host, GraphBand band, int width, int showGraph)
{
    static HistogramGroups groups;
    if (!BuildHistogramGroups(host, width, &groups))
        return 0;
    uint64_t room = BarRoom(band.height);
    int64_t bottom = band.bottom, span = width - 50;
    // The labels go after all the bars, as one text: the bars stay above row bottom - 49 and
    // the labels below it, so the order between them does not show.
    static char labels[HistogramMaxGroups][2][LabelSize];
    static GfxPlacedText placed[2 * HistogramMaxGroups];
    for (int k = 0; k < groups.bars; k++) {
        GfxColor = Fill;
        uint64_t sum = groups.sum[k];
        // The + 1 keeps a small group visible: 1 of 1000 in a room of 300 scales to 0, then
        // becomes 1.
        int64_t h = sum == 0 ? 0 : (int64_t)(sum * room / groups.maxCount + 1);
        // Bar k ends where bar k + 1 starts, so neighbours share an edge: with span 750 and 15
        // bars, the first runs from 50 to 100.
        int64_t x0 = (k + 1) * span / groups.bars, x1 = (k + 2) * span / groups.bars;
        int64_t yTop = bottom - 50 - h, yBase = bottom - 49;
        if (!showGraph) {
            GfxRect(Pixel(x0), Pixel(yTop), Pixel(x1), Pixel(yBase));
            GfxColor = Black;
        } else {
            GfxColor = LightBlue;
        }
        GfxSegment(Pixel(x0), Pixel(yBase), Pixel(x1), Pixel(yBase));
        GfxSegment(Pixel(x0), Pixel(yTop), Pixel(x0), Pixel(yBase));
        GfxSegment(Pixel(x1), Pixel(yTop), Pixel(x1), Pixel(yBase));
        GfxSegment(Pixel(x0), Pixel(yTop), Pixel(x1), Pixel(yTop));

        // Each label has its own buffer because all are handed over together after the loop.
        snprintf(labels[k][0], LabelSize, "%llu", (unsigned long long)sum);
        placed[2 * k] = {(int32_t)(x0 + 4 * (8 - DecimalDigits(sum))), (int32_t)(bottom - 47), labels[k][0]};
        snprintf(labels[k][1], LabelSize, "%5.1fms\n%5.1fms", groups.first[k] / 10.0, groups.end[k] / 10.0);
        placed[2 * k + 1] = {(int32_t)x0, (int32_t)(bottom - 36), labels[k][1]};
    }
    GfxColor = showGraph ? LightBlue : White;
    GfxTexts(placed, 2 * groups.bars, 2);
    return 1;
}

int FormatHistogramSummary(char* out, size_t size, const char* hostText, const HostStats* host)
{
    // Reading the losses once keeps count, total and percentage consistent if the counter moves
    // meanwhile; 1 loss and 3 replies give 1/4 = 25.000%.
    uint64_t losses = host->lossCount.load(Relaxed);
    uint64_t total = losses + host->replyCount.load(Relaxed);
    char status[64];
    FormatReplyStatus(status, sizeof status, hostText, host);
    return snprintf(out, size,
        "Host: %.*s%s\nHistorical max  %9.2fms\nBiggest interval%9.2fms\nHistorical packet loss %llu/%llu = %6.3f%%",
        HostTextShown, hostText, status, host->maxRtt.load(Relaxed) * 1000, host->biggestInterval.load(Relaxed) * 1000,
        (unsigned long long)losses, (unsigned long long)total, (double)losses * 100 / (double)total);
}

void DrawHistogramPanel(const char* hostText, uint32_t hostCount, int hostIndex)
{
    // The uint16_t cast stops a negative height from widening to a huge uint32_t: -1 becomes
    // 65535.
    GraphBand band = BandOf((uint16_t)WindowHeight, hostCount, hostIndex);
    const HostStats* host = &HostStatsArray[hostIndex];
    if (!DrawHistogramBars(host, band, WindowWidth, ShowGraph)) {
        DrawOutlinedText(NoDataText, (int)band.top);
        return;
    }
    if (!ShowGraph) {
        static char summary[HistogramTextSize];
        FormatHistogramSummary(summary, sizeof summary, hostText, host);
        DrawOutlinedText(summary, (int)band.top);
    }
}
