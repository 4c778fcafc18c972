#pragma once
// The graph panel: one bar per pixel column for the newest probes of a host, the average and
// deviation lines and the statistics text, in the host's band of the window.
#include <cstddef>
#include <cstdint>

struct HostStats;

// A host's horizontal band of the window, in pixels.
struct GraphBand {
    uint32_t top; // first row
    uint32_t height; // rows; the last host's band also takes the rows left over
    uint32_t bottom; // first row below the band
};

// The figures of the probes in view, gathered while the bars are drawn.
struct GraphWindowStats {
    int replies; // answered slots in view
    int lost; // outstanding or lost slots past the six newest columns
    double sum; // ms, of the answered round trips
    double min; // ms; 10000 when none is answered
    double max; // ms; 0 when none is answered
    double last; // ms, newest answered slot; -1 when none
    double avg; // ms; not a number when none is answered
    double std; // ms, population deviation; not a number when none is answered
    double loss; // %, lost / (replies + lost); not a number when both are 0
};

void DrawGraphPanel(const char* hostText, uint32_t hostCount, int hostIndex);
// White text with a one-pixel black outline at (10, top + 10), scale 2.
void DrawOutlinedText(const char* text, int top);
// The largest answered round trip among the newest WindowWidth slots, ms; 0 when none.
double WindowMaxLatency(const HostStats* host);

// The steps of DrawGraphPanel, for the tests; now is the clock reading of the frame.
GraphBand BandOf(uint32_t windowHeight, uint32_t hostCount, int hostIndex);
float AutomaticScale(uint32_t bandHeight, double windowMaxMs);
GraphWindowStats DrawGraphColumns(const HostStats* host, GraphBand band, double now);
void DrawGraphLines(const GraphWindowStats* stats, GraphBand band);
enum { HostTextShown = 512 }; // characters of a target shown; the window shows fewer still
// "  [404 Not Found]" when the host's last HTTP reply was not 2xx, else ""; then
// "  [not verified]" for an https:// target whose certificate is not checked (-k).
void FormatReplyStatus(char* out, size_t size, const char* hostText, const HostStats* host);
// The six-line statistics text, cut at size; returns what snprintf returns.
int FormatGraphText(char* out, size_t size, const char* hostText, const GraphWindowStats* stats,
    const HostStats* host);
