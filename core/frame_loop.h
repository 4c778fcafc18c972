#pragma once
// The endless frame loop and the key commands.

// Runs frames from the schedule's start (a NowSeconds reading taken at start-up); never returns.
[[noreturn]] void RunFrameLoop(double scheduleStart);
// Called by the window for every key press (isDown 1) and release (0), key lowered by tolower.
void HandleKey(int key, int isDown);
