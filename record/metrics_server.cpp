/*
 * Serves the metrics over HTTP from one thread that runs ServeOnce endlessly over a fixed table of
 * connection slots. AcceptConnections fills a slot, ReadRequest collects bytes until
 * ParseMetricsRequest gives a status, PrepareResponse builds the whole answer, and the slot is
 * freed once WriteResponse has sent it, the socket fails or the deadline passes. Once started, the
 * thread shares only the atomic Listener with the functions that listen, stop and resume.
 * ListenForMetrics must have run before ResumeMetricsServer can do anything, since it keeps the
 * address text.
 */
#include "record/metrics_server.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/error_text.h"
#include "platform/clock.h"
#include "platform/listener.h"
#include "platform/threads.h"
#include "record/exposition.h"
#include "record/metrics_request.h"

enum {
    MaxConnections = 8, // more wait in the listen queue until one ends
    // Also bounds how late an idle server thread notices a passed deadline or a new listener.
    PollSliceMs = 100,
};
constexpr double RequestLimit = 2.0; // s from accept to the end of the request
constexpr double ConnectionLimit = 5.0; // s from accept to the last byte sent

struct Connection {
    SocketHandle socket; // NetInvalidSocket = free
    double deadline; // s, NowSeconds
    char request[MetricsRequestLimit];
    int received;
    // Doubles as the connection's state: while it is nullptr the slot reads, afterwards it writes.
    // Owned by the slot and freed in CloseConnection.
    char* response; // nullptr until the request is read
    int responseLength;
    int sent;
};

// NetInvalidSocket while not listening; the server thread loads it anew on each pass.
static std::atomic<SocketHandle> Listener{NetInvalidSocket};
static Connection* Connections; // MaxConnections, the server thread's own

// Without an address, as in "9100" or ":9100", the host stays 127.0.0.1. "[::1]:9100" gives "::1"
// and 9100. The outputs are written only on success.
int ParseListenAddress(const char* text, char* address, int addressSize, uint16_t* port)
{
    const char* portText = text;
    const char* host = "127.0.0.1";
    int hostLength = 9;
    const char* colon = strrchr(text, ':');
    if (text[0] == '[') {
        const char* close = strchr(text, ']');
        if (close == nullptr || close[1] != ':')
            return -1;
        host = text + 1;
        hostLength = (int)(close - host);
        portText = close + 2;
    } else if (colon != nullptr) {
        if (strchr(text, ':') != colon)
            return -1; // an IPv6 address needs its brackets
        if (colon > text) {
            host = text;
            hostLength = (int)(colon - text);
        }
        portText = colon + 1;
    }
    // A length equal to addressSize is refused too, which leaves room for the terminating zero.
    if (hostLength <= 0 || hostLength >= addressSize || *portText == 0)
        return -1;
    unsigned value = 0;
    for (const char* p = portText; *p != 0; p++) {
        // At most six digits get through, so value cannot exceed 999999 and cannot overflow before
        // the range check below.
        if (*p < '0' || *p > '9' || p - portText > 5)
            return -1;
        value = value * 10 + (unsigned)(*p - '0');
    }
    if (value == 0 || value > 65535)
        return -1;
    memcpy(address, host, (size_t)hostLength);
    address[hostLength] = 0;
    *port = (uint16_t)value;
    return 0;
}

// Leaves the slot free for AcceptConnections. It also serves connections that have no response
// yet, as delete[] of nullptr does nothing.
static void CloseConnection(Connection* c)
{
    NetCloseSocket(c->socket);
    c->socket = NetInvalidSocket;
    delete[] c->response;
    c->response = nullptr;
}

static const char* ReasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

static void PrepareResponse(Connection* c, int status, int isHead)
{
    static const char Type[] = "text/plain; version=0.0.4; charset=utf-8";
    // 64 bytes hold the longest error body, "431 Request Header Fields Too Large" and its line
    // feed.
    int bound = status == 200 ? MetricsTextBound() : 64;
    char* body = new char[bound];
    int bodyLength = status == 200 ? FormatMetricsText(body, bound)
                                   : snprintf(body, (size_t)bound, "%d %s\n", status, ReasonOf(status));
    // The headers get 512 bytes of their own on top of the body's bound.
    c->response = new char[bound + 512];
    int n = snprintf(c->response, 512,
        "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n%s\r\n", status,
        ReasonOf(status), Type, bodyLength, status == 405 ? "Allow: GET, HEAD\r\n" : "");
    // A HEAD answer still carries the Content-Length of the body that GET would have got, but not
    // the body itself.
    if (!isHead) {
        memcpy(c->response + n, body, (size_t)bodyLength);
        n += bodyLength;
    }
    delete[] body;
    c->responseLength = n;
    c->sent = 0;
}

static void ReadRequest(Connection* c)
{
    // Never 0 here: a full buffer without a complete head has already been answered with 431, and
    // the slot then no longer reads.
    int room = MetricsRequestLimit - c->received;
    int n = ReceiveSome(c->socket, c->request + c->received, room);
    // Nothing to read for now: the connection stays open for a later pass, until its deadline.
    if (n == -1)
        return;
    if (n <= 0) {
        CloseConnection(c); // closed or failed before the request was complete
        return;
    }
    c->received += n;
    int isHead = 0;
    int status = ParseMetricsRequest(c->request, c->received, &isHead);
    if (status != RequestIncomplete) {
        PrepareResponse(c, status, isHead);
        // Moves the deadline from 2 s to 5 s after the accept, however early the request was
        // complete: accepted at 10.0, the limit goes from 12.0 to 15.0.
        c->deadline += ConnectionLimit - RequestLimit;
    }
}

