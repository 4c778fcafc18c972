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
#include <cmath>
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
#include "platform/tls.h"
#include "probes/http_text.h"
#include "probes/resolver.h"

enum {
    WorkerWaitSliceMs = 100, // a superseded worker notices within this even where shutdown wakes nothing
    AddressCapacity = SocketAddressLength,
    StrayReadsBeforeSend = 16, // receives of stray bytes at most just before a request
};
constexpr double MinReconnectGap = 0.01; // s; a connection that answered nothing is replaced no sooner
// s; a send stamp earlier than the clock read before the send by more than this is another request's
// (the two clocks are turned into one another to within microseconds)
constexpr double SendStampSlack = 1e-3;

// One per HTTP target; allocated by StartHttpProber and never freed (old workers may still run).
struct HttpProbe {
    const char* hostText; // into the HostList string
    int tls; // 1 for https:// targets
    int insecure; // 1: their certificates are not checked
    double period; // s
    int32_t hostIndex;
    int family; // ResolveHost's: 0 (IPv4 first), AF_INET or AF_INET6
    std::atomic<double> lastActivity; // s, NowSeconds of the current worker's last sign of life
    std::atomic<double> pausedUntil; // s; the current worker waits for its next request until then; 0 = not waiting
    std::atomic<int32_t> requestNumber; // last request sent; never reset
    std::atomic<SocketHandle> socket; // the current worker's socket; NetInvalidSocket = none
    std::atomic<int32_t> resolving; // 1 while the current worker is in ResolveHost
    std::atomic<uint32_t> generation; // the current worker's number; others are superseded
    int32_t strayNoted; // under lock: the status text has said once that stray bytes were dropped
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
    SocketHandle socket; // NetInvalidSocket while there is no connection
    TlsSession* session; // the connection's TLS session (https://), or nullptr
    TlsResume* resume; // the last TLS session granted, offered on the next connection
    double connectStart; // s, when the last connection was begun
    int32_t repliesOnConnection; // replies read on the current (or the last) connection
    int stamped; // the connection's socket gives the kernel's time stamps
    uint64_t bytesBefore; // bytes the connection had sent when its stamps began (a TLS handshake's)
    uint64_t bytesSent; // plain connections: bytes sent on it since
    uint32_t sendKey; // the stamp key of the outstanding request's last byte
    int32_t stampNumber; // the request whose send stamp is still to come; 0 = none
    double sentBefore; // s, the clock read right before that request's send
    HttpTarget target;
    SocketAddress address;
    uint32_t addressLength;
    HttpReply reply;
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
        if (w->session != nullptr && TlsPending(w->session))
            return true;
        int r = NetPollReadable(w->socket, WorkerWaitSliceMs);
        if (r != 0) // readable, or the wait failed: recv tells which
            return IsCurrent(w);
    }
}

// Takes the send stamps queued on a stamped socket; the outstanding request's, when among them,
// replaces the clock reading its send time was taken from.
static void TakeSendStamps(HttpWorker* w)
{
    uint32_t key;
    double left;
    while (NetTakeSendStamp(w->socket, &key, &left) == 1) {
        if (w->stampNumber == 0 || key != w->sendKey || !(left >= w->sentBefore - SendStampSlack))
            continue;
        std::lock_guard<std::mutex> guard(w->probe->lock);
        if (IsCurrent(w))
            CorrectSendTime(&HostStatsArray[w->probe->hostIndex], (uint32_t)w->stampNumber, left);
        w->stampNumber = 0;
    }
}

// One receive into the buffer: the byte count, 0 when nothing is there yet, -1 when the
// connection has ended (the server's FIN, a reset, or the watchdog's shutdown).
static int Receive(HttpWorker* w)
{
    int r;
    if (w->session != nullptr)
        r = TlsReceive(w->session, w->buffer, HttpReceiveSize);
    else {
        r = (int)recv(w->socket, (char*)w->buffer, HttpReceiveSize, 0);
        if (r == 0 || (r < 0 && !NetWouldBlock(NetLastError())))
            r = -1;
        else if (r < 0)
            r = 0;
    }
    // A stamped socket is readable for its send stamps too: taken here, they wake no wait again.
    if (r == 0 && w->stamped)
        TakeSendStamps(w);
    return r;
}

