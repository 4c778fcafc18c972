// Target split, request text, reply framing and the pause rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "probes/http_text.h"

TEST(HttpText, SplitTable)
{
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"host", "host", 80, "/favicon.ico"},
        {"host/", "host", 80, "/"},
        {"host/a/b", "host", 80, "/a/b"},
        {"host:8080", "host", 8080, "/favicon.ico"},
        {"host:8080/a", "host", 8080, "/a"},
        {"host:70000", "host", 4464, "/favicon.ico"},
        {"host:http", "host", 0, "/favicon.ico"},
        {"host:", "host", 0, "/favicon.ico"},
        {"host:-1/x", "host", 65535, "/x"},
        {"127.0.0.1:8080/", "127.0.0.1", 8080, "/"},
        // A ':' after the first '/' belongs to the path.
        {"host/a:99", "host", 80, "/a:99"},
        {"host:81/a:99", "host", 81, "/a:99"},
        {"", "", 80, "/favicon.ico"},
        // An IPv6 address in brackets: its colons are not the port's.
        {"[::1]", "::1", 80, "/favicon.ico"},
        {"[::1]:8080/x", "::1", 8080, "/x"},
        {"[2001:db8::1]/a:99", "2001:db8::1", 80, "/a:99"},
        {"[fe80::1%eth0]:81", "fe80::1%eth0", 81, "/favicon.ico"},
        // Not a bracketed address: as before, the first ':' ends the host.
        {"[::1", "[", 0, "/favicon.ico"},
        {"[x/]", "[x", 80, "/]"},
    };
    static HttpTarget t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(SplitHttpTarget(c.text, &t), 0);
        EXPECT_STREQ(t.hostName, c.host);
        EXPECT_EQ(t.port, c.port);
        // The port's ':' comes after the brackets of an IPv6 address.
        const char* host = c.text[0] == '[' && strchr(c.text, ']') != nullptr ? strchr(c.text, ']') : c.text;
        EXPECT_EQ(t.hasPort, strchr(host, ':') != nullptr && strchr(host, ':') < (strchr(c.text, '/') ? strchr(c.text, '/') : c.text + 1000000));
        EXPECT_STREQ(t.path, c.path);
    }
}

