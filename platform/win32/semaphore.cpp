#include "platform/semaphore.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

struct Semaphore {
    HANDLE handle;
};

Semaphore* SemaphoreCreate(int initial, int maximum)
{
    HANDLE handle = CreateSemaphoreA(nullptr, initial, maximum, nullptr);
    return handle != nullptr ? new Semaphore{handle} : nullptr;
}

int SemaphoreRelease(Semaphore* s)
{
    return ReleaseSemaphore(s->handle, 1, nullptr) ? 1 : 0;
}

void SemaphoreWait(Semaphore* s)
{
    // Only a handle that is not a semaphore fails; going on without the count would let two
    // holders in.
    if (WaitForSingleObject(s->handle, INFINITE) != WAIT_OBJECT_0) {
        fprintf(stderr, "WaitForSingleObject: error %lu\n", (unsigned long)GetLastError());
        abort();
    }
}
