#pragma once
// HTTP HEAD probing of "http://" targets over one kept-alive connection per target.

// hostText is the target after "http://"; it lives as long as the process. A target that
// CheckHttpTarget refuses ends the process here with the fatal box and status -1.
void StartHttpProber(const char* hostText, double period, int hostIndex);

// For start-up, before the window opens: 0 when the target's request fits the prober's
// 8192-byte buffer; otherwise the refusal is in ErrorText and the result is -1.
int CheckHttpTarget(const char* hostText);
