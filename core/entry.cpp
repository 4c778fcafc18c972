// Program entry: start-up in one pass on the main thread, then the frame loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/command_line.h"
#include "core/dialog.h"
#include "core/error_text.h"
#include "core/frame_loop.h"
#include "core/store.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "probes/http_prober.h"
#include "probes/icmp_prober.h"

static bool IsIcmpTarget(const char* target)
{
    return strstr(target, "://") == nullptr;
}

[[noreturn]] static void RefuseStart(int status)
{
    FreeHostList();
    ShowFatalAndExit(status);
}

// The raw prober sends up to what one IPv4 datagram carries, the echo service its 16384-byte request.
static void RefuseOversizedExtra()
{
    uint32_t most = IcmpLargestExtraSize;
    if (ExtraPingSize <= most)
        return;
    for (HostNode* node = HostList; node != nullptr; node = node->next) {
        if (IsIcmpTarget(node->target)) {
            SetErrorText("Error: extra size %lld is out of range; an ICMP target takes 0 to %u extra bytes\n",
                (long long)(int32_t)ExtraPingSize, (unsigned)most);
            RefuseStart(-1);
        }
    }
}

// Every HTTP request is formatted into one 8192-byte buffer: refuse a target whose request
// cannot fit, before the window opens.
static void RefuseUnfitHttpTargets()
{
    for (HostNode* node = HostList; node != nullptr; node = node->next)
        if (strncmp(node->target, "http://", 7) == 0 && CheckHttpTarget(node->target + 7) != 0)
            RefuseStart(-1);
}

// One prober per target, in HostList order; host index = position.
static void StartProbers()
{
    int i = 0;
    for (HostNode* node = HostList; node != nullptr; node = node->next, i++) {
        const char* target = node->target;
        if (strncmp(target, "http://", 7) == 0) {
            StartHttpProber(target + 7, (double)PingPeriod, i);
        } else if (!IsIcmpTarget(target)) {
            SetErrorText("Protocol \"%.*s\" is not supported\n", (int)(strstr(target, "://") - target), target);
            RefuseStart(-1);
        } else {
            IcmpProber* prober = CreateIcmpProber(target);
            prober->hostIndex = i;
            StartThread(PingThread, prober);
            StartThread(ListenThread, prober);
        }
    }
}

int main(int argc, char** argv)
{
    RememberCommandLine(argc, argv);
    NowSeconds();
    double scheduleStart = NowSeconds();
    HostList = nullptr;
    HostCount = 0;
    HideConsoleWindow();

    // The clock in units of 10 us seeds the pattern that marks this process's echo payloads.
    srand((unsigned)(uint64_t)(NowSeconds() * 100000));
    for (int i = 0; i < 8; i++)
        SessionPattern[i] = (unsigned char)rand();
    GfxBackColor = 0x000080FF; // dark blue

    // No arguments: the start dialog supplies them (the restart key still repeats the
    // command line as received, so a restarted program asks again).
    if (argc <= 1) {
        RunIPDialog();
        argc = DialogArgs.count;
        argv = DialogArgs.vector;
    }

    static ParsedArguments args;
    ParseArguments(argc, argv, &args);
    if (HostList == nullptr || args.usage) {
        FormatUsageText(&args);
        FreeHostList();
        ShowErrorTextBox();
        return -1;
    }
    if (args.title[0] == 0)
        snprintf(args.title, sizeof args.title, "%s - trovik %s", HostList->target, VersionText);
    if (args.interfaceName != nullptr) {
        SetErrorText("Error: Device option is not implemented on your platform. PRs welcome.\n");
        RefuseStart(-1);
    }
    RefuseOversizedExtra();
    RefuseUnfitHttpTargets();
    if (NetStartup() != 0) {
        SetErrorText("Fault in WSAStartup\n");
        RefuseStart(-2);
    }

    GfxSetup(args.title, 320, 155 * HostCount);
    AllocateHostStats(HostCount);
    StartProbers();
    RunFrameLoop(scheduleStart);
}