TEST(HttpText, RequestTextAndBufferLimit)
{
    static HttpTarget t;
    static char buffer[HttpBufferSize];
    ASSERT_EQ(SplitHttpTarget("127.0.0.1:8080", &t), 0);
    const std::string expected = "HEAD /favicon.ico HTTP/1.1\r\nConnection: keep-alive\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(FormatHttpRequest(buffer, sizeof buffer, &t), (int)expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(HttpRequestLength("127.0.0.1:8080"), (int)expected.size());

    // The Host header of an IPv6 address keeps its brackets, and like any host no port.
    ASSERT_EQ(SplitHttpTarget("[2001:db8::1]:8080/x", &t), 0);
    const std::string v6 = "HEAD /x HTTP/1.1\r\nConnection: keep-alive\r\nHost: [2001:db8::1]\r\n\r\n";
    EXPECT_EQ(FormatHttpRequest(buffer, sizeof buffer, &t), (int)v6.size());
    EXPECT_EQ(std::string(buffer), v6);
    EXPECT_EQ(HttpRequestLength("[2001:db8::1]:8080/x"), (int)v6.size());

    // The fixed part of the request is 50 bytes; a path of p bytes and host "h" give 51 + p.
    struct Case {
        const char* name;
        size_t pathLength;
        int length; // -1 = refused
    } cases[] = {
        {"request of 8191 bytes fits with its zero", 8191 - 51, 8191},
        {"request of 8192 bytes does not", 8192 - 51, -1},
        {"text longer than the buffer", 9000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "h/" + std::string(c.pathLength - 1, 'p');
        EXPECT_EQ(HttpRequestLength(text.c_str()), c.length);
    }
    // A long port text is not part of the request but must still fit the copy.
    std::string longPort = "h:" + std::string(8189, '1');
    EXPECT_EQ(HttpRequestLength(longPort.c_str()), -1);
}

TEST(HttpText, ReplyFraming)
{
    // Each case: the chunks as received; where the reply completes (chunk, and bytes of that
    // chunk taken: what follows is not part of it); its status, whether the connection stays,
    // and the bytes skipped before the status line.
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        int completesAt; // index of the completing chunk, -1 = never
        int used; // bytes of that chunk that belong to the reply
        int status;
        int keeps;
        int skipped;
    } cases[] = {
        {"one chunk", {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n"}, 0, 30, 200, 1, 0},
        {"404 counts too", {"HTTP/1.1 404 Not Found\r\n\r\n"}, 0, 26, 404, 1, 0},
        {"split in the status line", {"HTTP/1.1 2", "00 OK\r\n\r\n"}, 1, 9, 200, 1, 0},
        {"split between CR LF CR and LF", {"HTTP/1.1 200 OK\r\n\r", "\n"}, 1, 1, 200, 1, 0},
        {"split after every byte of the end", {"HTTP/1.1 204 No Content\r", "\n", "\r", "\n"}, 3, 1, 204, 1, 0},
        {"a HEAD reply has no body, whatever Content-Length says",
            {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}, 0, 38, 200, 1, 0},
        {"chunk end after the headers is not part of the reply",
            {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"}, 0, 47, 200, 1, 0},
        {"stray chunk end before the status line is skipped",
            {"0\r\n\r\nHTTP/1.1 200 OK\r\n\r\n"}, 0, 24, 200, 1, 5},
        {"a body line before the status line is skipped", {"hello\nHTTP/1.1 200 OK\n\n"}, 0, 23, 200, 1, 6},
        {"bare LF line ends", {"HTTP/1.1 200 OK\nA: b\n\n"}, 0, 22, 200, 1, 0},
        {"no status line, no reply", {"X\r\n\r\n", "\r\n\r\n"}, -1, 0, 0, 0, 0},
        {"HTTP/2 is not an HTTP/1 status line", {"HTTP/2 200\r\n\r\n"}, -1, 0, 0, 0, 0},
        {"status code of two digits", {"HTTP/1.1 20 OK\r\n\r\n"}, -1, 0, 0, 0, 0},
        {"status code of four digits", {"HTTP/1.1 2000 OK\r\n\r\n"}, -1, 0, 0, 0, 0},
        {"status line without a reason", {"HTTP/1.1 301\r\n\r\n"}, 0, 16, 301, 1, 0},
        {"Connection: close", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"}, 0, 38, 200, 0, 0},
        {"connection header name in any case, options listed",
            {"HTTP/1.1 200 OK\r\nCONNECTION: Upgrade,  Close\r\n\r\n"}, 0, 48, 200, 0, 0},
        {"close as part of a longer word is not close",
            {"HTTP/1.1 200 OK\r\nConnection: closed\r\n\r\n"}, 0, 39, 200, 1, 0},
        {"HTTP/1.0 closes", {"HTTP/1.0 200 OK\r\n\r\n"}, 0, 19, 200, 0, 0},
        {"HTTP/1.0 with keep-alive keeps", {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n\r\n"}, 0, 43, 200, 1, 0},
        {"interim 100 reply, then the real one",
            {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n"}, 0, 51, 404, 1, 0},
        {"101 ends the HTTP conversation", {"HTTP/1.1 101 Switching Protocols\r\n\r\n"}, 0, 36, 101, 0, 0},
        {"an overlong header line is cut, not overrun",
            {"HTTP/1.1 200 OK\r\nX: " + std::string(5000, 'x') + "\r\n\r\n"}, 0, 5024, 200, 1, 0},
        {"empty chunks change nothing", {"HTTP/1.1 200 OK\r\n\r", "", "\n"}, 2, 1, 200, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static HttpReply reply;
        StartHttpReply(&reply);
        int completed = -1, used = 0;
        for (size_t i = 0; i < c.chunks.size() && completed < 0; i++) {
            const std::string& chunk = c.chunks[i];
            int n = RunHttpReply(&reply, (const unsigned char*)chunk.data(), (int)chunk.size());
            if (reply.phase == HttpReplyComplete)
                completed = (int)i, used = n;
            else
                EXPECT_EQ(n, (int)chunk.size());
        }
        EXPECT_EQ(completed, c.completesAt);
        if (completed < 0)
            continue;
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(HttpReplyKeepsConnection(&reply), c.keeps);
        EXPECT_EQ(reply.skipped, c.skipped);
    }
}

TEST(HttpText, PauseRules)
{
    const double period = (double)0.02f; // the default, 0.0199999995...
    struct Case {
        const char* name;
        double due, tReply, next;
    } cases[] = {
        {"5 ms round trip: a period after the request was due", 100.0, 100.005, 100.0 + period},
        {"a late wake-up is not carried on", 100.0, 100.0013, 100.0 + period},
        {"round trip equal to the period: at once", 100.0, 100.0 + period, 100.0 + period},
        {"round trip over the period: at once, the timeline starts again", 100.0, 100.1, 100.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpNextSendTime(c.due, period, c.tReply), c.next);
    }
    EXPECT_EQ(HttpNextSendTime(100.0, 0, 100.0002), 100.0002);
    EXPECT_EQ(HttpNextSendTime(100.0, 1e30, 100.0002), 1e30);

    // The watchdog sleeps to 1 ms past the deadline, then polls every 10 ms.
    EXPECT_EQ(WatchdogPauseMicroseconds(100.0, 100.0), 3001000);
    EXPECT_EQ(WatchdogPauseMicroseconds(100.0, 102.5), 501000);
    EXPECT_EQ(WatchdogPauseMicroseconds(100.0, 103.0), 10000);
    EXPECT_EQ(WatchdogPauseMicroseconds(100.0, 104.0), 10000);
    EXPECT_EQ(WatchdogPauseMicroseconds(1e30, 100.0), 3600001000);
}
