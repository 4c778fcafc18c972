// HTTP HEAD prober: per target one watchdog thread and, at any time, one current worker.
//
// Threads are never killed. The watchdog replaces a silent worker by raising the probe's
// generation and shutting the worker's socket down; a worker whose generation is no longer
// the probe's is superseded: it writes nothing more anywhere and returns from its next wait
// (socket waits end on the shutdown, pauses on the condition). Every write of a worker to the
// probe, the store or ErrorText happens under the probe's lock after checking its generation,
// so none can land after the watchdog has superseded it. A worker closes its own socket, so
// a handle is never reused while an old worker may still hold it.
#include "probes/http_prober.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/error_text.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/threads.h"
#include "probes/http_text.h"
#include "probes/resolver.h"

enum {
    WorkerWaitSliceMs = 100, // a superseded worker notices within this even where shutdown wakes nothing
    AddressCapacity = 28, // sockaddr_in6
};

// One per HTTP target; allocated by StartHttpProber and never freed (old workers may still run).
struct HttpProbe {
    const char* hostText; // into the HostList string
    double period; // s
    int32_t hostIndex;
    std::atomic<double> lastActivity; // s, NowSeconds of the current worker's last sign of life
    std::atomic<int32_t> requestNumber; // last request sent; never reset
    std::atomic<SocketHandle> socket; // the current worker's socket; NetInvalidSocket = none
    std::atomic<int32_t> resolving; // 1 while the current worker is in ResolveHost
    std::atomic<uint32_t> generation; // the current worker's number; others are superseded
    std::mutex lock; // a worker's check-and-write against the watchdog's supersede
    std::condition_variable wake; // ends a superseded worker's pause
};

struct WorkerStart {
    HttpProbe* probe;
    uint32_t generation;
};

// The worker's own state, on its stack.
struct HttpWorker {
    HttpProbe* probe;
    uint32_t generation;
    SocketHandle socket; // NetInvalidSocket until created
    HttpTarget target;
    union {
        sockaddr any;
        sockaddr_in v4;
        sockaddr_in6 v6;
    } address;
    uint32_t addressLength;
    unsigned char buffer[HttpBufferSize];
};

static bool IsCurrent(const HttpWorker* w)
{
    return w->probe->generation.load() == w->generation;
}

// Waits for the socket to be readable. false when the worker has been superseded.
static bool WaitReadable(HttpWorker* w)
{
    for (;;) {
        if (!IsCurrent(w))
            return false;
        int r = NetPollReadable(w->socket, WorkerWaitSliceMs);
        if (r != 0) // readable, or the wait failed: recv tells which
            return IsCurrent(w);
    }
}

// The pause after a response. false when the worker has been superseded during it.
static bool Pause(HttpWorker* w, int64_t microseconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(microseconds / 1000);
    std::unique_lock<std::mutex> guard(w->probe->lock);
    w->probe->wake.wait_until(guard, until, [w] { return !IsCurrent(w); });
    return IsCurrent(w);
}

// Resolves, creates the socket and connects. false when the worker is to end.
static bool Connect(HttpWorker* w)
{
    HttpProbe* probe = w->probe;
    {
        std::lock_guard<std::mutex> guard(probe->lock);
        if (!IsCurrent(w))
            return false;
        probe->resolving.store(1);
    }
    w->addressLength = AddressCapacity;
    ResolveHost(&w->address, &w->addressLength, w->target.hostName, 0);
    probe->resolving.store(0);
    if (w->address.any.sa_family == AF_INET6)
        w->address.v6.sin6_port = htons(w->target.port);
    else
        w->address.v4.sin_port = htons(w->target.port);

    {
        std::lock_guard<std::mutex> guard(probe->lock);
        if (!IsCurrent(w))
            return false;
        w->socket = socket(w->address.any.sa_family, SOCK_STREAM, 0);
        probe->socket.store(w->socket);
        if (w->socket == NetInvalidSocket) {
            SetErrorText("Error opening socket\n");
            return false;
        }
    }
    int one = 1;
    if (setsockopt(w->socket, IPPROTO_TCP, TCP_NODELAY, (const char*)&one, sizeof one) != 0) {
        bool current;
        {
            std::lock_guard<std::mutex> guard(probe->lock);
            current = IsCurrent(w);
            if (current)
                SetErrorText("Error: Failed to set TCP_NODELAY\n");
        }
        if (current)
            ShowErrorTextBox(); // and go on
    }

    // Non-blocking from here on, so that every wait is one the watchdog can end.
    NetSetNonBlocking(w->socket);
    int error = 0;
    int r = NetStartConnect(w->socket, &w->address, (int)w->addressLength);
    if (r < 0)
        error = NetLastError();
    while (r == 1) {
        if (!IsCurrent(w))
            return false;
        int p = NetPollConnect(w->socket, WorkerWaitSliceMs, &error);
        if (p < 0) {
            error = NetLastError();
            r = -1;
        } else if (p == 1)
            r = error == 0 ? 0 : -1;
    }
    std::lock_guard<std::mutex> guard(probe->lock);
    if (r < 0) {
        if (IsCurrent(w))
            SetErrorText("%s: ERROR connecting: %s (%d)\n", w->target.hostName, NetErrorText(error), error);
        return false;
    }
    if (!IsCurrent(w))
        return false;
    ClearErrorText();
    return true;
}

