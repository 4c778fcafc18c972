#include "probes/schedule.h"

#include <cmath>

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
