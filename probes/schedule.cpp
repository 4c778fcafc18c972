#include "probes/schedule.h"

#include <cmath>

void ScheduleStart(ProbeSchedule* schedule, double now)
{
    schedule->start = now;
    schedule->k = 0;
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
