// Runs the real HTTP prober for the net tests and reports what the store and the process show.
//
//   http_prober_run SECONDS PERIOD TARGET...
//
// TARGET is the text after "http://", or a whole "https://" target (with HTTP_RUN_INSECURE set
// in the environment, its certificate is not checked). Prints one JSON line before the probers start
// ({"base":...}) and then one every 100 ms until SECONDS have passed:
//   {"t":<NowSeconds>,"cpu":<s of CPU used>,"fds":<open fds>,"tasks":<threads>,"text":<ErrorText>,
//    "hosts":[[requestNumber,replies,lost,minRtt,maxRtt],...]}
// With HTTP_RUN_MEDIAN set, a last line {"median_ms":[...]} gives each host's median round trip.
// With HTTP_RUN_DUMP set, the last lines give every probe of host 0 still in its ring, as
// bench/probe_bench -dump does: probe cycle=N send=S reply=S (reply 0 = waiting, -1 = lost).
// With HTTP_RUN_EXHAUST_FILES set in the environment it first opens files until no more can be
// opened, so that the prober cannot create a socket (keep the limit low: ulimit -n).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "probes/http_prober.h"
#include "probes/start_up.h"
#include "tests/lib/harness_report.h"

// utime + stime of the whole process; /proc counts them in USER_HZ, 100 on Linux.
static double CpuSeconds()
{
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t p = stat.rfind(')');
    if (p == std::string::npos)
        return -1;
    const char* s = stat.c_str() + p + 2; // field 3 onwards
    long long fields[13];
    for (int i = 0; i < 13; i++) {
        while (*s == ' ')
            s++;
        char* end;
        fields[i] = i < 2 ? 0 : strtoll(s, &end, 10);
        while (*s != ' ' && *s != 0)
            s++;
    }
    return (double)(fields[11] + fields[12]) / 100.0; // fields 14 and 15
}

static std::string Quoted(const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c != 0; c++) {
        if (*c == '"' || *c == '\\')
            out += '\\', out += *c;
        else if ((unsigned char)*c < 0x20) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\u%04x", (unsigned char)*c);
            out += hex;
        } else
            out += *c;
    }
    return out + "\"";
}

static void Report(int hostCount)
{
    static char text[ErrorTextSize];
    CopyErrorText(text);
    std::string line;
    char head[160];
    snprintf(head, sizeof head, "{\"t\":%.6f,\"cpu\":%.2f,\"fds\":%d,\"tasks\":%d,\"text\":", NowSeconds(), CpuSeconds(),
        CountEntries("/proc/self/fd"), CountEntries("/proc/self/task"));
    line = head + Quoted(text) + ",\"hosts\":[";
    for (int i = 0; i < hostCount; i++) {
        HostStats& h = HostStatsArray[i];
        double minRtt = h.minRtt.load();
        char item[160];
        snprintf(item, sizeof item, "%s[%u,%llu,%llu,%.6f,%.6f]", i ? "," : "", h.sequence.load(),
            (unsigned long long)h.replyCount.load(), (unsigned long long)h.lossCount.load(),
            minRtt >= MinRttSentinel ? -1.0 : minRtt, h.maxRtt.load());
        line += item;
    }
    line += "]}\n";
    fputs(line.c_str(), stdout);
    fflush(stdout);
}

// For the benchmarks: the median round trip, ms, of the answered probes still in each ring.
static void ReportMedians(int hostCount)
{
    static double rtts[RingSize];
    printf("{\"median_ms\":[");
    for (int i = 0; i < hostCount; i++) {
        HostStats& h = HostStatsArray[i];
        int n = 0;
        for (int s = 0; s < RingSize; s++) {
            double sent = h.sendTime[s].load(), reply = h.replyTime[s].load();
            if (reply > sent && sent > 0)
                rtts[n++] = (reply - sent) * 1000;
        }
        std::sort(rtts, rtts + n);
        printf("%s%.4f", i ? "," : "", n ? rtts[n / 2] : -1.0);
    }
    printf("]}\n");
    fflush(stdout);
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: http_prober_run SECONDS PERIOD TARGET...\n");
        return 2;
    }
    double seconds = atof(argv[1]);
    PingPeriod = (float)atof(argv[2]);
    HttpsInsecure = getenv("HTTP_RUN_INSECURE") != nullptr;
    int hostCount = argc - 3;
    AllocateTargets(hostCount);
    if (getenv("HTTP_RUN_EXHAUST_FILES") != nullptr)
        while (fopen("/dev/null", "r") != nullptr) {
        }
    printf("{\"base\":1,\"fds\":%d,\"tasks\":%d}\n", CountEntries("/proc/self/fd"), CountEntries("/proc/self/task"));
    fflush(stdout);
    for (int i = 0; i < hostCount; i++) {
        const char* target = argv[3 + i];
        if (strncmp(target, "https://", 8) != 0) { // the text after "http://"
            char* whole = new char[strlen(target) + 8]; // lives until the process ends
            strcpy(whole, "http://");
            strcat(whole, target);
            target = whole;
        }
        StartProber(target, i, 0, nullptr);
    }
    double end = NowSeconds() + seconds;
    while (NowSeconds() < end) {
        SleepMilliseconds(100);
        Report(hostCount);
    }
    if (getenv("HTTP_RUN_MEDIAN") != nullptr)
        ReportMedians(hostCount);
    if (getenv("HTTP_RUN_DUMP") != nullptr)
        for (int s = 0; s < RingSize; s++) {
            HostStats& h = HostStatsArray[0];
            double sent = h.sendTime[s].load();
            if (sent != 0)
                printf("probe cycle=%u send=%.9f reply=%.9f\n", h.sendCycle[s].load(), sent, h.replyTime[s].load());
        }
    fflush(stdout);
    EndProcess(0);
}
