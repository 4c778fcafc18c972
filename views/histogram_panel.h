#pragma once
// The histogram panel: the round-trip times of the shared latency histogram between a host's
// historical minimum and maximum, grouped into a row of bars with count and range labels.
#include <cstddef>
#include <cstdint>

#include "views/graph_panel.h"

struct HostStats;

// Groups for the widest window: (32767 - 50) / 50 slots give at most that + 3 groups.
enum { HistogramMaxGroups = (32767 - 50) / 50 + 3 };

struct HistogramGroups {
    int count; // groups built (g + 1)
    int bars; // groups drawn: up to the last non-empty one
    uint64_t maxCount; // largest group sum
    int first[HistogramMaxGroups]; // first bucket of each group
    int end[HistogramMaxGroups]; // one past its last bucket
    uint64_t sum[HistogramMaxGroups];
};

void DrawHistogramPanel(const char* hostText, uint32_t hostCount, int hostIndex);

// The steps of DrawHistogramPanel, for the tests. Each returns 0 when there is no data to show.
int BuildHistogramGroups(const HostStats* host, int width, HistogramGroups* out);
int DrawHistogramBars(const HostStats* host, GraphBand band, int width, int showGraph);
int FormatHistogramSummary(char* out, size_t size, const char* hostText, const HostStats* host);
