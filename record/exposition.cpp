/*
 * Renders the tallies and window figures of every host as one page of Prometheus text.
 * FormatMetricsText computes each host's window figures first, then writes family by family
 * through a bounded appender that cuts the text rather than overrun the buffer. MetricsTextBound
 * gives the buffer size to allocate. Labels, figures and scratch space are made on the first call
 * and kept, so HostCount and the targets must be settled by then and calls must not overlap.
 */
#include "record/exposition.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/command_line.h"
#include "record/probe_sweep.h"
#include "record/window_figures.h"

enum {
    // Has to cover the 12 samples HostSamples writes, one line per bucket, and the sum and count.
    LinesPerHost = 40, // samples of one host, the histogram's buckets included
    LineOverhead = 160, // a line's name, value and the kind label, target aside
};

// length leaves out the terminating zero and stays at most size - 1.
struct Text {
    char* out;
    int size;
    int length;
};

static void Append(Text* t, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void Append(Text* t, const char* format, ...)
{
    if (t->length >= t->size - 1)
        return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(t->out + t->length, (size_t)(t->size - t->length), format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not what it wrote. With size 100, length 90 and n
    // 25, only 9 characters fit: length becomes 99 and later appends do nothing.
    if (n > 0)
        t->length += n < t->size - t->length ? n : t->size - 1 - t->length;
}

int EscapeLabelValue(const char* text, char* out, int size)
{
    int n = 0;
    // Stops while two characters and the terminator still fit, so an escape pair is never split.
    for (const char* p = text; *p != 0 && n < size - 2; p++) {
        char c = *p;
        if (c == '\\' || c == '"' || c == '\n') {
            out[n++] = '\\';
            c = c == '\n' ? 'n' : c;
        }
        out[n++] = c;
    }
    out[n] = 0;
    return n;
}

int MetricsTextBound()
{
    int total = 4096;
    // Escaping can double a target, hence the factor 2: a 10-character target adds 40 * (160 + 20)
    // = 7200 bytes. The 4096 is for the HELP and TYPE lines, which do not grow with the hosts.
    for (int h = 0; h < HostCount; h++)
        total += LinesPerHost * (LineOverhead + 2 * (int)strlen(HostTarget(h)));
    return total;
}

// The families, in the order served. Counters and gauges take one sample per host.
enum Family {
    Sent, Replies, Lost, SendFailed, Last, Min, Max, Avg, Quantile, Jitter, FamilyCount
};
// Indexed by Family, so the rows keep the enum's order. A new family also needs a case in
// HostSamples, or its header is served without samples.
static const char* const FamilyNames[FamilyCount][3] = {
    {"trovik_probes_sent_total", "counter", "Probes sent to the target."},
    {"trovik_replies_total", "counter", "Probes answered within the timeout of 4 s."},
    {"trovik_lost_total", "counter", "Probes not answered within the timeout of 4 s."},
    {"trovik_send_failed_total", "counter", "Probes whose send failed."},
    {"trovik_round_trip_last_seconds", "gauge", "Round trip of the last answered probe."},
    {"trovik_round_trip_window_min_seconds", "gauge", "Smallest round trip of the probes in view."},
    {"trovik_round_trip_window_max_seconds", "gauge", "Largest round trip of the probes in view."},
    {"trovik_round_trip_window_avg_seconds", "gauge", "Mean round trip of the probes in view."},
    {"trovik_round_trip_window_quantile_seconds", "gauge", "Round-trip percentiles (nearest rank) of the probes in view."},
    {"trovik_jitter_window_seconds", "gauge",
        "Mean absolute difference of consecutive round trips of the probes in view."},
};

// extra is either empty or further labels starting with their own comma. NaN is spelled out
// because printf's spelling varies in case and sign.
static void Gauge(Text* t, const char* name, const char* labels, const char* extra, double value)
{
    if (std::isnan(value))
        Append(t, "%s{%s%s} NaN\n", name, labels, extra);
    else
        Append(t, "%s{%s%s} %.9g\n", name, labels, extra, value);
}

static void Counter(Text* t, const char* name, const char* labels, uint64_t value)
{
    Append(t, "%s{%s} %llu\n", name, labels, (unsigned long long)value);
}

// Each counter is loaded when its family is written, so the counters of one page may be moments
// apart.
static void HostSamples(Text* t, int family, int h, const char* labels, const WindowFigures* f)
{
    HostTally* tally = &HostTallies[h];
    const char* name = FamilyNames[family][0];
    switch (family) {
    case Sent: Counter(t, name, labels, ProbesSent(h)); break;
    case Replies: Counter(t, name, labels, tally->replies.load()); break;
    case Lost: Counter(t, name, labels, tally->lost.load()); break;
    case SendFailed: Counter(t, name, labels, tally->sendFailed.load()); break;
    case Last: {
        double last = tally->lastRoundTrip.load();
        // A negative round trip means there is none to show, served as NaN rather than as a time.
        Gauge(t, name, labels, "", last < 0 ? std::nan("") : last);
        break;
    }
    case Min: Gauge(t, name, labels, "", f->min); break;
    case Max: Gauge(t, name, labels, "", f->max); break;
    case Avg: Gauge(t, name, labels, "", f->avg); break;
    case Quantile:
        Gauge(t, name, labels, ",quantile=\"0.5\"", f->p50);
        Gauge(t, name, labels, ",quantile=\"0.95\"", f->p95);
        Gauge(t, name, labels, ",quantile=\"0.99\"", f->p99);
        break;
    case Jitter: Gauge(t, name, labels, "", f->jitter); break;
    default: break;
    }
}

// Buckets are served cumulatively: counts of 3, 2 and 1 become 3, 5 and 6. The count line reuses
// that total instead of the replies tally, so it equals the +Inf bucket even when replies arrive
// meanwhile.
static void Histogram(Text* t, int h, const char* labels)
{
    HostTally* tally = &HostTallies[h];
    uint64_t cumulative = 0;
    for (int b = 0; b < TallyBuckets; b++) {
        cumulative += tally->buckets[b].load();
        if (b == TallyBuckets - 1)
            Append(t, "trovik_round_trip_seconds_bucket{%s,le=\"+Inf\"} %llu\n", labels, (unsigned long long)cumulative);
        else
            Append(t, "trovik_round_trip_seconds_bucket{%s,le=\"%g\"} %llu\n", labels, TallyBucketBounds[b],
                (unsigned long long)cumulative);
    }
    Append(t, "trovik_round_trip_seconds_sum{%s} %.9g\n", labels, tally->roundTripSum.load());
    Append(t, "trovik_round_trip_seconds_count{%s} %llu\n", labels, (unsigned long long)cumulative);
}

static char** HostLabels; // per host: target="...",kind="..."; built on first use

static void BuildLabels()
{
    HostLabels = new char*[HostCount];
    for (int h = 0; h < HostCount; h++) {
        // Twice the length for escaping; the 64 holds the label names, quotes, kind and
        // terminator.
        int size = 2 * (int)strlen(HostTarget(h)) + 64;
        HostLabels[h] = new char[size];
        int n = snprintf(HostLabels[h], (size_t)size, "target=\"");
        n += EscapeLabelValue(HostTarget(h), HostLabels[h] + n, size - n);
        snprintf(HostLabels[h] + n, (size_t)(size - n), "\",kind=\"%s\"", HostIsHttp(h) ? "http" : "icmp");
    }
}

int FormatMetricsText(char* out, int size)
{
    if (HostLabels == nullptr)
        BuildLabels();
    static WindowFigures* figures = new WindowFigures[HostCount > 0 ? HostCount : 1];
    int columns = WindowColumns();
    static double* scratch = new double[RingSize];
    // Computed once per host before any text, so that its min, max, percentiles and jitter on one
    // page describe the same window.
    for (int h = 0; h < HostCount; h++)
        ComputeWindowFigures(&HostStatsArray[h], columns, scratch, &figures[h]);
    Text t{out, size, 0};
    out[0] = 0;
    // Families outside, hosts inside: the format wants all samples of a metric together under its
    // header.
    for (int family = 0; family < FamilyCount; family++) {
        Append(&t, "# HELP %s %s\n# TYPE %s %s\n", FamilyNames[family][0], FamilyNames[family][2],
            FamilyNames[family][0], FamilyNames[family][1]);
        for (int h = 0; h < HostCount; h++)
            HostSamples(&t, family, h, HostLabels[h], &figures[h]);
    }
    Append(&t, "# HELP trovik_round_trip_seconds Round trips of the answered probes.\n"
               "# TYPE trovik_round_trip_seconds histogram\n");
    for (int h = 0; h < HostCount; h++)
        Histogram(&t, h, HostLabels[h]);
    return t.length;
}
