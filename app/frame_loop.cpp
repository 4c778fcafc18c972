/*
 * Repeats one cycle on the calling thread until the program ends: sweep the losses, draw a frame,
 * sleep until the next is due. A frame first handles the waiting window events, so a key press
 * already shows in the panels drawn after it. The panels read the host list and the view flags
 * that HandleKey changes.
 */
#include "app/frame_loop.h"

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"
#include "record/picture.h"
#include "record/recording.h"
#include "record/window_figures.h"
#include "views/graph_panel.h"
#include "views/histogram_panel.h"

double FramePeriodFor(float pingPeriod)
{
    double p = pingPeriod;
    // Only NaN differs from itself; both bounds below would compare false and let it through.
    if (p != p)
        return 0.03;
    if (p < 0.03)
        p = 0.03;
    if (p > 0.2)
        p = 0.2;
    return p;
}

unsigned PaceFrame(double* schedule, double period, double now)
{
    // With a schedule of 10.0, a period of 0.03 and now at 10.0045, 0.0255 s remain and 25 ms are
    // returned. The schedule moves by the period, not to now, so a late frame shortens the sleeps
    // after it.
    double remaining = period - (now - *schedule);
    *schedule += period;
    if (!(remaining > 0))
        return 0;
    int32_t microseconds = (int32_t)(remaining * 1000000);
    return (unsigned)(microseconds / 1000);
}

// The window's keys go to HandleKey; a closed window ends the program.
static void HandleWindowEvents()
{
    int key = 0, kind;
    while ((kind = WindowNextEvent(&key)) != WindowNoEvent) {
        if (kind == WindowClosed)
            EndProgram();
        HandleKey(key, kind == WindowKeyDown ? 1 : 0);
    }
}

void ComposeFrame()
{
    HandleWindowEvents();
    GfxClearFrame();
    GfxColor = 0xFFFFFFFF;
    GfxGetSize(&WindowWidth, &WindowHeight);
    NoteWindowColumns(WindowWidth);
    // i follows the list, so it matches the host index StartProbers gives the same node.
    int i = 0;
    for (HostNode* node = HostList; node != nullptr; node = node->next, i++) {
        if (ShowGraph)
            DrawGraphPanel(node->target, (uint32_t)HostCount, i);
        if (ShowHistogram)
            DrawHistogramPanel(node->target, (uint32_t)HostCount, i);
    }
    // A copy: probers may rewrite the text while the frame draws it.
    static char status[ErrorTextSize];
    CopyErrorText(status);
    GfxPenX = 100;
    GfxPenY = 100;
    GfxColor = 0xFF0000FF;
    GfxText(status, 3);
}

void DrawFrame()
{
    ComposeFrame();
    // Must come before the swap, after which the back buffer's contents are undefined.
    SaveRequestedPicture(WindowWidth, WindowHeight);
    GfxSwapBuffers();
}

void RunFrameLoop(double scheduleStart)
{
    WindowWhenLost(EndProgram);
    double period = FramePeriodFor(PingPeriod);
    // Start-up time counts as lateness, so the first frames may run without a sleep until the
    // schedule catches up.
    double schedule = scheduleStart;
    for (;;) {
        SweepLosses();
        DrawFrame();
        unsigned ms = PaceFrame(&schedule, period, NowSeconds());
        if (ms > 0)
            SleepMilliseconds(ms);
    }
}

void HandleKey(int key, int isDown)
{
    switch (key) {
    case 'c':
        ClearStats();
        break;
    case 'f':
        if (isDown)
            ShowGraph = !ShowGraph;
        // One panel stays visible: switching off the graph while it is alone turns the histogram
        // on. Key m mirrors this.
        if (!ShowGraph)
            ShowHistogram = 1;
        break;
    case 'm':
        if (isDown)
            ShowHistogram = !ShowHistogram;
        if (!ShowHistogram)
            ShowGraph = 1;
        break;
    case 's':
        if (isDown)
            RequestPicture();
        break;
    case 'r': {
        // The running monitor is kept when no new one could be started. The recorders finish
        // first: the new program appends to the same log and listens on the same port.
        FinishRecording();
        char reason[256];
        if (RestartProcess(reason, sizeof reason) != 0) {
            SetErrorText("Cannot restart: %s", reason);
            ResumeRecording();
            break;
        }
        // Not EndProgram, as the recording has already been finished above.
        EndProcess(0);
    }
    case 'q':
        EndProgram();
    default:
        break;
    }
}

void EndProgram()
{
    FinishRecording();
    EndProcess(0);
}
