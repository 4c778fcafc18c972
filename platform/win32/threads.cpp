/*
 * Starts detached threads and adjusts the calling thread's name and priority. A heap-allocated
 * ThreadStart carries entry and argument across to RunThread, which owns it once the thread
 * exists.
 */
#include "platform/threads.h"

#include <windows.h>

struct ThreadStart {
    ThreadEntry entry;
    void* argument;
};

static DWORD WINAPI RunThread(LPVOID p)
{
    ThreadStart start = *(ThreadStart*)p;
    // Freed before entry runs, so nothing leaks if entry never returns.
    delete (ThreadStart*)p;
    start.entry(start.argument);
    return 0;
}

int StartThreadWithStack(ThreadEntry entry, void* argument, unsigned long stackBytes)
{
    ThreadStart* start = new ThreadStart{entry, argument};
    // Without this flag the size would be committed memory, not reserved address space; 0 takes
    // the executable's default.
    DWORD flags = stackBytes != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0;
    HANDLE h = CreateThread(nullptr, stackBytes, RunThread, start, flags, nullptr);
    if (h == nullptr) {
        delete start;
        return -1;
    }
    // Only the handle goes; the thread runs on.
    CloseHandle(h);
    return 0;
}

int StartThread(ThreadEntry entry, void* argument)
{
    return StartThreadWithStack(entry, argument, 0);
}

void NameThisThread(const char* name)
{
    // SetThreadDescription came with Windows 10 1607: looked up, so that older ones still start.
    typedef HRESULT(WINAPI * Describe)(HANDLE, PCWSTR);
    Describe describe = (Describe)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
    if (describe == nullptr)
        return;
    wchar_t wide[64];
    int n = MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 64);
    // A name too long for 64 wide characters also gives 0 and is not set.
    if (n <= 0)
        return;
    wide[63] = 0;
    describe(GetCurrentThread(), wide);
}

void RaiseThreadToTimeCritical()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}
