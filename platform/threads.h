#pragma once
// Threads are started detached and never joined: they live until the process ends.
typedef void (*ThreadEntry)(void* argument);
// Starts a thread with the default stack. Returns 0 on success.
int StartThread(ThreadEntry entry, void* argument);
// Same, with a stack of the given size in bytes (0 = default).
int StartThreadWithStack(ThreadEntry entry, void* argument, unsigned long stackBytes);
// Raises the calling thread to time-critical priority where the system allows it.
void RaiseThreadToTimeCritical();
// Names the calling thread for the system's tools (Linux: at most 15 characters are kept).
void NameThisThread(const char* name);
