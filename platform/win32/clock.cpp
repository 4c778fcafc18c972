#include "platform/clock.h"

#include <windows.h>

static double CounterFrequency; // counts per second; 0 = not yet queried

double NowSeconds()
{
    if (CounterFrequency == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        CounterFrequency = (double)f.QuadPart;
    }
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / CounterFrequency;
}

void SleepMilliseconds(unsigned int milliseconds)
{
    Sleep(milliseconds);
}
