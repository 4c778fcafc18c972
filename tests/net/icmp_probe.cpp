// Drives the raw-socket prober on real sockets for the net tests, as the entry does, and reports
// what the store holds. Nothing here goes into the product.
//
//   icmp_probe [-p PERIOD] [-s EXTRA] [-P PATTERN16HEX] [-r REPORT_S] HOST...
//
// Prints "pid=<n> pattern=<hex>" once the probers are created, then every REPORT_S seconds
// (default 1) one line per host, t being the report's scheduled time:
//   "t=<s> host=<i> sent=<n> replies=<n> losses=<n> failed=<0|1> median_ms=<x> min_ms=<x>
//    max_ms=<x> gap_min_ms=<x> gap_median_ms=<x> period_ms=<x>"
// (round trips over the answered slots of the ring, gaps between consecutive sends, and their
// mean: from the first send in the ring to the last, over the sends between), and
// "error=<status text, newlines as \n>" when the status text is not empty. Runs until killed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/raw_icmp.h"
#include "platform/threads.h"
#include "probes/icmp_prober.h"
#include "probes/start_up.h"
#include "tests/lib/harness_report.h"

static double Median(std::vector<double>& v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

static void ReportHost(double t, int i)
{
    HostStats* h = &HostStatsArray[i];
    uint32_t sent = h->sequence.load();
    std::vector<double> rtts, gaps;
    double previousSend = 0, firstSend = 0, lastSend = 0;
    int sends = 0;
    uint32_t first = sent > RingSize ? sent - RingSize : 0;
    for (uint32_t n = first; n < sent; n++) {
        uint32_t s = n & RingMask;
        double send = h->sendTime[s].load();
        double reply = h->replyTime[s].load();
        if (h->sendCycle[s].load() != n || send < 1.0) {
            previousSend = 0;
            continue;
        }
        if (reply > send)
            rtts.push_back((reply - send) * 1000);
        if (previousSend > 0)
            gaps.push_back((send - previousSend) * 1000);
        previousSend = send;
        if (firstSend == 0)
            firstSend = send;
        lastSend = send;
        sends++;
    }
    double minRtt = rtts.empty() ? -1 : *std::min_element(rtts.begin(), rtts.end());
    double maxRtt = rtts.empty() ? -1 : *std::max_element(rtts.begin(), rtts.end());
    double minGap = gaps.empty() ? -1 : *std::min_element(gaps.begin(), gaps.end());
    double medianRtt = Median(rtts);
    double medianGap = Median(gaps);
    printf("t=%g host=%d sent=%u replies=%llu losses=%llu failed=%d median_ms=%.4f min_ms=%.4f max_ms=%.4f "
           "gap_min_ms=%.3f gap_median_ms=%.3f period_ms=%.4f\n",
        t, i, sent, (unsigned long long)h->replyCount.load(), (unsigned long long)h->lossCount.load(),
        (int)h->sendFailed.load(), medianRtt, minRtt, maxRtt, minGap, medianGap,
        sends > 1 ? (lastSend - firstSend) * 1000 / (sends - 1) : -1.0);
}

static void ReportErrorText()
{
    char text[ErrorTextSize];
    CopyErrorText(text);
    if (text[0] == 0)
        return;
    PrintEscaped("error=", text);
    printf("\n");
}

static bool ParsePattern(const char* hex)
{
    if (strlen(hex) != 16)
        return false;
    for (int i = 0; i < 8; i++) {
        char byte[3] = {hex[2 * i], hex[2 * i + 1], 0};
        char* end;
        SessionPattern[i] = (unsigned char)strtoul(byte, &end, 16);
        if (*end != 0)
            return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    SeedSessionPattern();
    double reportEvery = 1;
    int a = 1;
    for (; a + 1 < argc && argv[a][0] == '-' && argv[a][1] != 0 && argv[a][2] == 0; a += 2) {
        const char* v = argv[a + 1];
        switch (argv[a][1]) {
        case 'p': PingPeriod = (float)atof(v); break;
        case 's': ExtraPingSize = (uint32_t)atoi(v); break;
        case 'r': reportEvery = atof(v); break;
        case 'P':
            if (!ParsePattern(v)) {
                fprintf(stderr, "bad pattern %s\n", v);
                return 2;
            }
            break;
        default: a = argc; break;
        }
    }
    if (a >= argc) {
        fprintf(stderr, "usage: icmp_probe [-p PERIOD] [-s EXTRA] [-P PATTERN16HEX] [-r REPORT_S] HOST...\n");
        return 2;
    }
    if (NetStartup() != 0) {
        fprintf(stderr, "cannot start sockets\n");
        return 2;
    }
    int hostCount = argc - a;
    AllocateTargets(hostCount);
    for (int i = 0; i < hostCount; i++)
        StartProber(argv[a + i], i, 0, nullptr);
    printf("pid=%d pattern=", CurrentProcessId());
    for (int i = 0; i < 8; i++)
        printf("%02x", SessionPattern[i]);
    printf("\n");

    double start = NowSeconds();
    for (int k = 1;; k++) {
        double wake = start + k * reportEvery;
        double now = NowSeconds();
        if (wake > now)
            SleepMilliseconds((unsigned)((wake - now) * 1000));
        for (int i = 0; i < hostCount; i++)
            ReportHost(k * reportEvery, i);
        ReportErrorText();
    }
}
