#include "views/graph_panel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/command_line.h"
#include "core/store.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "views/panel.h"
#include "views/window_size.h"

enum {
    GraphTextSize = 2048,
    NewColumnsNotLost = 6, // columns 0..5: their probes may still be in flight
    GraphHeadroom = 50, // rows above the tallest answered bar
};
static const double EmptyBarMs = 99000; // empty slots: taller than any band
static const double NoneAnsweredMinMs = 10000; // the window's minimum while nothing is answered
static const uint32_t Red = 0xFF0000FF, Green = 0x00FF00FF;

GraphBand BandOf(uint32_t windowHeight, uint32_t hostCount, int hostIndex)
{
    GraphBand band;
    uint32_t b = windowHeight / hostCount;
    band.top = (uint32_t)hostIndex * b;
    band.height = b;
    if ((uint32_t)hostIndex == hostCount - 1)
        band.height = b + windowHeight % hostCount;
    band.bottom = band.top + band.height;
    return band;
}

// A slot seen once: its two times read whole, and what the column shows for it.
struct Slot {
    int answered; // reply later than send
    int empty; // never sent, or forgotten
    double u; // ms: round trip, age, or EmptyBarMs
};

static Slot ReadSlot(const HostStats* host, uint32_t s, double now)
{
    double sent = host->sendTime[s].load(Relaxed);
    double reply = host->replyTime[s].load(Relaxed);
    Slot slot = {0, 0, 0};
    if (reply > sent) {
        slot.answered = 1;
        slot.u = (reply - sent) * 1000;
    } else if (sent != 0) {
        slot.u = (now - sent) * 1000;
    } else {
        slot.empty = 1;
        slot.u = EmptyBarMs;
    }
    return slot;
}

static uint32_t NewestSlot(const HostStats* host)
{
    return host->sequence.load(Relaxed) - 1;
}

double WindowMaxLatency(const HostStats* host)
{
    uint32_t newest = NewestSlot(host);
    double most = 0;
    for (int i = 0; i < WindowWidth; i++) {
        Slot slot = ReadSlot(host, (newest - (uint32_t)i) & RingMask, 0);
        if (slot.answered && slot.u > most)
            most = slot.u;
    }
    return most;
}

// Bands lower than the headroom would make (b - 50) wrap to an enormous unsigned number and
// every bar full height; there the tallest answered bar fills the band instead.
float AutomaticScale(uint32_t bandHeight, double windowMaxMs)
{
    uint32_t room = bandHeight - GraphHeadroom;
    if (bandHeight < GraphHeadroom)
        room = bandHeight;
    return (float)(room / windowMaxMs);
}

// Bar height in rows; products that are not a number or beyond an int are taller than any band.
static int64_t BarHeight(double u)
{
    double v = u * (double)GraphScale;
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT64_MAX;
    return (int32_t)v;
}

GraphWindowStats DrawGraphColumns(const HostStats* host, GraphBand band, double now)
{
    GraphWindowStats st = {0, 0, 0, NoneAnsweredMinMs, 0, -1, 0, 0, 0};
    uint32_t newest = NewestSlot(host);
    int64_t top = band.top, b = band.height;
    GfxBeginStrip(0, WindowWidth);
    for (int i = 0; i < WindowWidth; i++) {
        Slot slot = ReadSlot(host, (newest - (uint32_t)i) & RingMask, now);
        if (slot.answered) {
            GfxColor = White;
            st.replies++;
            st.sum += slot.u;
            if (slot.u < st.min)
                st.min = slot.u;
            if (slot.u > st.max)
                st.max = slot.u;
            if (st.last < 0)
                st.last = slot.u;
        } else if (!slot.empty) {
            GfxColor = Red;
            if (i >= NewColumnsNotLost)
                st.lost++;
        } else {
            GfxColor = Black;
        }
        // A send stamped after this frame's clock reading has a slightly negative age; it
        // must not reach below the band.
        int64_t v = BarHeight(slot.u);
        if (v < 0)
            v = 0;
        int64_t rise = v >= b ? 0 : b - v;
        GfxStripColumn(Pixel(i), Pixel(top + b - 1), Pixel(top + rise));
    }
    GfxEndStrip();
    st.avg = st.sum / st.replies;
    st.loss = (double)st.lost / (double)(st.replies + st.lost) * 100;

    double squares = 0;
    for (int i = 0; i < WindowWidth; i++) {
        Slot slot = ReadSlot(host, (newest - (uint32_t)i) & RingMask, now);
        if (slot.answered)
            squares += (slot.u - st.avg) * (slot.u - st.avg);
    }
    st.std = sqrt(squares / st.replies);
    return st;
}

