#include "probes/schedule.h"

#include <cmath>

#include "core/command_line.h"

void ScheduleStart(ProbeSchedule* schedule, double now, double phase)
{
    schedule->start = now + phase;
    schedule->k = 0;
}

double StaggeredPhase(int hostIndex, int hostCount, double period)
{
    if (hostCount <= 1 || hostIndex <= 0 || !(period > 0))
        return 0;
    return period * (double)(hostIndex % hostCount) / (double)hostCount;
}

double ScheduleNext(ProbeSchedule* schedule, double period, double now)
{
    schedule->k++;
    double due = schedule->start + (double)schedule->k * period;
    if (now - due > period) {
        // The probe just sent was the late one; the next is the first point still ahead.
        double ahead = std::floor((now - schedule->start) / period) + 1;
        if (ahead < 1e18)
            schedule->k = (uint64_t)ahead;
        due = schedule->start + (double)schedule->k * period;
    }
    return due;
}

// A period of 1 ms or more, and no more probes a second over all targets than the most targets
// send at the default period (211 at 20 ms: under a processor's worth of sends on a slow one).
static const double ShortestTimeCriticalPeriod = 0.001; // s
static const double MostTimeCriticalProbesPerSecond = (double)MostTargets / 0.02;

bool PacersTimeCritical(double period, int hostCount)
{
    if (!(period >= ShortestTimeCriticalPeriod) || hostCount < 1)
        return false;
    return (double)hostCount / period <= MostTimeCriticalProbesPerSecond;
}