// Reads until a chunk ends the headers. false on a receive failure, a closed connection or
// supersession.
static bool ReadResponse(HttpWorker* w)
{
    int state = 0;
    for (;;) {
        if (!WaitReadable(w))
            return false;
        int r = (int)recv(w->socket, (char*)w->buffer, HttpReceiveSize, 0);
        // 0 is the peer closing: nothing more will come on this connection. Ending here
        // avoids receiving 0 in a loop until the watchdog acts.
        if (r <= 0)
            return false;
        if (RunEndOfHeaders(&state, w->buffer, r))
            return true;
    }
}

static void HttpHeadLoop(HttpWorker* w)
{
    HttpProbe* probe = w->probe;
    if (NetStartup() != 0)
        FatalError(-2, "Fault in WSAStartup\n");
    if (SplitHttpTarget(probe->hostText, &w->target) != 0)
        return; // StartHttpProber refused such a text already
    if (!Connect(w))
        return;

    for (;;) {
        int n = FormatHttpRequest((char*)w->buffer, HttpBufferSize, &w->target);
        if (n < 0)
            return;
        int32_t number;
        int sent;
        double tSend;
        {
            // MarkSent, send and the activity stamp as one step that a supersede cannot split.
            std::lock_guard<std::mutex> guard(probe->lock);
            if (!IsCurrent(w))
                return;
            // Counted in unsigned: past 2^31 requests the number wraps instead of overflowing.
            number = (int32_t)((uint32_t)probe->requestNumber.load() + 1u);
            probe->requestNumber.store(number);
            MarkSent(probe->hostIndex, (uint32_t)number);
            sent = NetSend(w->socket, w->buffer, n);
            tSend = NowSeconds();
            probe->lastActivity.store(tSend);
        }
        if (sent < 0)
            return; // the connection has failed
        double tReply = tSend;
        if (sent == n) {
            if (!ReadResponse(w))
                return;
            std::lock_guard<std::mutex> guard(probe->lock);
            if (!IsCurrent(w))
                return;
            tReply = NowSeconds();
            probe->lastActivity.store(tReply);
            MarkReply(probe->hostIndex, (uint32_t)number);
        }
        // A short send records no reply: the request stays outstanding, and the store counts
        // it lost unless something answers it.
        int64_t pause = HttpPauseMicroseconds(probe->period, tSend, tReply);
        if (pause != 0 && !Pause(w, pause))
            return;
    }
}

static void HttpWorkerThread(void* p)
{
    WorkerStart start = *(WorkerStart*)p;
    delete (WorkerStart*)p; // only this thread ever held it
    static_assert(sizeof(HttpWorker) < 64 * 1024, "the worker's state lives on its stack");
    HttpWorker w;
    w.probe = start.probe;
    w.generation = start.generation;
    w.socket = NetInvalidSocket;
    {
        std::lock_guard<std::mutex> guard(w.probe->lock);
        if (IsCurrent(&w)) {
            w.probe->socket.store(NetInvalidSocket);
            w.probe->resolving.store(0);
        }
    }
    HttpHeadLoop(&w);
    if (w.socket != NetInvalidSocket) {
        {
            // Unpublish before closing, so the watchdog never shuts down a reused handle.
            std::lock_guard<std::mutex> guard(w.probe->lock);
            if (w.probe->socket.load() == w.socket)
                w.probe->socket.store(NetInvalidSocket);
        }
        NetCloseSocket(w.socket);
    }
}

static void SleepMicroseconds(int64_t microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// Waits until the current worker has been silent for more than 3 s and is not resolving,
// then supersedes it.
static void SuperviseAndSupersede(HttpProbe* probe)
{
    for (;;) {
        double now = NowSeconds();
        SleepMicroseconds(WatchdogPauseMicroseconds(probe->lastActivity.load(), now));
        std::lock_guard<std::mutex> guard(probe->lock);
        if (now > probe->lastActivity.load() + WatchdogLimit && probe->resolving.load() == 0) {
            probe->generation.store(probe->generation.load() + 1);
            SocketHandle s = probe->socket.exchange(NetInvalidSocket);
            if (s != NetInvalidSocket)
                NetShutdownSocket(s);
            probe->wake.notify_all();
            return;
        }
    }
}

static void HttpWatchdog(void* p)
{
    HttpProbe* probe = (HttpProbe*)p;
    probe->requestNumber.store(0);
    for (;;) {
        probe->lastActivity.store(NowSeconds());
        WorkerStart* start = new WorkerStart{probe, probe->generation.load()};
        if (StartThread(HttpWorkerThread, start) != 0)
            delete start; // tried again after the next 3 s
        SuperviseAndSupersede(probe);
    }
}

int CheckHttpTarget(const char* hostText)
{
    if (HttpRequestLength(hostText) >= 0)
        return 0;
    SetErrorText("Error: the HTTP target http://%.60s... is too long: its request does not fit in %d bytes\n",
        hostText, (int)HttpBufferSize);
    return -1;
}

void StartHttpProber(const char* hostText, double period, int hostIndex)
{
    if (CheckHttpTarget(hostText) != 0)
        ShowFatalAndExit(-1);
    HttpProbe* probe = new HttpProbe;
    probe->hostText = hostText;
    probe->period = period;
    probe->hostIndex = hostIndex;
    probe->lastActivity.store(NowSeconds());
    probe->requestNumber.store(0);
    probe->socket.store(NetInvalidSocket);
    probe->resolving.store(0);
    probe->generation.store(0);
    if (StartThread(HttpWatchdog, probe) != 0)
        FatalError(-1, "Error: cannot start the HTTP prober's thread\n");
}