// With nothing answered in view avg and std are not numbers and the lines have no place:
// they are left out, as are lines too far off to be cut to a pixel row.
void DrawGraphLines(const GraphWindowStats* stats, GraphBand band)
{
    double a = stats->avg * (double)GraphScale;
    double d = stats->std * (double)GraphScale;
    if (!(fabs(a) < 1e9 && fabs(d) < 1e9))
        return;
    int64_t A = (int64_t)a, B = (int64_t)d, bottom = band.bottom;
    GfxColor = Green;
    GfxSegment(0, Pixel(bottom - A), WindowWidth, Pixel(bottom - A));
    GfxSegment(0, Pixel(bottom - A - B), WindowWidth, Pixel(bottom - A - B));
    GfxSegment(0, Pixel(bottom - A + B), WindowWidth, Pixel(bottom - A + B));
}

static const struct {
    int status;
    const char* phrase;
} ReasonPhrases[] = {
    {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
    {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
    {206, "Partial Content"}, {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"},
    {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"},
    {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"},
    {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
    {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Content Too Large"},
    {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"}, {421, "Misdirected Request"}, {422, "Unprocessable Content"},
    {426, "Upgrade Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
    {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
};

// Ours, not the server's: a reply's own reason text is never shown.
static const char* HttpReasonPhrase(int status)
{
    for (const auto& r : ReasonPhrases)
        if (r.status == status)
            return r.phrase;
    return "";
}

void FormatReplyStatus(char* out, size_t size, const char* hostText, const HostStats* host)
{
    int status = host->httpStatus.load(Relaxed);
    const char* phrase = HttpReasonPhrase(status);
    const char* unchecked = HttpsInsecure && strncmp(hostText, "https://", 8) == 0 ? "  [not verified]" : "";
    if (status == 0 || (status >= 200 && status < 300))
        snprintf(out, size, "%s", unchecked);
    else
        snprintf(out, size, "  [%d%s%s]%s", status, *phrase ? " " : "", phrase, unchecked);
}

int FormatGraphText(char* out, size_t size, const char* hostText, const GraphWindowStats* stats,
    const HostStats* host)
{
    uint64_t losses = host->lossCount.load(Relaxed);
    uint64_t total = losses + host->replyCount.load(Relaxed);
    float historicalLoss = (float)losses * 100 / (float)total;
    char status[64];
    FormatReplyStatus(status, sizeof status, hostText, host);
    // The host text alone is cut, so that a long target never pushes the figures out.
    return snprintf(out, size,
        "Last:%6.2f ms    Host: %.*s%s\n"
        "Min :%6.2f ms\n"
        "Max :%6.2f ms    Historical max:   %5.2f ms\n"
        "Avg :%6.2f ms    Biggest interval: %5.2f ms\n"
        "Std :%6.2f ms    Historical loss:  %llu/%llu %5.3f%%\n"
        "Loss:%6.1f %%",
        stats->last, HostTextShown, hostText, status, stats->min, stats->max, host->maxRtt.load(Relaxed) * 1000, stats->avg,
        host->biggestInterval.load(Relaxed) * 1000, stats->std, (unsigned long long)losses,
        (unsigned long long)total, (double)historicalLoss, stats->loss);
}

// The black outline is the text drawn at the nine pen positions around (10, top + 10), all
// of it before the white text, so the white always wins.
void DrawOutlinedText(const char* text, int top)
{
    GfxPenX = 10;
    GfxPenY = top + 10;
    GfxTextWithOutline(text, 2, Black, White);
    GfxColor = White;
}

void DrawGraphPanel(const char* hostText, uint32_t hostCount, int hostIndex)
{
    double now = NowSeconds();
    GraphBand band = BandOf((uint16_t)WindowHeight, hostCount, hostIndex);
    const HostStats* host = &HostStatsArray[hostIndex];
    if (!FixedScale)
        GraphScale = AutomaticScale(band.height, WindowMaxLatency(host));
    GraphWindowStats stats = DrawGraphColumns(host, band, now);
    DrawGraphLines(&stats, band);
    static char text[GraphTextSize];
    FormatGraphText(text, sizeof text, hostText, &stats, host);
    DrawOutlinedText(text, (int)band.top);
}
