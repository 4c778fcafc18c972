// Frame cost: CPU time, draw calls and vertices per frame of the real frame code, for a number
// of hosts with full rings (answered, lost and empty slots) and a filled histogram.
// Usage: frame_cost_bench HOSTS FRAMES VIEW [HEIGHT]   (VIEW: graph | both | histogram;
// HEIGHT: the client height, default 155 per host). Prints one table row. Draw calls are counted by wrapping glDrawArrays at link time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/command_line.h"
#include "app/frame_loop.h"
#include "core/store.h"
#include "gfx/gfx.h"
#include "platform/clock.h"

static long DrawCalls; // glDrawArrays calls so far
static long DrawnVertices;

extern "C" const unsigned char* glGetString(unsigned name); // GL 1.1, from the system library
enum { GlRenderer = 0x1F01 };

extern "C" void __real_glDrawArrays(unsigned mode, int first, int count);
extern "C" void __wrap_glDrawArrays(unsigned mode, int first, int count)
{
    DrawCalls++;
    DrawnVertices += count;
    __real_glDrawArrays(mode, first, count);
}

static uint32_t Random = 12345;
static uint32_t NextRandom()
{
    Random = Random * 1103515245u + 12345u;
    return Random >> 8;
}

// Every slot sent, one in fifty lost, the others answered in 5..45 ms.
static void FillHost(HostStats* h, double now)
{
    const uint32_t probes = 3 * RingSize + 100;
    for (uint32_t n = probes - RingSize; n < probes; n++) {
        uint32_t s = n & RingMask;
        double sent = now - (probes - n) * 0.02;
        h->sendTime[s].store(sent);
        if (NextRandom() % 50 == 0) {
            h->replyTime[s].store(-1);
            continue;
        }
        double rtt = 0.005 + (NextRandom() % 40000) / 1e6;
        h->replyTime[s].store(sent + rtt);
        LatencyHistogram[(int)(rtt * 10000)].fetch_add(1);
        if (rtt > h->maxRtt.load())
            h->maxRtt.store(rtt);
        if (rtt < h->minRtt.load())
            h->minRtt.store(rtt);
        h->replyCount.fetch_add(1);
    }
    h->sequence.store(probes);
    h->lossCount.store(RingSize / 50);
    h->biggestInterval.store(0.061);
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: frame_cost_bench HOSTS FRAMES graph|both|histogram\n");
        return 2;
    }
    int hosts = atoi(argv[1]), frames = atoi(argv[2]);
    const char* view = argv[3];
    static char names[200][32];
    if (hosts < 1 || hosts > 200 || frames < 1)
        return 2;
    int height = argc > 4 ? atoi(argv[4]) : 155 * hosts;
    for (int i = 0; i < hosts; i++) {
        snprintf(names[i], sizeof names[i], "10.0.%d.%d", i / 250, i % 250 + 1);
        AppendHost(names[i]);
    }
    ShowGraph = strcmp(view, "histogram") != 0;
    ShowHistogram = strcmp(view, "graph") != 0;
    GfxBackColor = 0x000080FF;
    GfxSetup("trovik frame cost", 320, height);
    AllocateHostStats(hosts);
    for (int i = 0; i < hosts; i++)
        FillHost(&HostStatsArray[i], NowSeconds());

    if (getenv("FRAME_COST_RENDERER") != nullptr) {
        printf("%s\n", (const char*)glGetString(GlRenderer));
        return 0;
    }
    for (int i = 0; i < 5; i++) // warm up: shader compile, first allocations of the driver
        DrawFrame();
    DrawCalls = DrawnVertices = 0;
    double wall0 = NowSeconds();
    clock_t cpu0 = clock();
    for (int i = 0; i < frames; i++)
        DrawFrame();
    double cpuMs = (double)(clock() - cpu0) * 1000 / CLOCKS_PER_SEC / frames;
    double wallMs = (NowSeconds() - wall0) * 1000 / frames;
    int16_t w, h;
    GfxGetSize(&w, &h);
    printf("| %5d | %5d | %-9s | %6d | %9.2f | %10.2f | %10.1f | %12.0f |\n", hosts, h, view, frames, cpuMs, wallMs,
        (double)DrawCalls / frames, (double)DrawnVertices / frames);
    return 0;
}