// Bytes no request asked for are dropped; the status text says so once per target.
static void NoteStray(HttpWorker* w)
{
    std::lock_guard<std::mutex> guard(w->probe->lock);
    if (!IsCurrent(w) || w->probe->strayNoted)
        return;
    w->probe->strayNoted = 1;
    SetErrorText("%s: discarded bytes that answer no request\n", w->target.hostName);
}

static void CloseConnection(HttpWorker* w)
{
    w->stamped = 0;
    w->stampNumber = 0;
    if (w->socket == NetInvalidSocket)
        return;
    {
        // Unpublish before closing, so the watchdog never shuts down a reused handle.
        std::lock_guard<std::mutex> guard(w->probe->lock);
        if (w->probe->socket.load() == w->socket)
            w->probe->socket.store(NetInvalidSocket);
    }
    if (w->session != nullptr)
        TlsEnd(w->session);
    w->session = nullptr;
    NetCloseSocket(w->socket);
    w->socket = NetInvalidSocket;
}

// Whether received bytes wait, on the socket or inside the TLS session.
static int Readable(HttpWorker* w, int timeoutMs)
{
    if (w->session != nullptr && TlsPending(w->session))
        return 1;
    return NetPollReadable(w->socket, timeoutMs);
}

// Sends the request; on a stamped socket the key its send stamp will carry is noted (for
// request number n, sent at `before`).
static int SendRequest(HttpWorker* w, int length, int32_t n, double before)
{
    int r;
    uint64_t sent;
    if (w->session != nullptr) {
        r = TlsSend(w->session, w->buffer, length);
        sent = TlsBytesWritten(w->session) - w->bytesBefore;
    } else {
        r = NetSend(w->socket, w->buffer, length);
        w->bytesSent += r > 0 ? (uint64_t)r : 0;
        sent = w->bytesSent;
    }
    if (w->stamped && r == length) {
        w->sendKey = (uint32_t)(sent - 1);
        w->stampNumber = n;
        w->sentBefore = before;
    }
    return r;
}

// The TLS handshake on a fresh connection, each wait one the watchdog can end. false when the
// worker is to end: superseded, or the handshake failed (its reason in the status text).
static bool StartTls(HttpWorker* w)
{
    char reason[256];
    w->session = TlsBegin(w->socket, w->target.hostName, w->probe->insecure, &w->resume, reason, sizeof reason);
    int step = w->session != nullptr ? TlsHandshake(w->session, reason, sizeof reason) : TlsFailed;
    while (step == TlsWantRead || step == TlsWantWrite) {
        if (!IsCurrent(w))
            return false;
        int error = 0;
        int r = step == TlsWantRead ? NetPollReadable(w->socket, WorkerWaitSliceMs)
                                    : NetPollConnect(w->socket, WorkerWaitSliceMs, &error);
        if (r < 0)
            break;
        if (r > 0)
            step = TlsHandshake(w->session, reason, sizeof reason);
    }
    if (step == TlsDone)
        return true;
    std::lock_guard<std::mutex> guard(w->probe->lock);
    if (IsCurrent(w) && step == TlsFailed)
        SetErrorText("%s: TLS handshake failed: %s\n", w->target.hostName, reason);
    return false;
}

// Resolves the target once per worker; the reconnections of a worker reuse the address.
static bool Resolve(HttpWorker* w)
{
    HttpProbe* probe = w->probe;
    {
        std::lock_guard<std::mutex> guard(probe->lock);
        if (!IsCurrent(w))
            return false;
        probe->resolving.store(1);
    }
    w->addressLength = AddressCapacity;
    ResolveHost(&w->address, &w->addressLength, w->target.hostName, probe->family);
    probe->resolving.store(0);
    if (w->address.any.sa_family == AF_INET6)
        w->address.v6.sin6_port = htons(w->target.port);
    else
        w->address.v4.sin_port = htons(w->target.port);
    return true;
}

