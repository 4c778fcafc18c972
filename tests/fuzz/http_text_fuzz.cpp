// The HTTP target split and the end-of-headers automaton on arbitrary bytes.
//   byte 0, low 7 bits: length of the target text that follows (0..127, or the whole rest when
//   bit 7 is set); the remaining bytes: received chunks, each a length byte and that many bytes.
// The automaton is checked against the rule written out independently below; the split against
// the text it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "probes/http_text.h"

// The end-of-headers rule as a table: a chunk completes the response only when it ends with
// CR LF CR LF reached through states 0-3 (any byte out of turn goes back to 0, CR included).
static int ModelStep(int state, unsigned char b, bool last, bool* complete)
{
    static const unsigned char Wanted[4] = {'\r', '\n', '\r', '\n'};
    if (b != Wanted[state])
        return 0;
    if (state < 3)
        return state + 1;
    *complete = last;
    return 0;
}

static void CheckSplit(const std::string& text)
{
    static HttpTarget target;
    int r = SplitHttpTarget(text.c_str(), &target);
    size_t length = strlen(text.c_str()); // the C string the prober sees
    FUZZ_CHECK((r == -1) == (length + 2 > sizeof target.text), "split result %d for a text of %zu", r, length);
    if (r != 0)
        return;
    std::string t(text.c_str());
    size_t colon = t.find(':'), slash = t.find('/');
    if (colon != std::string::npos && slash != std::string::npos && colon > slash)
        colon = std::string::npos;
    size_t hostEnd = colon != std::string::npos ? colon : slash != std::string::npos ? slash : t.size();
    FUZZ_CHECK(t.compare(0, hostEnd, target.hostName) == 0 && strlen(target.hostName) == hostEnd,
        "host name [%s] of [%s]", target.hostName, t.c_str());
    std::string path = slash != std::string::npos ? t.substr(slash) : "/favicon.ico";
    FUZZ_CHECK(path == target.path, "path [%s], expected [%s]", target.path, path.c_str());
    if (colon == std::string::npos)
        FUZZ_CHECK(target.port == 80, "port %u without a colon", target.port);
    else
        FUZZ_CHECK(target.port == (uint16_t)atoi(t.substr(colon + 1, slash == std::string::npos ? std::string::npos : slash - colon - 1).c_str()),
            "port %u", target.port);

    static char request[HttpBufferSize];
    int n = FormatHttpRequest(request, sizeof request, &target);
    std::string expected = "HEAD " + path + " HTTP/1.1\r\nConnection: keep-alive\r\nHost: " + target.hostName + "\r\n\r\n";
    if (expected.size() + 1 > sizeof request)
        FUZZ_CHECK(n == -1, "a request of %zu bytes was formatted into %zu", expected.size(), sizeof request);
    else
        FUZZ_CHECK(n == (int)expected.size() && expected == request, "request [%s]", request);
    FUZZ_CHECK(HttpRequestLength(t.c_str()) == n, "HttpRequestLength disagrees with the request");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 20000)
        return 0;
    size_t textLength = data[0] & 0x80 ? size - 1 : data[0] & 0x7f;
    if (textLength > size - 1)
        textLength = size - 1;
    CheckSplit(std::string((const char*)data + 1, textLength));

    int state = 0, modelState = 0;
    size_t at = 1 + textLength;
    while (at < size) {
        size_t count = data[at++];
        if (count > size - at)
            count = size - at;
        // The chunk in a buffer of its own size: a read past it is a fault.
        unsigned char* chunk = new unsigned char[count ? count : 1];
        memcpy(chunk, data + at, count);
        at += count;
        int done = RunEndOfHeaders(&state, chunk, (int)count);
        bool modelDone = false;
        for (size_t i = 0; i < count; i++)
            modelState = ModelStep(modelState, chunk[i], i + 1 == count, &modelDone);
        delete[] chunk;
        FUZZ_CHECK(done == (modelDone ? 1 : 0), "chunk completes: automaton %d, rule %d", done, modelDone);
        if (done) {
            state = modelState = 0; // the next response starts afresh
            continue;
        }
        FUZZ_CHECK(state == modelState, "state %d, rule %d", state, modelState);
    }
    return 0;
}
