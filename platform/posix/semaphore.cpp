#include "platform/semaphore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <semaphore.h>

struct Semaphore {
    sem_t sem;
    int maximum;
};

Semaphore* SemaphoreCreate(int initial, int maximum)
{
    Semaphore* s = new Semaphore;
    if (sem_init(&s->sem, 0, (unsigned)initial) != 0) {
        delete s;
        return nullptr;
    }
    s->maximum = maximum;
    return s;
}

int SemaphoreRelease(Semaphore* s)
{
    // sem_t has no maximum of its own; the check is exact where one thread releases, as the
    // pacer does, and near enough where the releasers are a lock's holders.
    int value = 0;
    sem_getvalue(&s->sem, &value);
    if (value >= s->maximum)
        return 0;
    return sem_post(&s->sem) == 0 ? 1 : 0;
}

void SemaphoreWait(Semaphore* s)
{
    while (sem_wait(&s->sem) != 0) {
        if (errno == EINTR)
            continue;
        // Only a semaphore that is not one gets here; going on without the count would let
        // two holders in.
        fprintf(stderr, "sem_wait: %s\n", strerror(errno));
        abort();
    }
}
