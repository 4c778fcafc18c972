// Drives the echo-service prober and the echo service itself for the net tests.
//
//   echo_probe run PERIOD HOST...   starts the real prober on every host, as the entry does, and
//                                   prints one line per host every second, until killed:
//                                   "t=<s> host=<i> sent=<n> replies=<n> lost=<n> failed=<0|1> rss_kib=<n> vm_kib=<n>
//                                    writable_kib=<n> min_ms=<x> max_ms=<x>" (the store's extremes;
//                                   failed: the last send was refused)
//   echo_probe service HOST [lenient]
//                                   checks the echo service's contract against HOST, IPv4 or
//                                   IPv6 (a peer whose round trip is at least a few ms): timeout
//                                   code, late replies passed over, the reply head (IPv4: its
//                                   replier too), the reply buffer's size
//                                   (not with lenient: Wine's service takes a buffer without the
//                                   8 spare bytes), requests in flight together, the handle
//                                   closed only when none is; exit status 0 = all held
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/command_line.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/echo_service.h"
#include "platform/net.h"
#include "platform/threads.h"
#include "probes/icmp_prober.h"
#include "probes/resolver.h"
#include "probes/start_up.h"
#include "tests/lib/harness_report.h"

// Writable private mappings: roughly what the process has committed (stacks, heaps), unlike
// VmSize, which also counts the allocator's inaccessible reservations.
static long WritableKib()
{
    FILE* f = fopen("/proc/self/maps", "r");
    if (f == nullptr)
        return -1;
    char line[512];
    unsigned long long total = 0;
    while (fgets(line, sizeof line, f) != nullptr) {
        unsigned long long start, end;
        char perms[8];
        if (sscanf(line, "%llx-%llx %7s", &start, &end, perms) == 3 && perms[1] == 'w' && perms[3] == 'p')
            total += end - start;
    }
    fclose(f);
    return (long)(total / 1024);
}

static int Run(int hostCount, char** hosts)
{
    SeedSessionPattern();
    AllocateTargets(hostCount);
    printf("rss_before_kib=%ld vm_before_kib=%ld writable_before_kib=%ld\n", StatusKib("VmRSS:"),
        StatusKib("VmSize:"), WritableKib());
    fflush(stdout);
    for (int i = 0; i < hostCount; i++)
        StartProber(hosts[i], i, 0, nullptr);
    double start = NowSeconds();
    for (int t = 1;; t++) {
        double wake = start + t;
        double now = NowSeconds();
        if (wake > now)
            SleepMilliseconds((unsigned)((wake - now) * 1000));
        long rss = StatusKib("VmRSS:"), vm = StatusKib("VmSize:"), writable = WritableKib();
        for (int i = 0; i < hostCount; i++) {
            HostStats* h = &HostStatsArray[i];
            double minRtt = h->minRtt.load();
            printf("t=%d host=%d sent=%u replies=%llu lost=%llu failed=%d rss_kib=%ld vm_kib=%ld writable_kib=%ld "
                   "min_ms=%.4f max_ms=%.4f\n",
                t, i, h->sequence.load(), (unsigned long long)h->replyCount.load(),
                (unsigned long long)h->lossCount.load(), (int)h->sendFailed.load(), rss, vm, writable,
                minRtt < 1e19 ? minRtt * 1000 : -1.0,
                h->maxRtt.load() * 1000);
        }
        fflush(stdout);
    }
}

static int Failures;

static void Check(bool ok, const char* what)
{
    printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok)
        Failures++;
}

// Reachable to the end, as handles are in the program (never closed).
EchoHandle ServiceHandle;
unsigned char* ServiceReply;
unsigned char* ServiceReplies;

static SocketAddress ServiceTarget; // IPv4 or IPv6
static bool ServiceIpv6;

static EchoRequest NewRequest(const void* data, uint16_t dataSize, void* reply, uint32_t replySize, uint32_t timeoutMs)
{
    EchoRequest r{0, data, dataSize, reply, replySize, timeoutMs, 0, 0, nullptr, 0, 0, {}, 0, 0, 0};
    if (ServiceIpv6) {
        memcpy(r.destination6, &ServiceTarget.v6.sin6_addr, 16);
        r.scopeId6 = ServiceTarget.v6.sin6_scope_id;
    } else {
        r.destination = ServiceTarget.v4.sin_addr.s_addr;
    }
    return r;
}

// One request from start to end on a handle with nothing else in flight: EchoServiceSend for
// IPv4 (the call there is for it), the request's own start and wait for IPv6. Returns the
// replies; *code is the status, *data and *dataSize the echoed data of a reply.
static uint32_t SendOne(EchoHandle h, const void* data, uint16_t dataSize, void* reply, uint32_t replySize,
    uint32_t timeoutMs, uint32_t* code, const unsigned char** echoed = nullptr, uint32_t* echoedSize = nullptr)
{
    static EchoRequest r; // the service's until it is handed back
    r = NewRequest(data, dataSize, reply, replySize, timeoutMs);
    if (!ServiceIpv6) {
        r.replies = EchoServiceSend(h, r.destination, data, dataSize, reply, replySize, timeoutMs);
        r.status = EchoServiceLastError();
    } else if (EchoServiceStart(h, &r)) {
        while (EchoServiceNext(h, timeoutMs) != &r) {
        }
    }
    *code = r.status;
    if (echoed != nullptr) {
        *echoedSize = 0;
        *echoed = r.replies == 0 ? nullptr : ServiceIpv6 ? EchoRequestReplyData(&r, echoedSize) : EchoReplyData(reply, echoedSize);
    }
    return r.replies;
}

