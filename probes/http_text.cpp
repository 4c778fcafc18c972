#include "probes/http_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char DefaultPath[] = "/favicon.ico";
static const char RequestFormat[] = "HEAD %s HTTP/1.1\r\nConnection: keep-alive\r\nHost: %s\r\n\r\n";
static const char BracketedRequestFormat[] = "HEAD %s HTTP/1.1\r\nConnection: keep-alive\r\nHost: [%s]\r\n\r\n";

int SplitHttpTarget(const char* hostText, HttpTarget* target)
{
    size_t length = strlen(hostText);
    if (length + 2 > sizeof target->text) // the text, its zero and the byte the path moves up by
        return -1;
    memcpy(target->text, hostText, length + 1);
    char* slash = strchr(target->text, '/');
    // An IPv6 address is written in brackets, its colons inside them: the port's colon follows ']'.
    char* close = target->text[0] == '[' ? strchr(target->text, ']') : nullptr;
    if (close != nullptr && slash != nullptr && close > slash)
        close = nullptr;
    target->bracketed = close != nullptr;
    char* colon = strchr(close != nullptr ? close : target->text, ':');
    // A ':' inside the path is part of the path, not a port.
    if (colon != nullptr && slash != nullptr && colon > slash)
        colon = nullptr;

    target->port = HttpDefaultPort;
    target->hasPort = colon != nullptr;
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
    if (close != nullptr) {
        *close = 0;
        target->hostName = target->text + 1;
    }
    return 0;
}

int FormatHttpRequest(char* buffer, int size, const HttpTarget* target)
{
    int n = snprintf(buffer, (size_t)size, target->bracketed ? BracketedRequestFormat : RequestFormat, target->path,
        target->hostName);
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

void StartHttpReply(HttpReply* reply)
{
    memset(reply, 0, sizeof *reply);
}

static int IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

static int LowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Whether the n bytes at text are word, ignoring case.
static int SameWord(const char* text, int n, const char* word)
{
    if ((int)strlen(word) != n)
        return 0;
    for (int i = 0; i < n; i++)
        if (LowerCase(text[i]) != word[i])
            return 0;
    return 1;
}

// "HTTP/1.x NNN" followed by the end of the line or a space.
static int ReadStatusLine(HttpReply* reply, const char* line, int n)
{
    if (n < 12 || memcmp(line, "HTTP/1.", 7) != 0 || !IsDigit(line[7]) || line[8] != ' ')
        return 0;
    if (!IsDigit(line[9]) || !IsDigit(line[10]) || !IsDigit(line[11]) || line[9] == '0')
        return 0;
    if (n > 12 && line[12] != ' ')
        return 0;
    reply->minorVersion = line[7] - '0';
    reply->status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    reply->connectionClose = reply->connectionKeepAlive = 0;
    return 1;
}

// A header line: only Connection and its comma-separated options matter here.
static void ReadHeaderLine(HttpReply* reply, const char* line, int n)
{
    const char* colon = (const char*)memchr(line, ':', (size_t)n);
    if (colon == nullptr || !SameWord(line, (int)(colon - line), "connection"))
        return;
    const char* p = colon + 1;
    const char* end = line + n;
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == ','))
            p++;
        const char* word = p;
        while (p < end && *p != ',' && *p != ' ' && *p != '\t')
            p++;
        if (SameWord(word, (int)(p - word), "close"))
            reply->connectionClose = 1;
        else if (SameWord(word, (int)(p - word), "keep-alive"))
            reply->connectionKeepAlive = 1;
    }
}

// One whole line, its LF and any CR before it removed. true when it ends the reply.
static bool EndLine(HttpReply* reply, int64_t lineBytes)
{
    int n = reply->lineLength < HttpLineSize ? reply->lineLength : HttpLineSize - 1;
    if (n > 0 && reply->line[n - 1] == '\r' && reply->lineLength < HttpLineSize)
        n--;
    const char* line = reply->line;
    if (!reply->inHeaders) {
        if (ReadStatusLine(reply, line, n))
            reply->inHeaders = 1;
        else
            reply->skipped += lineBytes;
        return false;
    }
    if (n > 0) {
        ReadHeaderLine(reply, line, n);
        return false;
    }
    // The empty line. An interim reply (1xx other than 101) is followed by the real one.
    reply->inHeaders = 0;
    if (reply->status < 200 && reply->status != 101)
        return false;
    reply->phase = HttpReplyComplete;
    return true;
}

int RunHttpReply(HttpReply* reply, const unsigned char* bytes, int count)
{
    for (int i = 0; i < count; i++) {
        if (bytes[i] == '\n') {
            int64_t lineBytes = reply->lineBytes + 1;
            bool complete = EndLine(reply, lineBytes);
            reply->lineLength = 0;
            reply->lineBytes = 0;
            if (complete)
                return i + 1;
            continue;
        }
        if (reply->lineLength < HttpLineSize - 1)
            reply->line[reply->lineLength] = (char)bytes[i];
        if (reply->lineLength < HttpLineSize)
            reply->lineLength++;
        reply->lineBytes++;
    }
    return count;
}

int HttpReplyKeepsConnection(const HttpReply* reply)
{
    if (reply->phase != HttpReplyComplete || reply->status == 101 || reply->connectionClose)
        return 0;
    return reply->minorVersion >= 1 || reply->connectionKeepAlive;
}


double HttpNextSendTime(double due, double period, double tReply)
{
    double next = due + period;
    return next > tReply ? next : tReply;
}

int64_t WatchdogPauseMicroseconds(double lastActivity, double now)
{
    double remaining = lastActivity + WatchdogLimit - now;
    if (remaining > 3600)
        remaining = 3600; // a worker waiting out a period of hours; looked at again hourly
    if (remaining > 0)
        return (int64_t)(remaining * 1000000 + 1000);
    return 10000;
}
