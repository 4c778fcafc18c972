#include "platform/clock.h"

#include <cerrno>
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
