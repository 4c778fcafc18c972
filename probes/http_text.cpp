#include "probes/http_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char DefaultPath[] = "/favicon.ico";
static const char RequestFormat[] = "HEAD %s HTTP/1.1\r\nConnection: keep-alive\r\nHost: %s\r\n\r\n";

int SplitHttpTarget(const char* hostText, HttpTarget* target)
{
    size_t length = strlen(hostText);
    if (length + 2 > sizeof target->text) // the text, its zero and the byte the path moves up by
        return -1;
    memcpy(target->text, hostText, length + 1);
    char* colon = strchr(target->text, ':');
    char* slash = strchr(target->text, '/');
    // A ':' inside the path is part of the path, not a port.
    if (colon != nullptr && slash != nullptr && colon > slash)
        colon = nullptr;

    target->port = HttpDefaultPort;
    target->path = DefaultPath;
    if (slash != nullptr) {
        // The path keeps its '/'; the host name needs the byte it sits on as its end, so the
        // path moves up by one within the copy (there is room: the copy's last byte is spare).
        memmove(slash + 1, slash, strlen(slash) + 1);
        *slash = 0;
        target->path = slash + 1;
    }
    if (colon != nullptr) {
        *colon = 0;
        target->port = (uint16_t)atoi(colon + 1); // atoi stops at the path's '/' (now a zero)
    }
    target->hostName = target->text;
    return 0;
}

int FormatHttpRequest(char* buffer, int size, const HttpTarget* target)
{
    int n = snprintf(buffer, (size_t)size, RequestFormat, target->path, target->hostName);
    if (n < 0 || n >= size)
        return -1;
    return n;
}

int HttpRequestLength(const char* hostText)
{
    static HttpTarget target; // start-up only, on the main thread
    static char buffer[HttpBufferSize];
    if (SplitHttpTarget(hostText, &target) != 0)
        return -1;
    return FormatHttpRequest(buffer, sizeof buffer, &target);
}

int RunEndOfHeaders(int* state, const unsigned char* bytes, int count)
{
    int s = *state;
    for (int i = 0; i < count; i++) {
        unsigned char b = bytes[i];
        if (s == 0 || s == 2)
            s = b == '\r' ? s + 1 : 0;
        else if (s == 1)
            s = b == '\n' ? 2 : 0;
        else if (b == '\n' && i == count - 1) {
            *state = 0;
            return 1;
        } else
            s = 0;
    }
    *state = s;
    return 0;
}

int64_t HttpPauseMicroseconds(double period, double tSend, double tReply)
{
    double wait = period - (tReply - tSend);
    if (!(wait > 0))
        return 0;
    if (wait > 1e9)
        wait = 1e9; // a period of centuries still pauses; the watchdog ends it after 3 s
    return (int64_t)(wait * 1000000);
}

int64_t WatchdogPauseMicroseconds(double lastActivity, double now)
{
    double remaining = lastActivity + WatchdogLimit - now;
    if (remaining > 0)
        return (int64_t)(remaining * 1000000 + 1000);
    return 10000;
}
