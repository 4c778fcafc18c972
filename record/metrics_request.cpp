/*
 * Judges the head of an HTTP request received so far and turns it into a status, keeping no state
 * between calls. Each call starts again from the first byte, and nothing is parsed until HeadEnd
 * finds the empty line. Then the request line, the header lines, the method and the path are
 * checked in that order, and the first failure decides the answer.
 */
#include "record/metrics_request.h"

#include <cstring>

// The end of the head: an empty line, CR LF or a bare LF as many clients still send.
static int HeadEnd(const char* data, int length)
{
    for (int i = 0; i + 1 < length; i++) {
        if (data[i] == '\n' && data[i + 1] == '\n')
            return i + 2;
        if (i + 3 < length && data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n')
            return i + 4;
    }
    return -1;
}

static bool IsTokenChar(char c)
{
    // The range test rejects control bytes, the space and bytes above 126 whether char is signed
    // or not; the list then takes out the separators.
    return c > ' ' && c < 127 && strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

static bool Starts(const char* p, const char* end, const char* text)
{
    size_t n = strlen(text);
    return (size_t)(end - p) >= n && memcmp(p, text, n) == 0;
}

int ParseMetricsRequest(const char* data, int length, int* isHead)
{
    *isHead = 0;
    if (length > MetricsRequestLimit)
        length = MetricsRequestLimit;
    int end = HeadEnd(data, length);
    if (end < 0)
        return length >= MetricsRequestLimit ? 431 : RequestIncomplete;
    const char* p = data;
    const char* lineEnd = (const char*)memchr(data, '\n', (size_t)end);
    if (lineEnd == nullptr || lineEnd == data)
        return 400;
    if (lineEnd[-1] == '\r')
        lineEnd--;
    // Method SP target SP HTTP/1.x
    const char* method = p;
    while (p < lineEnd && IsTokenChar(*p))
        p++;
    int methodLength = (int)(p - method);
    if (methodLength == 0 || p >= lineEnd || *p != ' ')
        return 400;
    p++;
    const char* target = p;
    while (p < lineEnd && *p > ' ' && *p < 127)
        p++;
    int targetLength = (int)(p - target);
    if (targetLength == 0 || p >= lineEnd || *p != ' ')
        return 400;
    p++;
    // Exactly eight characters, the prefix and one digit: HTTP/1.1 passes, HTTP/1.10 and HTTP/2
    // get 400. The length is tested before p[7] is read.
    if (!Starts(p, lineEnd, "HTTP/1.") || lineEnd - p != 8 || p[7] < '0' || p[7] > '9')
        return 400;
    // Every header line must at least be a name and a colon.
    const char* line = lineEnd + (lineEnd[0] == '\r' ? 2 : 1);
    const char* headEnd = data + end;
    while (line < headEnd) {
        const char* next = (const char*)memchr(line, '\n', (size_t)(headEnd - line));
        const char* stop = next != nullptr && next > line && next[-1] == '\r' ? next - 1 : next;
        if (next == nullptr || stop == line)
            break; // the empty line that ends the head
        // The colon must follow the name directly, so "Host : x" and a continuation line starting
        // with a space both get 400.
        const char* c = line;
        while (c < stop && IsTokenChar(*c))
            c++;
        if (c == line || c >= stop || *c != ':')
            return 400;
        line = next + 1;
    }
    bool get = methodLength == 3 && memcmp(method, "GET", 3) == 0;
    bool head = methodLength == 4 && memcmp(method, "HEAD", 4) == 0;
    // The method is judged before the path: a POST to an unknown path gets 405, not 404.
    if (!get && !head)
        return 405;
    *isHead = head;
    const char* query = (const char*)memchr(target, '?', (size_t)targetLength);
    // For "/metrics?x=1" targetLength is 12 and pathLength 8, so the path still matches.
    int pathLength = query != nullptr ? (int)(query - target) : targetLength;
    if (pathLength != 8 || memcmp(target, "/metrics", 8) != 0)
        return 404;
    return 200;
}
