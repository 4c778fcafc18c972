#include "platform/threads.h"

#include <windows.h>

struct ThreadStart {
    ThreadEntry entry;
    void* argument;
};

static DWORD WINAPI RunThread(LPVOID p)
{
    ThreadStart start = *(ThreadStart*)p;
    delete (ThreadStart*)p;
    start.entry(start.argument);
    return 0;
}

int StartThreadWithStack(ThreadEntry entry, void* argument, unsigned long stackBytes)
{
    ThreadStart* start = new ThreadStart{entry, argument};
    DWORD flags = stackBytes != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0;
    HANDLE h = CreateThread(nullptr, stackBytes, RunThread, start, flags, nullptr);
    if (h == nullptr) {
        delete start;
        return -1;
    }
    CloseHandle(h);
    return 0;
}

int StartThread(ThreadEntry entry, void* argument)
{
    return StartThreadWithStack(entry, argument, 0);
}

void RaiseThreadToTimeCritical()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}
