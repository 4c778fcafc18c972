#pragma once
// Starting the probers: the program's own way, which the harnesses that drive the probers call
// too, so that what they test is what runs.
#include "probes/icmp_prober.h"

// SessionPattern from the clock in units of 10 us: the bytes that mark this process's echo
// payloads.
void SeedSessionPattern();
// The store for count targets, and HostCount = count: the probers spread their schedules by it.
void AllocateTargets(int count);
// Starts the prober of one target, its probes stored under hostIndex: for an "http://" or
// "https://" target the HTTP prober (certificates checked unless HttpsInsecure), for any other
// the ICMP prober icmp (nullptr: one is created here for target and family) on its ping and
// listen threads. Both probe every PingPeriod. The store must be there.
void StartProber(const char* target, int hostIndex, int family, IcmpProber* icmp);
