/*
 * Readies the payload pattern and the per-host store, then starts a target's prober, chosen by the
 * scheme its text begins with. AllocateTargets comes before StartProber, whose probers record into
 * the store.
 */
#include "probes/start_up.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "probes/http_prober.h"

void SeedSessionPattern()
{
    // Through uint64_t a large value wraps into unsigned; converting such a double directly would
    // be undefined.
    srand((unsigned)(uint64_t)(NowSeconds() * 100000));
    for (int i = 0; i < 8; i++)
        SessionPattern[i] = (unsigned char)rand();
}

void AllocateTargets(int count)
{
    AllocateHostStats(count);
    HostCount = count;
}

void StartProber(const char* target, int hostIndex, int family, IcmpProber* icmp)
{
    if (strncmp(target, "https://", 8) == 0) {
        StartHttpsProber(target + 8, (double)PingPeriod, hostIndex, HttpsInsecure, family);
        return;
    }
    if (strncmp(target, "http://", 7) == 0) {
        StartHttpProber(target + 7, (double)PingPeriod, hostIndex, family);
        return;
    }
    if (icmp == nullptr)
        icmp = CreateIcmpProber(target, family);
    // Before the threads start: both read hostIndex without a lock.
    SetIcmpProberHost(icmp, hostIndex);
    if (StartThread(PingThread, icmp) != 0 || StartThread(ListenThread, icmp) != 0)
        FatalError(-1, "Error: cannot start the ICMP prober's threads\n");
}
