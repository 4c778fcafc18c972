#pragma once
// The shared clock: seconds from an arbitrary origin, every reading well above 1.0.
double NowSeconds();
// Sleeps whole milliseconds, as the probers and the frame loop pace themselves.
void SleepMilliseconds(unsigned int milliseconds);
