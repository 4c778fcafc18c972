// Runs the real probers and store on the given targets and prints what the store recorded.
// Built twice: probe_bench with the raw-socket ICMP prober, probe_bench_noadmin with the
// echo-service one; "http://" targets go to the HTTP prober in both.
//
//   probe_bench [-p PERIOD] [-d SECONDS] [-tail SECONDS] [-dump] HOST...
//
// Phase 1 probes every target at PERIOD (default 0.02) for -d seconds (default 10). Then the
// ICMP probers are slowed to one probe a second for -tail seconds (default 0), so that the
// store's sweep reaches every probe of phase 1 while no new load arrives. Printed at the end:
//   phase1 seconds=S sent=N replies=N            (sums over the hosts, at the end of phase 1)
//   host=I sent=N replies=N lost=N waiting=N unaccounted=N
//   rss_kib=N
// and with -dump, for host 0, one line per slot still in the ring:
//   probe cycle=N send=S reply=S                 (reply 0 = waiting, -1 = lost)
// unaccounted = sent - replies - lost - waiting: probes the store neither answered nor lost
// (a failed send forgets its slot; the ring holds only the last 8192 probes).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/command_line.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "probes/http_prober.h"
#include "probes/icmp_prober.h"
#include "probes/start_up.h"
#include "tests/lib/harness_report.h"

static uint64_t Waiting(HostStats* h)
{
    uint64_t n = 0;
    for (int s = 0; s < RingSize; s++) {
        double sent = h->sendTime[s].load();
        if (sent != 0 && h->replyTime[s].load() == 0)
            n++;
    }
    return n;
}

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
    double seconds = 10, tail = 0;
    bool dump = false;
    int k = 1;
    for (; k < argc && argv[k][0] == '-'; k++) {
        if (strcmp(argv[k], "-dump") == 0)
            dump = true;
        else if (k + 1 < argc && strcmp(argv[k], "-p") == 0)
            PingPeriod = (float)atof(argv[++k]);
        else if (k + 1 < argc && strcmp(argv[k], "-d") == 0)
            seconds = atof(argv[++k]);
        else if (k + 1 < argc && strcmp(argv[k], "-tail") == 0)
            tail = atof(argv[++k]);
        else
            break;
    }
    int hostCount = argc - k;
    if (hostCount < 1 || argv[k][0] == '-') {
        fprintf(stderr, "usage: probe_bench [-p PERIOD] [-d SECONDS] [-tail SECONDS] [-dump] HOST...\n");
        return 2;
    }
    if (NetStartup() != 0) {
        fprintf(stderr, "cannot start sockets\n");
        return 2;
    }
    SeedSessionPattern();
    AllocateTargets(hostCount);
    for (int i = 0; i < hostCount; i++)
        StartProber(argv[k + i], i, 0, nullptr);

    double start = NowSeconds();
    SleepUntil(start + seconds);
    uint64_t sent1 = 0, replies1 = 0;
    for (int i = 0; i < hostCount; i++) {
        sent1 += HostStatsArray[i].sequence.load();
        replies1 += HostStatsArray[i].replyCount.load();
    }
    double phase1 = NowSeconds() - start;
    PingPeriod = 1.0f; // the ICMP probers read it before every pause
    SleepUntil(start + seconds + tail);

    printf("phase1 seconds=%.6f sent=%llu replies=%llu\n", phase1, (unsigned long long)sent1,
        (unsigned long long)replies1);
    for (int i = 0; i < hostCount; i++) {
        HostStats* h = &HostStatsArray[i];
        uint64_t sent = h->sequence.load();
        uint64_t replies = h->replyCount.load(), lost = h->lossCount.load();
        uint64_t waiting = Waiting(h);
        printf("host=%d sent=%llu replies=%llu lost=%llu waiting=%llu unaccounted=%lld\n", i,
            (unsigned long long)sent, (unsigned long long)replies, (unsigned long long)lost,
            (unsigned long long)waiting, (long long)(sent - replies - lost - waiting));
    }
    printf("rss_kib=%ld\n", StatusKib("VmRSS:"));
    if (dump) {
        HostStats* h = &HostStatsArray[0];
        for (int s = 0; s < RingSize; s++) {
            double sent = h->sendTime[s].load();
            if (sent != 0)
                printf("probe cycle=%u send=%.9f reply=%.9f\n", h->sendCycle[s].load(), sent, h->replyTime[s].load());
        }
    }
    fflush(stdout);
    EndProcess(0);
}
