#pragma once
// The text side of HTTP probing: splitting a target, the request text, the end-of-headers
// reply framing and the pause rules. No sockets and no clock, so all of it can be tested alone.
#include <cstdint>

enum {
    HttpBufferSize = 8192, // request text, then each received chunk
    HttpReceiveSize = 8191, // bytes asked of one recv
    HttpDefaultPort = 80,
    HttpsDefaultPort = 443,
};

// A target cut into its parts, on a private copy of the text after "http://".
struct HttpTarget {
    char text[HttpBufferSize]; // the copy, cut with zero bytes
    const char* hostName; // into text; an IPv6 address written [addr] is without its brackets
    const char* path; // into text, or the default path
    uint16_t port; // host byte order
    int hasPort; // 1 when the text names the port
    int bracketed; // 1 when the host was written [addr]: the Host header keeps the brackets
};

// Splits hostText into target. Returns 0, or -1 when the text does not fit the copy.
int SplitHttpTarget(const char* hostText, HttpTarget* target);

// Formats the HEAD request into buffer (size bytes). Returns its length, or -1 when the
// request and its terminating zero do not fit.
int FormatHttpRequest(char* buffer, int size, const HttpTarget* target);

// Length of the request for hostText, or -1 when the text or its request does not fit the
// 8192-byte buffer.
int HttpRequestLength(const char* hostText);

// One reply read as HTTP frames it: a status line "HTTP/1.x NNN ...", header lines, an empty
// line. Lines end with LF, a CR before it is dropped. Whole lines before the status line that
// are not one (a body or a chunk end a server sent after an earlier HEAD reply) are skipped and
// counted; interim 1xx replies are passed over. A HEAD reply has no body, whatever its headers say, so
// the reply ends with its empty line.
enum {
    HttpLineSize = 256, // bytes kept of one line; the rest of a longer line is not looked at
    HttpReplyReading = 0,
    HttpReplyComplete = 1,
};
struct HttpReply {
    int phase; // HttpReplyReading or HttpReplyComplete
    int inHeaders; // 1 once the status line has been read
    char line[HttpLineSize]; // the line being read, cut to its first HttpLineSize - 1 bytes
    int lineLength; // bytes of the line in line, HttpLineSize once it has been cut
    int64_t lineBytes; // bytes of the line read so far
    int status; // the status code, 100..999
    int minorVersion; // HTTP/1.x
    int connectionClose; // a Connection header named "close"
    int connectionKeepAlive; // a Connection header named "keep-alive"
    int64_t skipped; // bytes before the status line that were not a reply
};

void StartHttpReply(HttpReply* reply);
// Reads bytes into the reply until it is complete. Returns how many bytes it took: all of
// them while the reply is still reading, and up to the end of its empty line once complete.
// Whatever follows a complete reply is not part of it.
int RunHttpReply(HttpReply* reply, const unsigned char* bytes, int count);
// Whether the server keeps the connection after this complete reply: HTTP/1.1 unless it said
// "Connection: close", HTTP/1.0 only with "Connection: keep-alive".
int HttpReplyKeepsConnection(const HttpReply* reply);

// When the request after the one due at `due` is due: a period later, on a fixed timeline so
// that a late wake-up is made up by the next pause, not added to every period; at once (tReply)
// when the reply came after that, and the timeline starts again from there (no catching up).
double HttpNextSendTime(double due, double period, double tReply);

// The watchdog's pause before it looks again: to about 1 ms past the 3 s deadline, or
// 10 ms once the deadline has passed.
int64_t WatchdogPauseMicroseconds(double lastActivity, double now);
constexpr double WatchdogLimit = 3.0; // s without activity before a worker is replaced
