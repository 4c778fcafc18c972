#include "record/window_figures.h"

#include <algorithm>
#include <atomic>
#include <cmath>

static std::atomic<int> Columns{320}; // the window's width, from the frame loop

void NoteWindowColumns(int columns)
{
    Columns.store(columns > 0 ? columns : 0, std::memory_order_relaxed);
}

int WindowColumns()
{
    return Columns.load(std::memory_order_relaxed);
}

// Nearest rank: the smallest value with at least q of all values at or below it.
static double Percentile(const double* sorted, int n, double q)
{
    int rank = (int)std::ceil(q * n);
    return sorted[rank < 1 ? 0 : rank - 1];
}

void ComputeWindowFigures(HostStats* host, int columns, double* scratch, WindowFigures* out)
{
    double* trips = scratch; // s, newest first
    int n = 0;
    int lost = 0;
    uint32_t newest = host->sequence.load(std::memory_order_relaxed) - 1;
    int count = std::min(columns, (int)RingSize);
    for (int i = 0; i < count; i++) {
        uint32_t s = (newest - (uint32_t)i) & RingMask;
        double sent = host->sendTime[s].load(std::memory_order_relaxed);
        double reply = host->replyTime[s].load(std::memory_order_relaxed);
        if (reply > sent)
            trips[n++] = reply - sent;
        else if (sent != 0 && i > 5)
            lost++;
    }
    out->replies = n;
    out->lost = lost;
    double nan = std::nan("");
    out->last = out->min = out->max = out->avg = out->p50 = out->p95 = out->p99 = out->jitter = nan;
    if (n == 0)
        return;
    out->last = trips[0];
    double sum = 0;
    double steps = 0;
    for (int i = 0; i < n; i++) {
        sum += trips[i];
        if (i > 0)
            steps += std::fabs(trips[i] - trips[i - 1]);
    }
    out->avg = sum / n;
    if (n > 1)
        out->jitter = steps / (n - 1);
    std::sort(trips, trips + n);
    out->min = trips[0];
    out->max = trips[n - 1];
    out->p50 = Percentile(trips, n, 0.50);
    out->p95 = Percentile(trips, n, 0.95);
    out->p99 = Percentile(trips, n, 0.99);
}
