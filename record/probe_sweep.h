#pragma once
// The probes as they are settled. A thread of its own walks each host's rings behind the
// probers, in probe order, and hands every probe once, when it is answered, lost or its send
// failed, to the log and to the tallies the metrics serve. It only reads the store, so the
// probers never wait for it.
#include <atomic>
#include <cstdint>

#include "core/store.h"

enum ProbeResult { ProbeOk, ProbeLost, ProbeSendFailed };

struct SettledProbe {
    int host; // host index
    uint32_t number; // the store's probe number
    int result; // ProbeResult
    double sendTime; // s, NowSeconds; 0 for a failed send
    double roundTrip; // s; ProbeOk only
    int httpStatus; // the response's status code; 0 = not known (or not HTTP)
};

// Round-trip buckets of the metrics' histogram, upper bounds in seconds.
enum { TallyBuckets = 16 };
extern const double TallyBucketBounds[TallyBuckets];

// Everything settled since start; never cleared (the c key clears only the store's figures).
struct HostTally {
    std::atomic<uint64_t> replies;
    std::atomic<uint64_t> lost;
    std::atomic<uint64_t> sendFailed;
    std::atomic<uint64_t> missed; // probes whose slot was reused before the sweep saw them
    std::atomic<double> lastRoundTrip; // s; -1 = no reply yet
    std::atomic<double> roundTripSum; // s, over the replies
    std::atomic<uint64_t> buckets[TallyBuckets]; // replies at or below each bound, not cumulative
};
extern HostTally* HostTallies; // HostCount records

// A waiting probe is taken as lost this long after its send: past the store's reply timeout
// no reply can count, and the margin covers a reply being recorded just then.
constexpr double SettleMargin = 1.0; // s

// What probe k of a host is now: 1 settled (*out filled), 0 not yet, -1 its
// slot already holds a later probe (missed). A probe whose send failed waits and is lost like
// any other; its slot's note (NoteSendFailed) tells it apart.
int SettleProbe(HostStats* host, uint32_t k, double now, SettledProbe* out);

// The first probe number a host's prober uses.
uint32_t FirstProbeNumber(int isHttp);

// Starts the sweep thread over HostCount hosts (HostList order). logging: hand each probe to
// the probe log as well. Before the probers start.
void StartProbeSweep(int logging);
// One last sweep, on the calling thread, after which the thread sweeps no more.
void FinishProbeSweep();
// The thread sweeps again from where the last sweep stopped.
void ResumeProbeSweep();
// 1 when host h is an http:// target.
int HostIsHttp(int h);
const char* HostTarget(int h);
// Probes host h has sent since start, from the store's sequence.
uint64_t ProbesSent(int h);
