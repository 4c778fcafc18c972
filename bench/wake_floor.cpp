// How late this machine wakes a thread that sleeps to a fixed schedule, with nothing sent: the
// floor under the probers' send-time jitter. THREADS threads sleep with SleepUntil to
// start + k x PERIOD (thread i a fraction i / THREADS of a period after thread 0, as the pacers
// are spread), each at normal priority or, with -r, raised as the pacers are (SCHED_FIFO where
// the process may; time-critical on Windows). With -s MARGIN_US each thread sleeps to MARGIN_US
// before its time and spins on the clock for the rest: what an early wake-up would buy, and what
// it costs (spin_us: the mean time spun per wake-up, processor time that does nothing).
//
//   wake_floor [-p PERIOD] [-n COUNT] [-t THREADS] [-r] [-s MARGIN_US]
//
// Prints one line over all threads' wake-ups after the first second:
//   wake threads=N raised=0|1 margin_us=X wakes=N late_median_us=X late_p90_us=X late_p99_us=X
//     late_p999_us=X late_max_us=X jitter_median_us=X jitter_p99_us=X spin_us=X
// (late: NowSeconds() on waking less the time due; jitter: |gap - period| between one thread's
// consecutive wake-ups, as bench/pacing.py reads the wire).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/threads.h"

static double Period = 0.02;
static int Count = 500, Threads = 1;
static bool Raised = false;
static double Margin = 0; // s
static double Start;
static std::vector<double> Late[1000]; // per thread, us
static double Spun[1000]; // per thread, s
static std::atomic<int> Done{0};

static void Sleeper(void* argument)
{
    int i = (int)(intptr_t)argument;
    if (Raised)
        RaiseThreadToTimeCritical();
    std::vector<double>& late = Late[i];
    late.reserve((size_t)Count);
    double first = Start + Period * i / Threads;
    for (int k = 0; k < Count; k++) {
        double due = first + Period * k;
        SleepUntil(due - Margin);
        if (Margin > 0) {
            double woke = NowSeconds();
            while (NowSeconds() < due) {
            }
            if (woke < due && k * Period >= 1.0)
                Spun[i] += due - woke;
        }
        late.push_back((NowSeconds() - due) * 1e6);
    }
    Done++;
}

static double Pick(std::vector<double>& v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    size_t at = (size_t)(q * (double)v.size());
    return v[std::min(at, v.size() - 1)];
}

int main(int argc, char** argv)
{
    for (int k = 1; k < argc; k++) {
        if (strcmp(argv[k], "-r") == 0)
            Raised = true;
        else if (k + 1 < argc && strcmp(argv[k], "-p") == 0)
            Period = atof(argv[++k]);
        else if (k + 1 < argc && strcmp(argv[k], "-n") == 0)
            Count = atoi(argv[++k]);
        else if (k + 1 < argc && strcmp(argv[k], "-t") == 0)
            Threads = atoi(argv[++k]);
        else if (k + 1 < argc && strcmp(argv[k], "-s") == 0)
            Margin = atof(argv[++k]) * 1e-6;
        else {
            fprintf(stderr, "usage: wake_floor [-p PERIOD] [-n COUNT] [-t THREADS] [-r] [-s MARGIN_US]\n");
            return 2;
        }
    }
    if (!(Period > 0) || Count < 2 || Threads < 1 || Threads > 1000 || !(Margin >= 0 && Margin < Period)) {
        fprintf(stderr, "wake_floor: a period > 0, a count of 2 or more, 1 to 1000 threads, a margin below the period\n");
        return 2;
    }
    Start = NowSeconds() + 0.05;
    for (int i = 0; i < Threads; i++)
        if (StartThread(Sleeper, (void*)(intptr_t)i) != 0) {
            fprintf(stderr, "wake_floor: cannot start thread %d\n", i);
            return 1;
        }
    while (Done.load() < Threads)
        SleepMilliseconds(50);

    int skip = (int)(1.0 / Period); // the first second: threads still starting
    std::vector<double> late, jitter;
    double spun = 0;
    for (int i = 0; i < Threads; i++) {
        spun += Spun[i];
        const std::vector<double>& l = Late[i];
        for (size_t k = (size_t)std::min(skip, Count - 2); k < l.size(); k++) {
            late.push_back(l[k]);
            if (k + 1 < l.size())
                jitter.push_back(l[k + 1] > l[k] ? l[k + 1] - l[k] : l[k] - l[k + 1]);
        }
    }
    size_t wakes = late.size();
    double maxLate = late.empty() ? -1 : *std::max_element(late.begin(), late.end());
    printf("wake threads=%d raised=%d margin_us=%.0f wakes=%zu late_median_us=%.1f late_p90_us=%.1f late_p99_us=%.1f "
           "late_p999_us=%.1f late_max_us=%.1f jitter_median_us=%.1f jitter_p99_us=%.1f spin_us=%.1f\n",
        Threads, Raised ? 1 : 0, Margin * 1e6, wakes, Pick(late, 0.5), Pick(late, 0.9), Pick(late, 0.99), Pick(late, 0.999),
        maxLate, Pick(jitter, 0.5), Pick(jitter, 0.99), wakes != 0 ? spun * 1e6 / (double)wakes : 0.0);
    return 0;
}
