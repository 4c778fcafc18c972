// Runs the real probers of trovik (raw-socket ICMP and HTTP) on any mix of targets in one
// process, as the entry starts them, and reports what the store and the process show. Used by
// the fault tests and the soak benchmark; nothing here goes into the product.
//
//   fault_probe [-p PERIOD] [-t SECONDS] [-r REPORT_S] [-w WRAP] TARGET...
//
// A TARGET beginning with http:// is probed over HTTP, any other over ICMP. -w starts every ICMP
// host's sequence WRAP probes below 2^32, so that it wraps during the run. Every REPORT_S seconds
// (default 1) one line:
//   t=<s> cpu=<s of CPU so far> tasks=<threads> rss_kb=<resident KiB> fds=<open descriptors>
// and one per host:
//   host=<i> sent=<probes sent> replies=<n> losses=<n> failed=<0|1> answered=<n> waiting=<n>
//   lost=<n> newest_answered=<n> min_ms=<x> max_ms=<x>
// (answered, waiting and lost: slots among the newest 400 probes, more than the graph shows;
// newest_answered and newest_median_ms: the answered among the newest 100 and the median of their
// round trips), then
// "text=<status text, line breaks as \n>" and "end". Ends itself after SECONDS (default: runs
// until killed) with status 0.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "probes/http_prober.h"
#include "probes/icmp_prober.h"
#include "probes/start_up.h"
#include "tests/lib/harness_report.h"

enum { GraphProbes = 400 };

static uint32_t StartSequence[4096]; // per host, the sequence it started from
static bool IsHttp[4096];

// utime + stime in USER_HZ (100), and the resident set from /proc.
static void ProcessFigures(double* cpu, long* rssKb)
{
    *cpu = -1;
    *rssKb = -1;
    char stat[4096];
    FILE* f = fopen("/proc/self/stat", "r");
    if (f != nullptr) {
        size_t n = fread(stat, 1, sizeof stat - 1, f);
        fclose(f);
        stat[n] = 0;
        const char* s = strrchr(stat, ')');
        unsigned long long utime = 0, stime = 0;
        if (s != nullptr && sscanf(s + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2)
            *cpu = (double)(utime + stime) / 100.0;
    }
    f = fopen("/proc/self/statm", "r");
    if (f != nullptr) {
        long size = 0, resident = 0;
        if (fscanf(f, "%ld %ld", &size, &resident) == 2)
            *rssKb = resident * 4;
        fclose(f);
    }
}

static void ReportHost(int i)
{
    HostStats* h = &HostStatsArray[i];
    // One snapshot: the counts between two equal readings of the sequence. A probe is counted
    // only after its send moved the sequence on, so the counts can exceed the probes sent only
    // if the store counted one twice, and no probe sent after the counts is taken as unanswered.
    // If the sends never pause (period 0), the second reading still bounds the counts.
    const std::memory_order acquire = std::memory_order_acquire;
    uint64_t replies = 0, losses = 0;
    uint32_t sequence = h->sequence.load(acquire);
    for (int attempt = 0; attempt < 100; attempt++) {
        uint32_t before = sequence;
        replies = h->replyCount.load(acquire);
        losses = h->lossCount.load(acquire);
        sequence = h->sequence.load(acquire);
        if (sequence == before)
            break;
    }
    // ICMP: sequence is the next probe; HTTP: the last one sent.
    uint32_t next = IsHttp[i] ? sequence + 1 : sequence;
    uint32_t sent = IsHttp[i] ? sequence : sequence - StartSequence[i];
    int answered = 0, waiting = 0, lost = 0, newest = 0;
    double newestRtt[100];
    for (uint32_t k = 1; k <= GraphProbes && k <= sent; k++) {
        uint32_t s = (next - k) & RingMask;
        double send = h->sendTime[s].load(), reply = h->replyTime[s].load();
        if (reply > send) {
            answered++;
            if (k <= 100)
                newestRtt[newest++] = (reply - send) * 1000;
        } else if (reply < -0.5)
            lost++;
        else if (send != 0)
            waiting++;
    }
    std::sort(newestRtt, newestRtt + newest);
    double median = newest == 0 ? -1 : newest % 2 ? newestRtt[newest / 2] : (newestRtt[newest / 2 - 1] + newestRtt[newest / 2]) / 2;
    double minRtt = h->minRtt.load();
    printf("host=%d sent=%u replies=%llu losses=%llu failed=%d answered=%d waiting=%d lost=%d newest_answered=%d "
           "newest_median_ms=%.3f min_ms=%.3f max_ms=%.3f\n",
        i, sent, (unsigned long long)replies, (unsigned long long)losses, (int)h->sendFailed.load(),
        answered, waiting, lost, newest, median, minRtt >= MinRttSentinel ? -1.0 : minRtt * 1000, h->maxRtt.load() * 1000);
}

static void Report(double t, int hostCount)
{
    double cpu;
    long rss;
    ProcessFigures(&cpu, &rss);
    printf("t=%.1f cpu=%.2f tasks=%d rss_kb=%ld fds=%d\n", t, cpu, CountEntries("/proc/self/task"), rss,
        CountEntries("/proc/self/fd"));
    for (int i = 0; i < hostCount; i++)
        ReportHost(i);
    char text[ErrorTextSize];
    CopyErrorText(text);
    PrintEscaped("text=", text);
    printf("\nend\n");
    fflush(stdout);
}

int main(int argc, char** argv)
{
    SeedSessionPattern();
    double seconds = 0, reportEvery = 1;
    uint32_t wrap = 0;
    int a = 1;
    for (; a + 1 < argc && argv[a][0] == '-' && argv[a][1] != 0 && argv[a][2] == 0; a += 2) {
        const char* v = argv[a + 1];
        switch (argv[a][1]) {
        case 'p': PingPeriod = (float)atof(v); break;
        case 't': seconds = atof(v); break;
        case 'r': reportEvery = atof(v); break;
        case 'w': wrap = (uint32_t)strtoul(v, nullptr, 10); break;
        default: a = argc; break;
        }
    }
    int hostCount = argc - a;
    if (a >= argc || hostCount > 4096) {
        fprintf(stderr, "usage: fault_probe [-p PERIOD] [-t SECONDS] [-r REPORT_S] [-w WRAP] TARGET...\n");
        return 2;
    }
    if (NetStartup() != 0)
        return 2;
    AllocateTargets(hostCount);
    for (int i = 0; i < hostCount; i++) {
        const char* target = argv[a + i];
        IsHttp[i] = strncmp(target, "http://", 7) == 0;
        if (!IsHttp[i]) {
            StartSequence[i] = wrap != 0 ? (uint32_t)(0u - wrap) : 0;
            HostStatsArray[i].sequence.store(StartSequence[i]);
        }
        StartProber(target, i, 0, nullptr);
    }
    printf("started hosts=%d\n", hostCount);
    fflush(stdout);
    double start = NowSeconds();
    for (int k = 1;; k++) {
        double wake = start + k * reportEvery;
        // Sweeps as the frame loop does, every 0.1 s, until the report is due.
        for (double now = NowSeconds(); wake > now; now = NowSeconds()) {
            SweepLosses();
            double pause = wake - now < 0.1 ? wake - now : 0.1;
            SleepMilliseconds((unsigned)(pause * 1000));
        }
        Report(k * reportEvery, hostCount);
        // Ends after the report due at the run's length, by its schedule, not by the clock: a
        // report that came more than one interval late (starved under a sanitizer on 2 cores)
        // ended the run before the last one was written.
        if (seconds > 0 && k * reportEvery >= seconds - 1e-9)
            EndProcess(0);
    }
}
