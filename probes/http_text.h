#pragma once
// The text side of HTTP probing: splitting a target, the request text, the end-of-headers
// automaton and the pause rule. No sockets and no clock, so all of it can be tested alone.
#include <cstdint>

enum {
    HttpBufferSize = 8192, // request text, then each received chunk
    HttpReceiveSize = 8191, // bytes asked of one recv
    HttpDefaultPort = 80,
};

// A target cut into its parts, on a private copy of the text after "http://".
struct HttpTarget {
    char text[HttpBufferSize]; // the copy, cut with zero bytes
    const char* hostName; // into text
    const char* path; // into text, or the default path
    uint16_t port; // host byte order
};

// Splits hostText into target. Returns 0, or -1 when the text does not fit the copy.
int SplitHttpTarget(const char* hostText, HttpTarget* target);

// Formats the HEAD request into buffer (size bytes). Returns its length, or -1 when the
// request and its terminating zero do not fit.
int FormatHttpRequest(char* buffer, int size, const HttpTarget* target);

// Length of the request for hostText, or -1 when the text or its request does not fit the
// 8192-byte buffer.
int HttpRequestLength(const char* hostText);

// Runs one received chunk through the end-of-headers automaton. state is 0 at the start of
// each response and carries over between chunks. Returns 1 when this chunk completes the
// response: it ends exactly with CR LF CR LF.
int RunEndOfHeaders(int* state, const unsigned char* bytes, int count);

// The worker's pause after a response, in microseconds (0 = no pause at all): the period
// less the round trip, truncated. The pause itself is that number / 1000 whole milliseconds.
int64_t HttpPauseMicroseconds(double period, double tSend, double tReply);

// The watchdog's pause before it looks again: to about 1 ms past the 3 s deadline, or
// 10 ms once the deadline has passed.
int64_t WatchdogPauseMicroseconds(double lastActivity, double now);
constexpr double WatchdogLimit = 3.0; // s without activity before a worker is replaced
