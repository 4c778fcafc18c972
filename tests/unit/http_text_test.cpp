// Target split, request text, end-of-headers automaton and the pause rules.
#include <gtest/gtest.h>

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
    };
    static HttpTarget t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(SplitHttpTarget(c.text, &t), 0);
        EXPECT_STREQ(t.hostName, c.host);
        EXPECT_EQ(t.port, c.port);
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

TEST(HttpText, EndOfHeadersOverChunks)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        int completesAt; // index of the completing chunk, -1 = never
    } cases[] = {
        {"one chunk", {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n"}, 0},
        {"404 counts too", {"HTTP/1.1 404 Not Found\r\n\r\n"}, 0},
        {"split in the status line", {"HTTP/1.1 2", "00 OK\r\n\r\n"}, 1},
        {"split between CR LF CR and LF", {"HTTP/1.1 200 OK\r\n\r", "\n"}, 1},
        {"split after every byte of the end", {"X\r", "\n", "\r", "\n"}, 3},
        {"body after the end in the same chunk", {"HTTP/1.1 200 OK\r\n\r\nhello"}, -1},
        {"body, then a later chunk ending the headers", {"HTTP/1.1 200 OK\r\n\r\nhello", "x\r\n\r\n"}, 1},
        {"LF LF is not an end", {"HTTP/1.1 200 OK\n\n"}, -1},
        {"CR CR LF CR LF: a CR in state 1 goes to 0", {"X\r\r\n\r\n"}, -1},
        {"end split, then more bytes after it", {"X\r\n\r", "\nbody"}, -1},
        {"state carries only a partial end", {"X\r\n", "Y\r\n\r\n"}, 1},
        {"empty chunks change nothing", {"X\r\n\r", "", "\n"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int state = 0;
        int completed = -1;
        for (size_t i = 0; i < c.chunks.size() && completed < 0; i++) {
            const std::string& chunk = c.chunks[i];
            if (RunEndOfHeaders(&state, (const unsigned char*)chunk.data(), (int)chunk.size()))
                completed = (int)i;
        }
        EXPECT_EQ(completed, c.completesAt);
    }
}

TEST(HttpText, PauseRules)
{
    const double period = (double)0.02f; // the default, 0.0199999995...
    struct Case {
        const char* name;
        double period, tSend, tReply;
        int64_t micros;
    } cases[] = {
        {"default period, 5 ms round trip: 14999 us, a 14 ms sleep", period, 100.0, 100.005, 14999},
        {"round trip equal to the period: no pause", 0.5, 100.0, 100.5, 0},
        {"round trip over the period: no pause", 0.02, 100.0, 100.1, 0},
        {"under a microsecond left: no call", 0.0200005, 100.0, 100.02, 0},
        {"period 0", 0, 100.0, 100.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpPauseMicroseconds(c.period, c.tSend, c.tReply), c.micros);
    }
    EXPECT_EQ(HttpPauseMicroseconds(period, 100.0, 100.005) / 1000, 14);

    // The watchdog sleeps to 1 ms past the deadline, then polls every 10 ms.
    EXPECT_EQ(WatchdogPauseMicroseconds(100.0, 100.0), 3001000);
    EXPECT_EQ(WatchdogPauseMicroseconds(100.0, 102.5), 501000);
    EXPECT_EQ(WatchdogPauseMicroseconds(100.0, 103.0), 10000);
    EXPECT_EQ(WatchdogPauseMicroseconds(100.0, 104.0), 10000);
}
