#pragma once
// The endless frame loop and the key commands.
#include <cstdint>

#include "views/window_size.h"

// Runs frames from the schedule's start (a NowSeconds reading taken at start-up); never returns.
[[noreturn]] void RunFrameLoop(double scheduleStart);
// For every key press (isDown 1) and release (0) of the window, key lowered by tolower.
void HandleKey(int key, int isDown);
// The normal end, status 0 (key q, the window closed): what is recorded is written out first.
[[noreturn]] void EndProgram();

// The steps of the loop, for the tests.
// The probe period bounded to 0.03 .. 0.2 s; 0.03 when it is not a number.
double FramePeriodFor(float pingPeriod);
// Advances the schedule by one period and returns the whole milliseconds to sleep until the
// next frame time (0 when the frame is late).
unsigned PaceFrame(double* schedule, double period, double now);
// One frame: events, clear, every host's panels, the status text, present.
void DrawFrame();
// The same frame up to the present: the picture stays in the back buffer (some of it maybe
// still in the batch).
void ComposeFrame();
