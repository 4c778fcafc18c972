// Draws one whole frame of the monitor for a fixed store, window size and keys, and writes the
// picture as a binary PPM (rows top-down), for the whole-frame comparison with the pictures
// kept in tests/gfx/golden (Linux and Wine).
// Usage: frame_golden FIXTURE OUT.ppm   (frame_golden list: the fixtures' names)
//
// Every time the picture depends on is fixed: answered slots are stamped at exact binary
// fractions of a second, so their round trips and the text figures come out the same on every
// machine; outstanding and lost slots are stamped a second or more before any clock reading,
// so their bars always reach the band's top whatever the clock says.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/command_line.h"
#include "core/error_text.h"
#include "app/frame_loop.h"
#include "core/store.h"
#include "gfx/gfx.h"
#include "tests/lib/frame_ppm.h"

namespace {

// How one host's ring is filled: `sent` probes, the newest `waiting` of them still out, every
// `lostEvery`-th of the others lost (0: none), the rest answered with round trips from
// `minMs` in steps that wander up to `spreadMs`.
struct HostFill {
    const char* target;
    uint32_t sent;
    uint32_t waiting;
    uint32_t lostEvery;
    int minMs;
    int spreadMs;
    bool answered; // false: every sent probe lost or waiting
};

struct Fixture {
    const char* name;
    int width, height;
    const char* keys; // pressed and released in order after set-up (f, m)
    float fixedScale; // > 0: as option -y
    const char* status; // the red status text, or null
    int hostCount; // more hosts than fills: host i takes fill i modulo the fills given
    HostFill hosts[6];
};

const Fixture Fixtures[] = {
    {"graph", 320, 155, "", 0, nullptr, 1, {{"10.0.0.1", 250, 3, 17, 2, 38, true}}},
    {"both", 320, 465, "m", 0, nullptr, 3,
        {{"10.0.0.1", 9000, 2, 23, 5, 60, true}, {"192.168.1.77", 120, 4, 1, 0, 0, false},
            {"http://example.invalid/a/rather/long/path/to/see/where/the/text/goes?q=1", 400, 1, 0, 12, 9,
                true}}},
    {"histogram", 400, 310, "f", 0, nullptr, 2,
        {{"10.0.0.1", 3000, 2, 11, 3, 200, true}, {"10.0.0.2", 1, 0, 0, 7, 0, true}}},
    {"low45", 320, 180, "m", 0, "Error: no route to host 10.0.0.9\nsecond line \xe9\xff ~!", 4,
        {{"10.0.0.1", 700, 2, 9, 1, 30, true}, {"10.0.0.2", 700, 2, 0, 20, 5, true},
            {"10.0.0.3", 50, 1, 3, 4, 4, true}, {"10.0.0.4", 700, 2, 5, 8, 90, true}}},
    {"low75", 320, 150, "f", 0, nullptr, 2,
        {{"10.0.0.1", 800, 2, 13, 2, 50, true}, {"10.0.0.2", 800, 2, 0, 30, 20, true}}},
    {"fixed", 600, 310, "", 3.0f, "\tStatus: HTTP 503\n", 2,
        {{"10.0.0.1", 20000, 2, 31, 20, 40, true}, {"10.0.0.2", 500, 2, 4, 1, 3, true}}},
    // Bands of 10 and 30 rows: each host's labels and text reach over the bands around it.
    {"many", 320, 300, "m", 0, nullptr, 30,
        {{"10.0.0.1", 6000, 2, 19, 4, 70, true}, {"10.0.0.2", 900, 3, 0, 1, 6, true},
            {"172.16.0.3", 300, 1, 2, 30, 25, true}, {"10.0.0.4", 40, 2, 1, 0, 0, false},
            {"10.0.0.5", 2500, 2, 7, 12, 150, true}}},
    {"manyhist", 400, 360, "f", 0, nullptr, 12,
        {{"10.0.0.1", 6000, 2, 19, 4, 70, true}, {"10.0.0.2", 900, 3, 0, 1, 6, true},
            {"172.16.0.3", 300, 1, 2, 30, 25, true}, {"10.0.0.5", 2500, 2, 7, 12, 150, true}}},
};

uint32_t Random = 2463534242u;
uint32_t NextRandom()
{
    Random ^= Random << 13;
    Random ^= Random >> 17;
    Random ^= Random << 5;
    return Random;
}

void Fill(HostStats* h, const HostFill& f)
{
    const double base = 1000.0; // s; exact, far from the clock's readings
    const double oldSend = 0.001; // s; every clock reading is above 1 s
    double maxRtt = 0, minRtt = MinRttSentinel;
    uint64_t replies = 0, losses = 0;
    int wander = 0;
    for (uint32_t n = 0; n < f.sent; n++) {
        uint32_t s = n & RingMask;
        bool waiting = n + f.waiting >= f.sent;
        bool lost = !f.answered || (f.lostEvery != 0 && n % f.lostEvery == 0);
        if (waiting || lost) {
            h->sendTime[s].store(oldSend);
            h->replyTime[s].store(waiting ? 0.0 : -1.0);
            losses += waiting ? 0 : 1;
            continue;
        }
        if (f.spreadMs > 0)
            wander = (wander + (int)(NextRandom() % 7) - 3 + f.spreadMs) % f.spreadMs;
        // Round trips in 1/4096 s steps, send times in 1/64 s: both exact in binary.
        double rtt = (f.minMs * 4 + wander * 4 + (int)(NextRandom() % 4)) / 4096.0;
        double sent = base + n / 64.0;
        h->sendTime[s].store(sent);
        h->replyTime[s].store(sent + rtt);
        LatencyHistogram[(int)(rtt * 10000)].fetch_add(1);
        replies++;
        if (rtt > maxRtt)
            maxRtt = rtt;
        if (rtt < minRtt)
            minRtt = rtt;
    }
    LatencyHistogram[LossBucket].fetch_add(losses);
    h->sequence.store(f.sent);
    h->maxRtt.store(maxRtt);
    h->minRtt.store(minRtt);
    h->replyCount.store(replies);
    h->lossCount.store(losses);
    h->biggestInterval.store(replies > 1 ? 0.0625 + f.minMs / 1024.0 : 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "list") == 0) {
        for (const Fixture& f : Fixtures)
            printf("%s\n", f.name);
        return 0;
    }
    if (argc != 3) {
        fprintf(stderr, "usage: frame_golden FIXTURE OUT.ppm | frame_golden list\n");
        return 2;
    }
    const Fixture* fixture = nullptr;
    for (const Fixture& f : Fixtures)
        if (strcmp(f.name, argv[1]) == 0)
            fixture = &f;
    if (fixture == nullptr) {
        fprintf(stderr, "no fixture %s\n", argv[1]);
        return 2;
    }
    int fills = 0;
    while (fills < 6 && fixture->hosts[fills].target != nullptr)
        fills++;
    for (int i = 0; i < fixture->hostCount; i++)
        AppendHost(fixture->hosts[i % fills].target);
    AllocateHostStats(HostCount);
    for (int i = 0; i < fixture->hostCount; i++)
        Fill(&HostStatsArray[i], fixture->hosts[i % fills]);
    if (fixture->fixedScale > 0) {
        GraphScale = fixture->fixedScale;
        FixedScale = 1;
    }
    if (fixture->status != nullptr)
        SetErrorText("%s", fixture->status);
    GfxBackColor = 0x000080FF;
    GfxSetup("trovik golden frame", fixture->width, fixture->height);
    for (const char* k = fixture->keys; *k != 0; k++) {
        HandleKey(*k, 1);
        HandleKey(*k, 0);
    }
    int16_t w, h;
    GfxGetSize(&w, &h);
    if (w != fixture->width || h != fixture->height) {
        fprintf(stderr, "client area %dx%d, not %dx%d\n", w, h, fixture->width, fixture->height);
        return 3;
    }
    // The second frame is the one kept: the first may still run behind the window's mapping.
    ComposeFrame();
    GfxSwapBuffers();
    ComposeFrame();
    if (!WriteFramePpm(argv[2], w, h)) {
        perror(argv[2]);
        return 2;
    }
    return 0;
}
