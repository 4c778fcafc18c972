#include "platform/clock.h"

#include <cerrno>
#include <cerrno>
#include <cmath>
#include <sys/prctl.h>
#include <time.h>

// CLOCK_MONOTONIC counts from boot; the offset keeps every reading far above the 1.0 s
// that the store takes for "never sent", even on a machine that has just booted.
static const double ClockOffset = 100.0; // s

double NowSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ClockOffset + (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void SleepMilliseconds(unsigned int milliseconds)
{
    timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void SleepUntil(double when)
{
    // The kernel may end a sleep up to the thread's timer slack late, 50 us by default: the
    // probers' threads sleep to their next probe, and want it on time.
    static thread_local bool slackSet = false;
    if (!slackSet) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        slackSet = true;
    }
    double at = when - ClockOffset;
    if (!(at > 0))
        return;
    if (at > 1e12)
        at = 1e12; // far enough; keeps tv_sec in range
    timespec ts;
    double whole = std::floor(at);
    ts.tv_sec = (time_t)whole;
    ts.tv_nsec = (long)((at - whole) * 1e9);
    if (ts.tv_nsec > 999999999L)
        ts.tv_nsec = 999999999L;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

int64_t WallClockMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void LocalDateTimeNow(int fields[6])
{
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    int values[6] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    for (int i = 0; i < 6; i++)
        fields[i] = values[i];
}
