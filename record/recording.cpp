#include "record/recording.h"

#include <mutex>

#include "core/error_text.h"
#include "platform/process.h"
#include "record/metrics_server.h"
#include "record/picture.h"
#include "record/probe_log.h"
#include "record/probe_sweep.h"

static int Logging; // 1 = the probe log runs
static int Sweeping; // 1 = the sweep thread runs

static RecordingOptions Options;

// The end may come from any thread (q on the main thread, a prober's fatal error) while another
// ends too: one writes out, the others find it done. On the heap and never destroyed.
static std::mutex* FinishLock = new std::mutex;
static int Finished; // under FinishLock: written out, until resumed
static int Ending; // under FinishLock: the process ends, nothing resumes

void PrepareRecording(const RecordingOptions* options)
{
    Options = *options;
    SetPictureDirectory(options->shotsDirectory);
    if (options->metricsAddress != nullptr)
        ListenForMetrics(options->metricsAddress);
}

void StartRecording()
{
    // An end asked for meanwhile waits until everything is started.
    std::lock_guard<std::mutex> guard(*FinishLock);
    Logging = Options.logPath != nullptr;
    if (Logging) {
        // Before any thread of the log's: what the end request interrupts is its own thread.
        WhenAskedToEnd(EndRecording);
        StartProbeLog(Options.logPath);
    }
    if (Logging || Options.metricsAddress != nullptr) {
        StartProbeSweep(Logging);
        Sweeping = 1;
    }
    if (Options.metricsAddress != nullptr)
        StartMetricsServer();
    WhenFatal(EndRecording);
}

static void FinishLocked()
{
    if (Finished)
        return;
    Finished = 1;
    StopMetricsServer();
    if (Sweeping)
        FinishProbeSweep();
    if (Logging)
        FinishProbeLog();
}

void FinishRecording()
{
    std::lock_guard<std::mutex> guard(*FinishLock);
    FinishLocked();
}

void EndRecording()
{
    std::lock_guard<std::mutex> guard(*FinishLock);
    Ending = 1;
    FinishLocked();
}

void ResumeRecording()
{
    std::lock_guard<std::mutex> guard(*FinishLock);
    if (Ending || !Finished)
        return;
    Finished = 0;
    // The log first: a finished log drops what it is handed, and the sweep hands at once what
    // was settled meanwhile.
    if (Logging)
        ResumeProbeLog();
    if (Sweeping)
        ResumeProbeSweep();
    if (Options.metricsAddress != nullptr)
        ResumeMetricsServer();
}
