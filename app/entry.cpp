// Program entry: start-up in one pass on the main thread, then the frame loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/command_line.h"
#include "app/dialog.h"
#include "core/error_text.h"
#include "app/frame_loop.h"
#include "core/store.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "platform/tls.h"
#include "probes/http_prober.h"
#include "probes/http_text.h"
#include "probes/icmp_prober.h"
#include "probes/resolver.h"
#include "probes/start_up.h"
#include "record/recording.h"

// 7 for an "http://" target, 8 for "https://", else 0.
static int HttpPrefixLength(const char* target)
{
    if (strncmp(target, "http://", 7) == 0)
        return 7;
    if (strncmp(target, "https://", 8) == 0)
        return 8;
    return 0;
}

static bool IsIcmpTarget(const char* target)
{
    return strstr(target, "://") == nullptr;
}

static int CountIcmpTargets()
{
    int count = 0;
    for (HostNode* node = HostList; node != nullptr; node = node->next)
        count += IsIcmpTarget(node->target);
    return count;
}

enum { MayBeIpv4 = 1, MayBeIpv6 = 2 };

// What an ICMP target may resolve to: a literal or -4/-6 tells, a name resolved as IPv4 first
// may end up with either.
static int PossibleFamilies(const HostNode* node)
{
    if (node->family != 0)
        return node->family == AF_INET6 ? MayBeIpv6 : MayBeIpv4;
    in_addr ipv4;
    if (inet_pton(AF_INET, node->target, &ipv4) == 1)
        return MayBeIpv4;
    return IsIpv6Literal(node->target) ? MayBeIpv6 : MayBeIpv4 | MayBeIpv6;
}

static void CountIcmpFamilies(int* ipv4Targets, int* ipv6Targets)
{
    for (HostNode* node = HostList; node != nullptr; node = node->next) {
        if (!IsIcmpTarget(node->target))
            continue;
        int families = PossibleFamilies(node);
        *ipv4Targets += (families & MayBeIpv4) != 0;
        *ipv6Targets += (families & MayBeIpv6) != 0;
    }
}

[[noreturn]] static void RefuseStart(int status)
{
    FreeHostList();
    ShowFatalAndExit(status);
}

static void RefuseExtraOver(uint32_t most, const char* kind)
{
    SetErrorText("Error: extra size %lld is out of range; %s ICMP target takes 0 to %u extra bytes\n",
        (long long)(int32_t)ExtraPingSize, kind, (unsigned)most);
    RefuseStart(-1);
}

// The raw prober sends up to what one IPv4 datagram carries (an IPv6 one a little more), the echo
// service its 16384-byte request. A name's family is known once it is resolved: until then the
// larger limit (RefuseOversizedExtraFor checks each prober's own).
static void RefuseOversizedExtra()
{
    for (HostNode* node = HostList; node != nullptr; node = node->next) {
        if (!IsIcmpTarget(node->target))
            continue;
        int families = PossibleFamilies(node);
        uint32_t most = families == MayBeIpv6 ? IcmpLargestExtraSizeIpv6 : IcmpLargestExtraSize;
        if (families == (MayBeIpv4 | MayBeIpv6) && IcmpLargestExtraSizeIpv6 > most)
            most = IcmpLargestExtraSizeIpv6;
        if (ExtraPingSize > most)
            RefuseExtraOver(most, families == MayBeIpv6 ? "an IPv6" : "an");
    }
}

static void RefuseOversizedExtraFor(const IcmpProber* prober)
{
    bool ipv6 = IcmpProberFamily(prober) == AF_INET6;
    uint32_t most = ipv6 ? IcmpLargestExtraSizeIpv6 : IcmpLargestExtraSize;
    if (ExtraPingSize > most)
        RefuseExtraOver(most, ipv6 ? "an IPv6" : "an");
}

// Every HTTP request is formatted into one 8192-byte buffer: refuse a target whose request
// cannot fit, before the window opens.
static void RefuseUnfitHttpTargets()
{
    for (HostNode* node = HostList; node != nullptr; node = node->next)
        if (HttpPrefixLength(node->target) != 0 && CheckHttpTarget(node->target + HttpPrefixLength(node->target)) != 0)
            RefuseStart(-1);
}

// The probers run on whatever the period is: refuse one they cannot keep.
static void RefuseNegativePeriod()
{
    if (PingPeriod >= 0)
        return;
    SetErrorText("Error: period %g is out of range; the period is 0 or more seconds\n", (double)PingPeriod);
    RefuseStart(-1);
}