static void WriteResponse(Connection* c)
{
    int n = SendSome(c->socket, c->response + c->sent, c->responseLength - c->sent);
    if (n == -1)
        return;
    if (n < 0) {
        CloseConnection(c);
        return;
    }
    // A send may take only part of the response; the next pass goes on from here.
    c->sent += n;
    if (c->sent == c->responseLength) {
        NetShutdownSocket(c->socket);
        CloseConnection(c);
    }
}

static void AcceptConnections(SocketHandle listener, double now)
{
    for (int i = 0; i < MaxConnections; i++) {
        Connection* c = &Connections[i];
        if (c->socket != NetInvalidSocket)
            continue;
        // Takes waiting clients until the slots or the clients run out, so several can be accepted
        // in one pass.
        SocketHandle s = AcceptTcp(listener);
        if (s == NetInvalidSocket)
            return;
        c->socket = s;
        c->deadline = now + RequestLimit;
        c->received = 0;
        c->response = nullptr;
    }
}

static void ServeOnce()
{
    SocketHandle listener = Listener.load();
    if (listener == NetInvalidSocket) {
        // Without this pause the endless loop in MetricsThread would spin while there is no
        // listener.
        SleepMilliseconds(PollSliceMs);
        return;
    }
    SocketHandle sockets[MaxConnections + 1];
    int wanted[MaxConnections + 1];
    int ready[MaxConnections + 1];
    int index[MaxConnections + 1]; // connection of each polled socket; -1 = the listener
    int count = 0;
    int free = 0;
    for (int i = 0; i < MaxConnections; i++) {
        Connection* c = &Connections[i];
        if (c->socket == NetInvalidSocket) {
            free++;
            continue;
        }
        sockets[count] = c->socket;
        wanted[count] = c->response == nullptr ? SocketWantRead : SocketWantWrite;
        index[count++] = i;
    }
    // With all slots taken the listener is left out; otherwise a waiting client could end each
    // poll at once with no slot to put it in. Being last in the list, it is handled after the
    // connections, so slots they free in this pass can be filled right away.
    if (free > 0) {
        sockets[count] = listener;
        wanted[count] = SocketWantRead;
        index[count++] = -1;
    }
    int r = PollSockets(sockets, wanted, ready, count, PollSliceMs);
    // Read after the poll, so the time spent waiting counts towards the deadlines checked below.
    double now = NowSeconds();
    for (int k = 0; r > 0 && k < count; k++) {
        if (ready[k] == 0)
            continue;
        if (index[k] < 0) {
            AcceptConnections(listener, now);
            continue;
        }
        Connection* c = &Connections[index[k]];
        if (c->response == nullptr)
            ReadRequest(c);
        else
            WriteResponse(c);
    }
    // A scraper that sends too slowly, or does not read, is dropped at its deadline.
    for (int i = 0; i < MaxConnections; i++)
        if (Connections[i].socket != NetInvalidSocket && now > Connections[i].deadline)
            CloseConnection(&Connections[i]);
}

static void MetricsThread(void*)
{
    for (;;)
        ServeOnce();
}

static const char* ListenText; // the --metrics value

void ListenForMetrics(const char* text)
{
    char address[128];
    uint16_t port = 0;
    if (ParseListenAddress(text, address, sizeof address, &port) != 0)
        FatalError(-1, "Error: --metrics needs PORT, ADDRESS:PORT or [ADDRESS]:PORT, not \"%s\"\n", text);
    char error[256];
    SocketHandle s = ListenTcp(address, port, error, sizeof error);
    if (s == NetInvalidSocket)
        FatalError(-1, "Error: cannot serve metrics on %s: %s\n", text, error);
    // Only the pointer is kept, so the text must stay valid for as long as ResumeMetricsServer may
    // be called.
    ListenText = text;
    Listener.store(s);
}

void ResumeMetricsServer()
{
    char address[128];
    uint16_t port = 0;
    char error[256];
    // ListenText is nullptr when metrics were never asked for; resuming then does nothing.
    if (ListenText == nullptr || ParseListenAddress(ListenText, address, sizeof address, &port) != 0)
        return;
    SocketHandle s = ListenTcp(address, port, error, sizeof error);
    if (s == NetInvalidSocket)
        SetErrorText("Metrics: cannot serve on %s again: %s\n", ListenText, error);
    else
        Listener.store(s);
}

void StartMetricsServer()
{
    Connections = new Connection[MaxConnections];
    // new leaves the fields unset, and ServeOnce reads the socket of every slot, so all must be
    // marked free before the thread starts.
    for (int i = 0; i < MaxConnections; i++) {
        Connections[i].socket = NetInvalidSocket;
        Connections[i].response = nullptr;
    }
    if (StartThread(MetricsThread, nullptr) != 0)
        FatalError(-1, "Error: cannot start the metrics server's thread\n");
}

void StopMetricsServer()
{
    // The exchange hands the socket to one caller only, so a second stop finds NetInvalidSocket
    // and closes nothing. The thread keeps running and waits for ResumeMetricsServer to store a
    // new listener.
    SocketHandle s = Listener.exchange(NetInvalidSocket);
    if (s != NetInvalidSocket)
        NetCloseSocket(s);
}
