#include "platform/clock.h"

#include <windows.h>
#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002 // Windows 10 1803 on; not in every header
#endif

static double CounterFrequency; // counts per second; 0 = not yet queried

// Sleep (the frame pacing's) and the other timed waits run on the system timer, about 15.6 ms a
// tick by default: 1 ms from start-up for as long as the process runs (Windows drops the request
// at its end).
[[maybe_unused]] static const MMRESULT FineTimer = timeBeginPeriod(1);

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

// Each thread's own timer: a high-resolution one where the system has them (Windows 10 1803 on),
// else a plain one with the system timer raised to 1 ms for the process, without which a wait
// ends only on the default 15.6 ms tick.
static HANDLE ThreadTimer()
{
    static thread_local HANDLE timer = nullptr;
    if (timer != nullptr)
        return timer;
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        static LONG raised = 0;
        if (InterlockedExchange(&raised, 1) == 0)
            timeBeginPeriod(1);
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    return timer;
}

void SleepUntil(double when)
{
    double left = when - NowSeconds();
    if (!(left > 0))
        return;
    if (left > 1e6)
        left = 1e6;
    HANDLE timer = ThreadTimer();
    LARGE_INTEGER due;
    due.QuadPart = -(LONGLONG)(left * 1e7); // relative, in 100 ns: the counter's time, not the wall clock's
    if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        Sleep((DWORD)(left * 1000));
        return;
    }
    WaitForSingleObject(timer, INFINITE);
}

int64_t WallClockMicroseconds()
{
    // FILETIME counts 100 ns steps from 1601; 11644473600 s lie between 1601 and 1970.
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    int64_t t = (int64_t)((uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime);
    return t / 10 - 11644473600LL * 1000000;
}

void LocalDateTimeNow(int fields[6])
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    int values[6] = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
    for (int i = 0; i < 6; i++)
        fields[i] = values[i];
}