// Creates the socket and connects. false when the worker is to end. The first connection of a
// worker empties the status text; one that replaces a connection the server ended leaves it.
static bool OpenConnection(HttpWorker* w, bool first)
{
    HttpProbe* probe = w->probe;
    w->connectStart = NowSeconds();
    w->repliesOnConnection = 0;
    {
        std::lock_guard<std::mutex> guard(probe->lock);
        if (!IsCurrent(w))
            return false;
        w->socket = NetOpenStreamSocket(w->address.any.sa_family);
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
    if (r < 0) {
        std::lock_guard<std::mutex> guard(probe->lock);
        if (IsCurrent(w))
            SetErrorText("%s: ERROR connecting: %s (%d)\n", w->target.hostName, NetErrorText(error), error);
        return false;
    }
    if (probe->tls && !StartTls(w))
        return false;
    // Stamps from here on: the handshake's waits are not woken by stamps of its own sends.
    w->stamped = NetStampStream(w->socket) == 0;
    w->bytesBefore = w->session != nullptr ? TlsBytesWritten(w->session) : 0;
    w->bytesSent = 0;
    w->stampNumber = 0;
    std::lock_guard<std::mutex> guard(probe->lock);
    if (!IsCurrent(w))
        return false;
    if (first)
        ClearErrorText();
    return true;
}

// When the next connection may be begun: at once after one that served replies (the server
// ended it, as servers do after so many requests), else a period after the last was begun,
// so that a server that closes every connection unanswered is not hammered.
static double ReconnectTime(const HttpWorker* w)
{
    if (w->repliesOnConnection > 0)
        return 0;
    double gap = w->probe->period > MinReconnectGap ? w->probe->period : MinReconnectGap;
    return w->connectStart + gap;
}

// Waits for one slice (at most until the time `until`), on the socket where there is one.
// false when the worker has been superseded.
static bool WaitSlice(HttpWorker* w, double until, double now)
{
    double ms = std::ceil((until - now) * 1000);
    int slice = ms < (double)WorkerWaitSliceMs ? (int)ms : WorkerWaitSliceMs;
    if (w->socket != NetInvalidSocket) {
        if (Readable(w, slice) > 0) {
            // One receive per wake-up, so that a peer flooding the connection cannot hold the
            // worker past its time.
            int r = Receive(w);
            if (r > 0)
                NoteStray(w); // nothing is outstanding while the worker waits
            else if (r < 0)
                CloseConnection(w);
        }
        return IsCurrent(w);
    }
    std::unique_lock<std::mutex> guard(w->probe->lock);
    w->probe->wake.wait_for(guard, std::chrono::milliseconds(slice), [w] { return !IsCurrent(w); });
    return IsCurrent(w);
}

// The wait before a request: until the time `until` (NowSeconds) and until there is a
// connection. Bytes that arrive meanwhile are dropped; a connection the server ends is
// replaced as soon as ReconnectTime allows, without waiting for the request. false when the
// worker is to end.
static bool WaitToSend(HttpWorker* w, double until)
{
    for (;;) {
        double now = NowSeconds();
        double reconnect = w->socket == NetInvalidSocket ? ReconnectTime(w) : 0;
        if (w->socket == NetInvalidSocket && reconnect <= now) {
            if (!OpenConnection(w, false))
                return false;
            continue;
        }
        double end = until > reconnect ? until : reconnect;
        if (now >= end)
            return true;
        {
            // The watchdog takes a wait it knows of for no stall.
            std::lock_guard<std::mutex> guard(w->probe->lock);
            if (!IsCurrent(w))
                return false;
            w->probe->pausedUntil.store(end);
        }
        if (!WaitSlice(w, end, now))
            return false;
    }
}

// Drops what is waiting on the socket just before a request goes out (a bounded amount: a
// flood does not hold the request back). false when the connection has ended meanwhile (it is
// closed then).
static bool DropStray(HttpWorker* w)
{
    for (int i = 0; i < StrayReadsBeforeSend && Readable(w, 0) > 0; i++) {
        int r = Receive(w);
        if (r == 0)
            break;
        if (r < 0) {
            CloseConnection(w);
            return false;
        }
        NoteStray(w);
    }
    return true;
}

enum { ReplyRead, ConnectionEnded, Superseded };

// Reads one reply, with *arrived when its end (the empty line after the headers) reached the
// machine: the kernel's stamp of the segment that brought it where there is one, else the clock
// read right after the receive that took it. Bytes after its end are not the next reply: nothing
// else is outstanding.
static int ReadReply(HttpWorker* w, double* arrived)
{
    StartHttpReply(&w->reply);
    for (;;) {
        if (!WaitReadable(w))
            return Superseded;
        // A look at the next byte before each receive: a TCP receive's own stamp is that of the
        // last segment it took, and a TLS read gives none. The receive that completes the reply
        // takes its end in the segment looked at, but for the rare reply whose end came in a
        // later segment already queued by then.
        double stamp = 0;
        if (w->stamped && !(w->session != nullptr && TlsPending(w->session)))
            NetPeekArrival(w->socket, &stamp);
        int r = Receive(w);
        if (r < 0)
            return ConnectionEnded;
        if (r > 0) {
            double now = NowSeconds();
            *arrived = stamp > 0 ? stamp : now;
        }
        int used = RunHttpReply(&w->reply, w->buffer, r);
        if (w->reply.phase == HttpReplyComplete) {
            if (used < r || w->reply.skipped > 0)
                NoteStray(w);
            return ReplyRead;
        }
    }
}

static void HttpHeadLoop(HttpWorker* w)
{
    HttpProbe* probe = w->probe;
    if (NetStartup() != 0)
        FatalError(-2, "Fault in WSAStartup\n");
    if (SplitHttpTarget(probe->hostText, &w->target) != 0)
        return; // StartHttpProber refused such a text already
    if (probe->tls && !w->target.hasPort)
        w->target.port = HttpsDefaultPort;
    if (!Resolve(w) || !OpenConnection(w, true))
        return;

    double nextSend = 0; // s; at once
    double due = 0; // s, when the last request was due; 0 = none yet
    bool resend = false; // the last request went unanswered into a connection the server ended
    int32_t number = 0;
    for (;;) {
        if (!WaitToSend(w, nextSend))
            return;
        if (!DropStray(w))
            continue; // ended between requests: a new connection, nothing was outstanding
        int n = FormatHttpRequest((char*)w->buffer, HttpBufferSize, &w->target);
        if (n < 0)
            return;
        int sent;
        double tSend;
        {
            // MarkSent, send and the activity stamp as one step that a supersede cannot split.
            std::lock_guard<std::mutex> guard(probe->lock);
            if (!IsCurrent(w))
                return;
            if (resend)
                MarkResent(probe->hostIndex, (uint32_t)number);
            else {
                // Counted in unsigned: past 2^31 requests the number wraps instead of overflowing.
                number = (int32_t)((uint32_t)probe->requestNumber.load() + 1u);
                probe->requestNumber.store(number);
                MarkSent(probe->hostIndex, (uint32_t)number);
            }
            // The send time read again right before the call (MarkSent's sweep takes a while);
            // where the kernel stamps sends, its stamp replaces this one in a moment.
            double before = NowSeconds();
            CorrectSendTime(&HostStatsArray[probe->hostIndex], (uint32_t)number, before);
            sent = SendRequest(w, n, number, before);
            tSend = NowSeconds();
            probe->lastActivity.store(tSend);
            probe->pausedUntil.store(0);
        }
        if (w->stamped)
            TakeSendStamps(w);
        double arrived = 0;
        int outcome = sent == n ? ReadReply(w, &arrived) : ConnectionEnded;
        if (outcome == Superseded)
            return;
        double tReply = tSend;
        if (outcome == ConnectionEnded) {
            // A connection that had served replies ended under this request: the server closed
            // it, the network lost nothing. The same request goes out once more on a new one.
            // Otherwise (or a second time) the request stays unanswered, and the store counts it.
            bool again = !resend && w->repliesOnConnection > 0 && sent == n;
            CloseConnection(w);
            resend = again;
            if (again) {
                nextSend = 0;
                continue;
            }
        } else {
            if (w->stampNumber != 0)
                TakeSendStamps(w); // a stamp queued while the reply was read
            std::lock_guard<std::mutex> guard(probe->lock);
            if (!IsCurrent(w))
                return;
            tReply = NowSeconds();
            probe->lastActivity.store(tReply);
            // The status first: whoever sees the reply recorded finds its status beside it.
            HostStats* host = &HostStatsArray[probe->hostIndex];
            host->probeNote[(uint32_t)number & RingMask].store((int16_t)w->reply.status, std::memory_order_relaxed);
            host->httpStatus.store(w->reply.status);
            MarkReplyAt(probe->hostIndex, (uint32_t)number, arrived);
        }
        if (outcome == ReplyRead) {
            resend = false;
            w->repliesOnConnection++;
            if (!HttpReplyKeepsConnection(&w->reply))
                CloseConnection(w); // and a new one at once, during the pause
        }
        due = HttpNextSendTime(due != 0 ? due : tSend, probe->period, tReply);
        nextSend = due;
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
    w.session = nullptr;
    w.resume = nullptr;
    w.connectStart = 0;
    w.repliesOnConnection = 0;
    w.stamped = 0;
    w.stampNumber = 0;
    {
        std::lock_guard<std::mutex> guard(w.probe->lock);
        if (IsCurrent(&w)) {
            w.probe->socket.store(NetInvalidSocket);
            w.probe->resolving.store(0);
            w.probe->pausedUntil.store(0);
        }
    }
    HttpHeadLoop(&w);
    CloseConnection(&w);
    TlsForget(&w.resume);
}

static void SleepMicroseconds(int64_t microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// The last activity, or the end of the wait the worker is in: a worker waiting for its next
// request (a period of a minute, say) is not stalled.
static double LastSignOfLife(HttpProbe* probe)
{
    double a = probe->lastActivity.load(), p = probe->pausedUntil.load();
    return a > p ? a : p;
}

// Waits until the current worker has been silent for more than 3 s past its last sign of
// life and is not resolving, then supersedes it.
static void SuperviseAndSupersede(HttpProbe* probe)
{
    for (;;) {
        double now = NowSeconds();
        SleepMicroseconds(WatchdogPauseMicroseconds(LastSignOfLife(probe), now));
        std::lock_guard<std::mutex> guard(probe->lock);
        // Deliberately the reading from before the pause: the worker is superseded only for a
        // silence already over the limit then, and a sign of life during the pause saves it.
        if (now > LastSignOfLife(probe) + WatchdogLimit && probe->resolving.load() == 0) {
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

static void StartProber(const char* hostText, double period, int hostIndex, int tls, int insecure, int family)
{
    if (CheckHttpTarget(hostText) != 0)
        ShowFatalAndExit(-1);
    HttpProbe* probe = new HttpProbe;
    probe->hostText = hostText;
    probe->tls = tls;
    probe->insecure = insecure;
    probe->period = period;
    probe->hostIndex = hostIndex;
    probe->family = family;
    probe->lastActivity.store(NowSeconds());
    probe->pausedUntil.store(0);
    probe->strayNoted = 0;
    probe->requestNumber.store(0);
    probe->socket.store(NetInvalidSocket);
    probe->resolving.store(0);
    probe->generation.store(0);
    if (StartThread(HttpWatchdog, probe) != 0)
        FatalError(-1, "Error: cannot start the HTTP prober's thread\n");
}

void StartHttpProber(const char* hostText, double period, int hostIndex, int family)
{
    StartProber(hostText, period, hostIndex, 0, 0, family);
}

void StartHttpsProber(const char* hostText, double period, int hostIndex, int insecure, int family)
{
    StartProber(hostText, period, hostIndex, 1, insecure, family);
}
