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
        double behind = std::floor((now - schedule->start) / period);
        if (behind < 1e18)
            schedule->k = (uint64_t)behind;
        due = schedule->start + (double)schedule->k * period;
    }
    return due;
}
