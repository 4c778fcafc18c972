#pragma once
// Counting semaphores of the system. (libstdc++'s std::counting_semaphore wakes every waiter
// on each release: with a hundred echo workers per target that is a hundred wake-ups per probe.)

struct Semaphore; // lives until the process ends

// nullptr where the system has none to give.
Semaphore* SemaphoreCreate(int initial, int maximum);
// Adds one to the count; a release that would pass the maximum fails and changes nothing.
// Returns 1 on success, 0 on failure.
int SemaphoreRelease(Semaphore* semaphore);
// Waits without limit until the count is above 0, then takes one. It returns only with the
// count: a wait the system refuses ends the process.
void SemaphoreWait(Semaphore* semaphore);
