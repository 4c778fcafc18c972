#pragma once
// The sample store: per host two rings of send and reply times and the running figures, one
// latency histogram for all hosts, and the echo payload. Written by prober threads, read by
// the frame loop, without locks: every value two threads touch is an atomic. A probe is settled
// (answered or lost) by one compare-exchange on its slot's state, so a reply and the
// sweep that meet at 4 s cannot both count it; the counters only ever grow by fetch_add, so a
// clear is never undone by a prober writing back an older figure.
#include <atomic>
#include <cstdint>

enum {
    RingSize = 8192,
    RingMask = RingSize - 1,
    HistogramBuckets = 40000,
    LossBucket = HistogramBuckets - 1,
    SizeOfPatternAndCycle = 12,
};
constexpr double BucketsPerSecond = 10000; // the histogram's buckets are 0.1 ms wide
constexpr double ReplyTimeout = 4.0; // s; older unanswered probes are lost
constexpr double MinRttSentinel = 1e20; // s; minRtt before the first reply

// A slot's state word: the probe number with its low bits (the slot) replaced by the state.
enum {
    SlotEmpty = 0, // never sent
    SlotWaiting = 1,
    SlotAnswered = 2,
    SlotLost = 3,
    SlotStateBits = 3,
};
inline uint32_t SlotWord(uint32_t n, uint32_t state) { return (n & ~(uint32_t)RingMask) | state; }

struct HostStats {
    std::atomic<double> sendTime[RingSize]; // s, NowSeconds; 0 = empty (never sent)
    std::atomic<double> replyTime[RingSize]; // s; 0 = waiting, > sendTime = answered, -1 = lost
    std::atomic<uint32_t> sequence; // ICMP: next probe to send; HTTP: last probe sent
    std::atomic<double> maxRtt; // s
    std::atomic<double> minRtt; // s; MinRttSentinel = no reply yet
    std::atomic<double> biggestInterval; // s, longest gap between two recorded replies
    std::atomic<double> lastReplyTime; // s; 0 = none since start or clear
    std::atomic<uint64_t> replyCount;
    std::atomic<uint64_t> lossCount;
    // 1 = the ICMP prober's last send failed (the system refused it at once). Only told, not
    // acted on: a probe that could not be sent stays waiting and is counted lost after 4 s, so
    // that a link that is down shows in the loss figures of both programs alike.
    std::atomic<int32_t> sendFailed;
    // Beyond the record above: the full probe number each slot was last sent with, so a
    // reply 8192 probes late cannot be taken for the slot's newer probe; each slot's state word
    // (SlotWord), the one value whose compare-exchange settles a probe; and this host's own
    // sweep (a shared one would skip other hosts' slots and lose their losses): the oldest probe
    // not yet swept and one past the newest probe recorded as sent, both full probe numbers.
    std::atomic<uint32_t> sendCycle[RingSize];
    std::atomic<uint32_t> slotState[RingSize];
    std::atomic<uint32_t> sweepProbe;
    std::atomic<uint32_t> sentEnd;
    std::atomic<int32_t> httpStatus; // HTTP: status code of the last reply; 0 = none yet
    // What the probe log needs of each slot's probe beside its times, so that its sweep finds it
    // however far behind it runs: HTTP, the reply's status code (written before the reply is
    // recorded); ICMP, SendFailedNote once its send failed. 0 = nothing; reset by each send.
    std::atomic<int16_t> probeNote[RingSize];
};
enum { SendFailedNote = -1 };
// Notes that probe n of a host could not be sent, if its slot still holds it.
void NoteSendFailed(HostStats* host, uint32_t n);

extern HostStats* HostStatsArray; // HostCount records, in HostList order
extern std::atomic<uint64_t> LatencyHistogram[HistogramBuckets]; // 0.1 ms buckets; last also counts losses
extern unsigned char SessionPattern[8];

// The order of every read and write of the store's figures that is not a slot's state word:
// each figure is one atomic value of its own, and no other memory hangs on it.
constexpr std::memory_order Relaxed = std::memory_order_relaxed;
extern uint32_t ExtraPingSize; // zero bytes after the 12-byte head of every echo payload

// Allocates and initialises the records for count hosts (minRtt = 1e20).
void AllocateHostStats(int count);

// The probe-facing operations. now is passed in by the *At forms so tests can fix time.
int FillEchoPayload(unsigned char* buffer, uint32_t bufflen, HostStats* host);
void MatchEchoReply(const unsigned char* payload, int length, int hostIndex);
// The same for a reply whose arrival was stamped by the receive (a kernel stamp, or the clock
// read as the receive returned), on the clock of NowSeconds.
void MatchEchoReplyAt(const unsigned char* payload, int length, int hostIndex, double arrived);
// The probe number of an echo payload of ours (a reply's, or a request's read back); false when
// too short or another process's.
bool EchoPayloadProbe(const unsigned char* payload, int length, uint32_t* n);
// FillEchoPayload stamps a probe as sent before the message is complete; this puts the time it
// really left (read right before the send, or the kernel's stamp after it) in its place, while
// the probe is still waiting for its reply.
void CorrectSendTime(HostStats* host, uint32_t n, double sent);
void MarkSent(int hostIndex, uint32_t n);
void MarkReply(int hostIndex, uint32_t n);
// The reply to probe n arrived at `arrived` (a kernel stamp on NowSeconds' clock, or the clock read
// right after the receive); a time not after the send's is replaced by now.
void MarkReplyAt(int hostIndex, uint32_t n, double arrived);
// Probe n, still waiting, was sent again unchanged (the server closed the connection it
// went out on): it stays one probe, timed from now.
void MarkResent(int hostIndex, uint32_t n);
void MarkLost(HostStats* host, uint32_t slot);
void ClearStats();

// The two core steps, with the clock readings given.
void RecordSendAt(HostStats* host, uint32_t n, double now);
void RecordReplyAt(HostStats* host, uint32_t n, double t1, double t2);

// Counts as lost every probe of every host that is older than 4 s and still waiting. Each send
// sweeps its own host; the frame loop calls this every frame as well, so that a loss is counted
// within a frame of its 4 s even when the prober sends nothing more (a dead HTTP server, the
// end of a run). SweepHostAt is the same for one host.
void SweepLosses();
void SweepHostAt(HostStats* host, double now);
