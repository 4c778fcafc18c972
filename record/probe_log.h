#pragma once
// The probe log: one CSV line per settled probe, written by a thread of its own through a
// bounded queue. A full queue drops lines and counts them; the probers never wait for it.
#include <cstdint>

struct SettledProbe;

// Opens path ("-" = standard output) on the writer thread and starts writing.
void StartProbeLog(const char* path);
// The sweep thread's hand-over; never blocks on the disk.
void LogSettledProbe(const SettledProbe* probe);
// A probe the sweep could not see before its slot was reused: counted with the dropped lines.
void LogMissedProbe();
// After each sweep pass: tells the writer there may be lines, and the status text of drops.
void LogSweepDone();
// At exit: a summary line per target, then waits up to about a second for the writer.
void FinishProbeLog();
// Lines again after FinishProbeLog, into the same file.
void ResumeProbeLog();

// The line formats, for the tests. Each returns the length written into out (size bytes).
// wallMicroseconds: microseconds since 1970 UTC.
int FormatIsoTime(int64_t wallMicroseconds, char* out, int size);
int FormatProbeLine(const char* target, int64_t wallMicroseconds, const SettledProbe* probe, int httpStatus,
    char* out, int size);
extern const char ProbeLogHeader[];
