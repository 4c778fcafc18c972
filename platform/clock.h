#pragma once
#include <cstdint>

// The shared clock: seconds from an arbitrary origin, every reading well above 1.0.
double NowSeconds();
// Sleeps whole milliseconds, as the frame loop paces itself.
void SleepMilliseconds(unsigned int milliseconds);
// Sleeps until NowSeconds() reaches when (an absolute time on the same clock), so that a schedule
// of such times does not drift by the time each pass took. Returns at once for a time passed.
void SleepUntil(double when);
// The wall clock: microseconds since 1970-01-01 00:00 UTC.
int64_t WallClockMicroseconds();
// The wall clock's present moment in local time: year, month (1..12), day, hour, minute,
// second.
void LocalDateTimeNow(int fields[6]);
