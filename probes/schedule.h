#pragma once
// A prober's fixed schedule: its k-th probe is due at start + k x period, whatever each pass
// took, so that the rate is the one asked for and a late wake-up does not shift the probes
// after it.
#include <cstdint>

struct ProbeSchedule {
    double start; // s, NowSeconds: when probe 0 was due
    uint64_t k; // the probe last due
};

// The schedule's points lie phase after now's (probe 0 went out at now, the next is due at
// now + phase + period).
void ScheduleStart(ProbeSchedule* schedule, double now, double phase);

// Host i of n spreads its probes a fraction i / n of a period after host 0's: the probers, started
// within moments of each other, would otherwise all wake and send at the same instants, and the
// last of a hundred would go out a millisecond after its time, every period.
double StaggeredPhase(int hostIndex, int hostCount, double period);

// The time the probe after the one just sent is due, for a period > 0 in seconds. After a stall
// of more than a period (a suspended machine, a starved thread) the probes missed are skipped,
// not sent in a burst: the one sent late on waking stands for them, and the next is due at the
// first point of the schedule still ahead. A burst would load the target and the link with
// probes whose send times say nothing.
double ScheduleNext(ProbeSchedule* schedule, double period, double now);

// Whether the pacers (the threads that send on the schedule) take time-critical priority, for
// the period in seconds and the number of targets: only where the probes leave them idle
// nearly all the time. A real-time pacer holds its processor until it sleeps, and a kernel
// need not throttle it: at a period of 0 it would never let go.
bool PacersTimeCritical(double period, int hostCount);
