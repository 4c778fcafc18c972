#pragma once
// The figures of the probes in view, the newest as many as the window is wide, as the graph
// panel counts them, and the ones the panel does not show: percentiles and jitter.
#include "core/store.h"

struct WindowFigures {
    int replies; // answered probes in view
    int lost; // unanswered beyond the six newest columns
    double last, min, max, avg; // s; NaN without replies
    double p50, p95, p99; // s, nearest rank; NaN without replies
    double jitter; // s, mean absolute difference of consecutive round trips; NaN below two replies
};

// The window's width in columns, handed over by the frame loop each frame (320 before).
void NoteWindowColumns(int columns);
int WindowColumns();

// scratch: RingSize doubles of the caller's (each thread its own).
void ComputeWindowFigures(HostStats* host, int columns, double* scratch, WindowFigures* out);
