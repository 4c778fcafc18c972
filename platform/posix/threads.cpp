/*
 * Starts detached threads, names them and raises their priority. The entry and its argument travel
 * in a small heap block that passes from the starter to the new thread.
 */
#include "platform/threads.h"

#include <cstdio>
#include <pthread.h>
#include <sched.h>

struct ThreadStart {
    ThreadEntry entry;
    void* argument;
};

static void* RunThread(void* p)
{
    // Copied and freed before the entry runs, so nothing leaks if the entry never returns.
    ThreadStart start = *(ThreadStart*)p;
    delete (ThreadStart*)p;
    start.entry(start.argument);
    return nullptr;
}

int StartThreadWithStack(ThreadEntry entry, void* argument, unsigned long stackBytes)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackBytes != 0)
        pthread_attr_setstacksize(&attr, stackBytes);
    ThreadStart* start = new ThreadStart{entry, argument};
    pthread_t thread;
    int r = pthread_create(&thread, &attr, RunThread, start);
    pthread_attr_destroy(&attr);
    if (r != 0) {
        // No thread was made to take the block over, so it is still ours to free.
        delete start;
        return -1;
    }
    return 0;
}

int StartThread(ThreadEntry entry, void* argument)
{
    return StartThreadWithStack(entry, argument, 0);
}

void NameThisThread(const char* name)
{
    // Linux allows 15 characters and the terminator and refuses longer names, so the name is cut
    // to fit.
    char shortName[16];
    snprintf(shortName, sizeof shortName, "%s", name);
    pthread_setname_np(pthread_self(), shortName);
}

void RaiseThreadToTimeCritical()
{
    // Without CAP_SYS_NICE this fails and the thread keeps its normal priority.
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}
