#include "record/recording.h"

#include "record/metrics_server.h"
#include "record/picture.h"
#include "record/probe_log.h"
#include "record/probe_sweep.h"

static int Logging; // 1 = the probe log runs
static int Sweeping; // 1 = the sweep thread runs

static RecordingOptions Options;

void PrepareRecording(const RecordingOptions* options)
{
    Options = *options;
    SetPictureDirectory(options->shotsDirectory);
    if (options->metricsAddress != nullptr)
        ListenForMetrics(options->metricsAddress);
}

void StartRecording()
{
    Logging = Options.logPath != nullptr;
    if (Logging)
        StartProbeLog(Options.logPath);
    if (Logging || Options.metricsAddress != nullptr) {
        StartProbeSweep(Logging);
        Sweeping = 1;
    }
    if (Options.metricsAddress != nullptr)
        StartMetricsServer();
}

void FinishRecording()
{
    StopMetricsServer();
    if (Sweeping)
        FinishProbeSweep();
    if (Logging)
        FinishProbeLog();
}

void ResumeRecording()
{
    if (Sweeping)
        ResumeProbeSweep();
    if (Logging)
        ResumeProbeLog();
    if (Options.metricsAddress != nullptr)
        ResumeMetricsServer();
}
