#pragma once
// What the program keeps of what it saw: the probe log, the metrics endpoint and the
// pictures of the window. All of it is off unless asked for on the command line.

struct RecordingOptions {
    const char* logPath; // -l / --log; "-" = standard output; nullptr = no log
    const char* metricsAddress; // --metrics ADDR:PORT; nullptr = none
    const char* shotsDirectory; // --shots DIR; nullptr = the current directory
};

// Takes the options before the window opens: a metrics address that cannot be served is
// refused here, with a fatal message.
void PrepareRecording(const RecordingOptions* options);
// Starts what the options ask for, after the store is allocated and before the probers start;
// from then on the fatal path ends through EndRecording.
void StartRecording();
// At a normal end (q, r, the window closed): the last settled probes and the summary into
// the log, the listening socket closed. Returns within about a second.
void FinishRecording();
// The same at an end from any thread (the fatal path), after which nothing resumes.
void EndRecording();
// After FinishRecording, when the restart key could not start a new program: the recorders go
// on where they stopped (no probe is lost or doubled; the log keeps its header).
void ResumeRecording();