static int Service(const char* hostText, bool lenient)
{
    uint32_t length = sizeof ServiceTarget;
    ResolveHost(&ServiceTarget, &length, hostText, 0);
    ServiceIpv6 = ServiceTarget.any.sa_family == AF_INET6;
    printf("%s service\n", ServiceIpv6 ? "IPv6" : "IPv4");
    EchoHandle h = ServiceHandle = EchoServiceOpen(ServiceIpv6);
    if (h == nullptr) {
        char why[512];
        ExplainEchoServiceFailure(why, sizeof why);
        fputs(why, stdout);
        printf("FAIL: cannot open the echo service (%u)\n", EchoServiceLastError());
        return 1;
    }
    const uint32_t dataSize = 64;
    const uint32_t head = ServiceIpv6 ? EchoReplyHeadSizeIpv6 : EchoReplyHeadSize;
    const uint32_t replySize = head + EchoReplySlack + dataSize;
    unsigned char* reply = ServiceReply = new unsigned char[replySize];
    unsigned char first[dataSize], second[dataSize];
    memset(first, 'A', sizeof first);
    memset(second, 'B', sizeof second);

    // Too short a timeout: the request times out, its reply is still on its way.
    uint32_t code = 0;
    uint32_t r = SendOne(h, first, dataSize, reply, replySize, 1, &code);
    printf("1 ms timeout: %u, code %u\n", r, code);
    Check(r == 0 && code == EchoStatusTimedOut, "1 ms timeout gives 0 and 11010");
    // The late reply to the first request arrives during the second one and must be passed over.
    SleepMilliseconds(0);
    memset(reply, 0, replySize);
    const unsigned char* data = nullptr;
    uint32_t gotSize = 0;
    r = SendOne(h, second, dataSize, reply, replySize, 3000, &code, &data, &gotSize);
    Check(r == 1, "the next request is answered");
    Check(gotSize == dataSize && data == reply + head, "data follows the head, full size");
    Check(r == 1 && memcmp(data, second, dataSize) == 0, "the data is the second request's, not the late first one's");
    if (!ServiceIpv6) { // the IPv6 head is the system's own: Windows names the replier, Linux does not
        uint32_t address;
        memcpy(&address, reply, 4);
        Check(address == ServiceTarget.v4.sin_addr.s_addr, "head names the replier");
    }

    // The buffer must hold head, slack and data.
    r = SendOne(h, first, dataSize, reply, replySize - 1, 3000, &code);
    printf("one byte short of a reply buffer: %u, code %u\n", r, code);
    if (!lenient)
        Check(r == 0 && code == EchoStatusBufferTooSmall, "one byte short of a reply buffer gives 11001");

    // A run of requests on one handle, each answered with its own data.
    int own = 0;
    for (int i = 0; i < 20; i++) {
        unsigned char request[dataSize];
        memset(request, i, sizeof request);
        if (SendOne(h, request, dataSize, reply, replySize, 3000, &code, &data, &gotSize) == 1)
            own += gotSize == dataSize && memcmp(data, request, dataSize) == 0;
    }
    Check(own == 20, "20 requests in a row, each answered with its own data");

    // Eight in flight at once on the handle, each completed once with its own data; the handle
    // is not closed under them.
    enum { Together = 8 };
    static EchoRequest together[Together];
    static unsigned char data8[Together][dataSize];
    const uint32_t stride = (replySize + 15) / 16 * 16; // each head aligned
    ServiceReplies = new unsigned char[Together * stride];
    int started = 0;
    for (int i = 0; i < Together; i++) {
        memset(data8[i], 'a' + i, dataSize);
        together[i] = NewRequest(data8[i], dataSize, ServiceReplies + i * stride, replySize, 3000);
        started += EchoServiceStart(h, &together[i]);
    }
    Check(started == Together, "eight requests in flight on one handle");
    Check(EchoServiceClose(h) == 0, "the handle is not closed while requests are in flight");
    int answered = 0, seen[Together] = {};
    for (int i = 0; i < started; i++) {
        EchoRequest* done = EchoServiceNext(h, 5000);
        int k = done == nullptr ? -1 : (int)(done - together);
        if (k < 0 || k >= Together || seen[k]++ != 0)
            continue;
        const unsigned char* got = done->replies == 1 ? EchoRequestReplyData(done, &gotSize) : nullptr;
        answered += got != nullptr && gotSize == dataSize && memcmp(got, data8[k], dataSize) == 0;
    }
    printf("eight in flight: %d answered with their own data\n", answered);
    Check(answered == Together, "each of the eight completed once, with its own data");
    Check(EchoServiceNext(h, 0) == nullptr, "nothing more completes");
    Check(EchoServiceClose(h) == 1, "the handle closes once nothing is in flight");
    ServiceHandle = nullptr;
    printf("%d failed\n", Failures);
    return Failures == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (NetStartup() != 0) {
        printf("cannot start sockets\n");
        return 2;
    }
    if (argc >= 4 && strcmp(argv[1], "run") == 0) {
        PingPeriod = (float)atof(argv[2]);
        return Run(argc - 3, argv + 3);
    }
    if ((argc == 3 || argc == 4) && strcmp(argv[1], "service") == 0)
        return Service(argv[2], argc == 4 && strcmp(argv[3], "lenient") == 0);
    fprintf(stderr, "usage: echo_probe run PERIOD HOST... | echo_probe service HOST [lenient]\n");
    return 2;
}
