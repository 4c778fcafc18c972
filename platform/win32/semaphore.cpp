#include "platform/semaphore.h"

#include <windows.h>

struct Semaphore {
    HANDLE handle;
};

Semaphore* SemaphoreCreate(int initial, int maximum)
{
    return new Semaphore{CreateSemaphoreA(nullptr, initial, maximum, nullptr)};
}

int SemaphoreRelease(Semaphore* s)
{
    return ReleaseSemaphore(s->handle, 1, nullptr) ? 1 : 0;
}

void SemaphoreWait(Semaphore* s)
{
    WaitForSingleObject(s->handle, INFINITE);
}
