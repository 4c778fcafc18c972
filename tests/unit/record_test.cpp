// What the recorders take from the store and what they write: the settling of probes, the log's
// lines, the window's percentiles and jitter, the metrics request reader and address parser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/store.h"
#include "record/exposition.h"
#include "record/metrics_request.h"
#include "record/metrics_server.h"
#include "record/probe_log.h"
#include "record/probe_sweep.h"
#include "record/window_figures.h"

namespace {

const double T0 = 1000.0; // a clock reading well above 1.0

// Probe n sent at T0 + n * 0.02 by an ICMP prober (sequence advanced after the send).
void SendIcmp(HostStats* h, uint32_t n)
{
    RecordSendAt(h, n, T0 + n * 0.02);
    h->sequence.store(n + 1);
}

} // namespace

TEST(Record, SettlesEachProbeByTheStoreRules)
{
    struct Case {
        const char* name;
        int http;
        double rtt; // s; < 0 = no reply
        double age; // s after the send when the sweep looks
        int expect; // SettleProbe's answer
        int result;
    } cases[] = {
        {"answered", 0, 0.005, 0.01, 1, ProbeOk},
        {"waiting", 0, -1, 1.0, 0, 0},
        {"waiting past the timeout, not yet swept", 0, -1, 4.5, 0, 0},
        {"past the timeout and the margin", 0, -1, 5.1, 1, ProbeLost},
        {"http answered", 1, 0.002, 0.01, 1, ProbeOk},
        {"http waiting", 1, -1, 2.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllocateHostStats(1);
        HostStats* h = &HostStatsArray[0];
        uint32_t n = FirstProbeNumber(c.http);
        RecordSendAt(h, n, T0);
        h->sequence.store(c.http ? n : n + 1);
        if (c.rtt >= 0)
            RecordReplyAt(h, n, T0 + c.rtt, T0 + c.rtt);
        SettledProbe p{};
        EXPECT_EQ(SettleProbe(h, n, T0 + c.age, &p), c.expect);
        if (c.expect == 1) {
            EXPECT_EQ(p.result, c.result);
            EXPECT_EQ(p.number, n);
            if (c.result == ProbeOk) {
                EXPECT_NEAR(p.roundTrip, c.rtt, 1e-9);
            }
        }
    }
}

TEST(Record, SweepOrderLossAndReuse)
{
    AllocateHostStats(1);
    HostStats* h = &HostStatsArray[0];
    SettledProbe p{};
    // Not sent yet.
    EXPECT_EQ(SettleProbe(h, 0, T0, &p), 0);
    // Probe 0 unanswered, swept lost by a send 4.02 s later: lost at once, without the margin.
    for (uint32_t n = 0; n <= 202; n++)
        SendIcmp(h, n);
    EXPECT_EQ(SettleProbe(h, 0, T0 + 4.04, &p), 1);
    EXPECT_EQ(p.result, ProbeLost);
    // A reply recorded for a later probe does not settle the one before it.
    RecordReplyAt(h, 202, T0 + 202 * 0.02 + 0.001, T0 + 202 * 0.02 + 0.001);
    EXPECT_EQ(SettleProbe(h, 201, T0 + 202 * 0.02 + 0.01, &p), 0);
    EXPECT_EQ(SettleProbe(h, 202, T0 + 202 * 0.02 + 0.01, &p), 1);
    EXPECT_EQ(p.result, ProbeOk);
    EXPECT_NEAR(p.roundTrip, 0.001, 1e-9);
    // A slot being claimed for a later probe is not read as that probe's, nor as the old one's.
    AllocateHostStats(1);
    h = &HostStatsArray[0];
    RecordSendAt(h, 1, T0);
    RecordReplyAt(h, 1, T0 + 0.001, T0 + 0.001);
    h->slotState[1].store(SlotWord(8193, SlotEmpty));
    EXPECT_EQ(SettleProbe(h, 8193, T0 + 200, &p), 0);
    // Once the ring has come round past a probe, it is missed, and said so.
    RecordSendAt(h, 8193, T0 + 200);
    EXPECT_EQ(SettleProbe(h, 1, T0 + 200, &p), -1);
    EXPECT_EQ(SettleProbe(h, 8193, T0 + 200.001, &p), 0);
}

// A failed send is told by its own slot's note, whenever the sweep comes by and however many
// probes went out since; a later send in the slot clears it.
TEST(Record, FailedSendNotedInItsSlot)
{
    AllocateHostStats(1);
    HostStats* h = &HostStatsArray[0];
    for (uint32_t n = 0; n < 5; n++)
        SendIcmp(h, n);
    NoteSendFailed(h, 1);
    NoteSendFailed(h, 3 + RingSize); // not the probe its slot holds: nothing
    SettledProbe p{};
    ASSERT_EQ(SettleProbe(h, 1, T0 + 10, &p), 1);
    EXPECT_EQ(p.result, ProbeSendFailed);
    ASSERT_EQ(SettleProbe(h, 3, T0 + 10, &p), 1);
    EXPECT_EQ(p.result, ProbeLost);
    SendIcmp(h, 1 + RingSize);
    ASSERT_EQ(SettleProbe(h, 1 + RingSize, T0 + 1000, &p), 1);
    EXPECT_EQ(p.result, ProbeLost);
}

// Each HTTP reply's status stays with its own probe, however far behind the sweep comes: three
// replies recorded (200, 404, 503) before it looks at any.
TEST(Record, EachHttpReplyKeepsItsStatus)
{
    AllocateHostStats(1);
    HostStats* h = &HostStatsArray[0];
    const int16_t statuses[] = {200, 404, 503};
    uint32_t first = FirstProbeNumber(1);
    for (uint32_t i = 0; i < 3; i++) {
        uint32_t n = first + i;
        RecordSendAt(h, n, T0 + i * 0.02);
        h->sequence.store(n);
        h->probeNote[n & RingMask].store(statuses[i]);
        h->httpStatus.store(statuses[i]);
        RecordReplyAt(h, n, T0 + i * 0.02 + 0.005, T0 + i * 0.02 + 0.005);
    }
    for (uint32_t i = 0; i < 3; i++) {
        SettledProbe p{};
        ASSERT_EQ(SettleProbe(h, first + i, T0 + 1, &p), 1);
        EXPECT_EQ(p.result, ProbeOk);
        EXPECT_EQ(p.httpStatus, statuses[i]);
    }
    // A probe not answered has no status, whatever its slot held a ring before.
    uint32_t later = first + RingSize;
    RecordSendAt(h, later, T0 + 200);
    h->sequence.store(later);
    SettledProbe p{};
    ASSERT_EQ(SettleProbe(h, later, T0 + 206, &p), 1);
    EXPECT_EQ(p.result, ProbeLost);
    EXPECT_EQ(p.httpStatus, 0);
}

TEST(Record, LogLines)
{
    struct TimeCase {
        int64_t us;
        const char* text;
    } times[] = {
        {0, "1970-01-01T00:00:00.000000Z"},
        {951782400123456, "2000-02-29T00:00:00.123456Z"},
        {1798416000999999, "2026-12-28T00:00:00.999999Z"},
        {4102444799000001, "2099-12-31T23:59:59.000001Z"},
    };
    char text[256];
    for (const TimeCase& c : times) {
        FormatIsoTime(c.us, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    struct LineCase {
        const char* target;
        int result;
        double rtt;
        int status;
        const char* line;
    } lines[] = {
        {"10.0.0.1", ProbeOk, 0.0123456, 0, "1970-01-01T00:00:00.000000Z,10.0.0.1,7,ok,,12.346\n"},
        {"10.0.0.1", ProbeLost, 0, 0, "1970-01-01T00:00:00.000000Z,10.0.0.1,7,lost,,\n"},
        {"10.0.0.1", ProbeSendFailed, 0, 0, "1970-01-01T00:00:00.000000Z,10.0.0.1,7,send-failed,,\n"},
        {"http://h/a,b", ProbeOk, 0.001, 200, "1970-01-01T00:00:00.000000Z,\"http://h/a,b\",7,ok,200,1.000\n"},
        {"http://h/\"q\"", ProbeOk, 0.0000005, 404, "1970-01-01T00:00:00.000000Z,\"http://h/\"\"q\"\"\",7,ok,404,0.001\n"},
    };
    for (const LineCase& c : lines) {
        SCOPED_TRACE(c.target);
        SettledProbe p{0, 7, c.result, T0, c.rtt, c.status};
        int n = FormatProbeLine(c.target, 0, &p, c.status, text, sizeof text);
        EXPECT_STREQ(text, c.line);
        EXPECT_EQ(n, (int)strlen(c.line));
    }
}

TEST(Record, WindowFigures)
{
    AllocateHostStats(1);
    HostStats* h = &HostStatsArray[0];
    // 100 probes, round trips 1..100 ms in send order, probe 50 lost.
    for (uint32_t n = 0; n < 100; n++) {
        SendIcmp(h, n);
        if (n != 50)
            RecordReplyAt(h, n, T0 + n * 0.02 + (n + 1) * 0.001, T0 + n * 0.02 + (n + 1) * 0.001);
    }
    WindowFigures f;
    static double scratch[RingSize];
    ComputeWindowFigures(h, 320, scratch, &f);
    EXPECT_EQ(f.replies, 99);
    EXPECT_EQ(f.lost, 1);
    EXPECT_NEAR(f.last, 0.100, 1e-9);
    EXPECT_NEAR(f.min, 0.001, 1e-9);
    EXPECT_NEAR(f.max, 0.100, 1e-9);
    EXPECT_NEAR(f.p50, 0.050, 1e-9); // rank 50 of 1..50, 52..100
    EXPECT_NEAR(f.p95, 0.096, 1e-9); // rank 95 of 99; from rank 51 on the value is one more
    EXPECT_NEAR(f.p99, 0.100, 1e-9); // rank 99 of 99: the largest
    // Consecutive replies differ by 1 ms, by 2 ms across the lost one: 99 ms over 98 steps.
    EXPECT_NEAR(f.jitter, 0.099 / 98, 1e-9);
    // Only the newest 10 in view.
    ComputeWindowFigures(h, 10, scratch, &f);
    EXPECT_EQ(f.replies, 10);
    EXPECT_NEAR(f.min, 0.091, 1e-9);
    EXPECT_NEAR(f.jitter, 0.001, 1e-9);
    // Nothing answered: not numbers, as the panel shows them.
    AllocateHostStats(1);
    ComputeWindowFigures(&HostStatsArray[0], 320, scratch, &f);
    EXPECT_EQ(f.replies, 0);
    EXPECT_TRUE(std::isnan(f.p50) && std::isnan(f.jitter) && std::isnan(f.min));
}

TEST(Record, MetricsRequests)
{
    std::string huge = "GET /metrics HTTP/1.1\r\nX: " + std::string(9000, 'a');
    struct Case {
        std::string request;
        int status;
        int head;
    } cases[] = {
        {"GET /metrics HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\n", 200, 0},
        {"GET /metrics?x=1 HTTP/1.0\r\n\r\n", 200, 0},
        {"HEAD /metrics HTTP/1.1\r\n\r\n", 200, 1},
        {"GET /metrics HTTP/1.1\n\n", 200, 0},
        {"GET /metrics HTTP/1.1\r\nHost: x\r\n", RequestIncomplete, 0},
        {"GET /metric", RequestIncomplete, 0},
        {"", RequestIncomplete, 0},
        {"GET / HTTP/1.1\r\n\r\n", 404, 0},
        {"GET /metricsx HTTP/1.1\r\n\r\n", 404, 0},
        {"POST /metrics HTTP/1.1\r\n\r\n", 405, 0},
        {"GET /metrics HTTP/2.0\r\n\r\n", 400, 0},
        {"GET /metrics\r\n\r\n", 400, 0},
        {"GET  /metrics HTTP/1.1\r\n\r\n", 400, 0},
        {"GET /metrics HTTP/1.1\r\nno colon\r\n\r\n", 400, 0},
        {"\r\n\r\n", 400, 0},
        {std::string("GET /metrics HTTP/1.1\r\nX: \0\r\n\r\n", 32), 200, 0},
        {huge, 431, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        int head = -1;
        EXPECT_EQ(ParseMetricsRequest(c.request.data(), (int)c.request.size(), &head), c.status);
        EXPECT_EQ(head, c.head);
    }
}

TEST(Record, ListenAddressesAndLabels)
{
    struct Case {
        const char* text;
        int ok;
        const char* address;
        unsigned port;
    } cases[] = {
        {"9100", 0, "127.0.0.1", 9100},
        {":9100", 0, "127.0.0.1", 9100},
        {"0.0.0.0:9100", 0, "0.0.0.0", 9100},
        {"[::1]:80", 0, "::1", 80},
        {"[::]:65535", 0, "::", 65535},
        {"::1:80", -1, "", 0},
        {"host:0", -1, "", 0},
        {"1.2.3.4:65536", -1, "", 0},
        {"1.2.3.4:", -1, "", 0},
        {"1.2.3.4:9x", -1, "", 0},
        {"[::1]80", -1, "", 0},
        {"1.2.3.4:0000009100", -1, "", 0},
        {"", -1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char address[64] = "";
        uint16_t port = 0;
        EXPECT_EQ(ParseListenAddress(c.text, address, sizeof address, &port), c.ok);
        if (c.ok == 0) {
            EXPECT_STREQ(address, c.address);
            EXPECT_EQ(port, c.port);
        }
    }
    char out[64];
    EscapeLabelValue("a\\b\"c\nd", out, sizeof out);
    EXPECT_STREQ(out, "a\\\\b\\\"c\\nd");
}

TEST(Record, Options)
{
    const char* args[] = {"trovik", "-l", "-", "--shots", "/tmp", "--metrics", "9100", "host", "--log", "x.csv"};
    FreeHostList();
    ParsedArguments out;
    ParseArguments(10, (char**)args, &out);
    EXPECT_EQ(out.usage, 0);
    EXPECT_STREQ(out.logPath, "x.csv");
    EXPECT_STREQ(out.shotsDirectory, "/tmp");
    EXPECT_STREQ(out.metricsAddress, "9100");
    const char* unknown[] = {"trovik", "--logs", "x", "host"};
    ParseArguments(4, (char**)unknown, &out);
    EXPECT_EQ(out.usage, 1);
    FreeHostList();
}
