#pragma once
// HTTP HEAD probing of "http://" targets over one kept-alive connection per target.

// hostText is the target after "http://"; it lives as long as the process.
void StartHttpProber(const char* hostText, double period, int hostIndex);