// Protocols no prober speaks.
static void RefuseUnsupportedTargets()
{
    for (HostNode* node = HostList; node != nullptr; node = node->next) {
        const char* target = node->target;
        if (HttpPrefixLength(target) == 0 && !IsIcmpTarget(target)) {
            SetErrorText("Protocol \"%.*s\" is not supported\n", (int)(strstr(target, "://") - target), target);
            RefuseStart(-1);
        }
    }
}

static void RefuseTooManyTargets()
{
    int icmpTargets = CountIcmpTargets();
    if (HostCount > MostTargets) {
        SetErrorText("Error: %d targets given; the window holds at most %d\n", HostCount, (int)MostTargets);
        RefuseStart(-1);
    }
    if (icmpTargets > MostIcmpTargets) {
        SetErrorText("Error: %d ICMP targets given; this program probes at most %d ICMP targets at once\n",
            icmpTargets, MostIcmpTargets);
        RefuseStart(-1);
    }
}

static IcmpProber* IcmpProbers[MostTargets]; // by host index; nullptr for HTTP targets

// Every target resolved, and every ICMP prober created with what it opens, before the window
// opens: a name that cannot be resolved ends the start, not a run whose earlier targets probe.
static void PrepareProbers()
{
    static HttpTarget split; // 8 KiB
    int i = 0;
    for (HostNode* node = HostList; node != nullptr; node = node->next, i++) {
        const char* target = node->target;
        if (int n = HttpPrefixLength(target)) {
            // The HTTP prober resolves again whenever its watchdog starts a worker.
            SocketAddress address;
            uint32_t length = sizeof address;
            SplitHttpTarget(target + n, &split);
            ResolveHost(&address, &length, split.hostName, node->family);
        } else {
            IcmpProbers[i] = CreateIcmpProber(target, node->family);
            RefuseOversizedExtraFor(IcmpProbers[i]);
        }
    }
    CloseUnusedIcmpSockets();
}

static void StartSockets()
{
    if (NetStartup() != 0) {
        SetErrorText("Fault in WSAStartup\n");
        RefuseStart(-2);
    }
}

// Nothing that reads the network, the history or the dialog runs with a right the run does
// not need: the raw sockets are opened here and the rights given up at once.
static void OpenSocketsAndDropRights(int ipv4Targets, int ipv6Targets)
{
    if (OpenIcmpSocketsAndDropRights(ipv4Targets, ipv6Targets) != 0) {
        SetErrorText("Error: cannot give up the rights the program no longer needs\n");
        RefuseStart(-2);
    }
}

// One prober per target, in HostList order; host index = position.
static void StartProbers()
{
    int i = 0;
    for (HostNode* node = HostList; node != nullptr; node = node->next, i++)
        StartProber(node->target, i, node->family, IcmpProbers[i]);
}

int main(int argc, char** argv)
{
    if (HelpAsked(argc, argv)) {
        PrintHelpText();
        return 0;
    }
    RememberCommandLine(argc, argv);
    NowSeconds();
    double scheduleStart = NowSeconds();
    HostList = nullptr;
    HostCount = 0;
    HideConsoleWindow();

    SeedSessionPattern();
    GfxBackColor = 0x000080FF; // dark blue

    // No arguments: the start dialog supplies them (the restart key still repeats the
    // command line as received, so a restarted program asks again). It yields one target,
    // whose sockets are opened before it runs, in case it is an ICMP one.
    bool fromDialog = argc <= 1;
    if (fromDialog) {
        StartSockets();
        OpenSocketsAndDropRights(1, 1);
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
    RefuseNegativePeriod();
    RefuseOversizedExtra();
    RefuseUnsupportedTargets();
    RefuseUnfitHttpTargets();
    RefuseTooManyTargets();
    if (!fromDialog) {
        StartSockets();
        int ipv4Targets = 0, ipv6Targets = 0;
        CountIcmpFamilies(&ipv4Targets, &ipv6Targets);
        OpenSocketsAndDropRights(ipv4Targets, ipv6Targets);
    }
    PrepareProbers();

    RecordingOptions recording{args.logPath, args.metricsAddress, args.shotsDirectory};
    PrepareRecording(&recording);
    GfxSetup(args.title, 320, BandHeight * HostCount);
    AllocateTargets(HostCount);
    StartRecording();
    StartProbers();
    RunFrameLoop(scheduleStart);
}
