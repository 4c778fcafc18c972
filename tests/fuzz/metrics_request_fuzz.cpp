// The metrics endpoint's request reader on arbitrary bytes, fed as the server receives them: a
// growing head in pieces. Checked: only the answers it knows; an answer, once given, stays the
// same however much more arrives; 200 only for GET or HEAD of /metrics; 431 exactly when the
// limit passes without the head's end.
#include <cstdint>
#include <cstring>
#include <string>

#include "record/metrics_request.h"
#include "tests/fuzz/fuzz_check.h"

static bool HasHeadEnd(const std::string& s)
{
    return s.find("\n\n") != std::string::npos || s.find("\r\n\r\n") != std::string::npos;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 3 * MetricsRequestLimit)
        return 0;
    int first = 0; // the first answer other than RequestIncomplete
    size_t firstAt = 0;
    // Pieces of 1 + (byte % 61) bytes, so that every cut point is met.
    size_t at = 0;
    while (at < size) {
        at += 1 + (data[at] % 61);
        if (at > size)
            at = size;
        // A buffer of exactly the bytes received: a read past them is a fault.
        char* copy = new char[at ? at : 1];
        memcpy(copy, data, at);
        int head = -1;
        int r = ParseMetricsRequest(copy, (int)at, &head);
        delete[] copy;
        FUZZ_CHECK(r == RequestIncomplete || r == 200 || r == 400 || r == 404 || r == 405 || r == 431, "answer %d", r);
        FUZZ_CHECK(head == 0 || head == 1, "isHead %d", head);
        std::string seen((const char*)data, at < MetricsRequestLimit ? at : MetricsRequestLimit);
        if (first == 0) {
            FUZZ_CHECK((r == RequestIncomplete) == (!HasHeadEnd(seen) && at < MetricsRequestLimit),
                "answer %d after %zu bytes, head end %d", r, at, HasHeadEnd(seen));
            FUZZ_CHECK((r == 431) == (!HasHeadEnd(seen) && at >= MetricsRequestLimit), "431 rule, answer %d", r);
            if (r != RequestIncomplete) {
                first = r;
                firstAt = at;
            }
        } else {
            FUZZ_CHECK(r == first, "answer %d after %zu bytes, %d after %zu", r, at, first, firstAt);
        }
        if (r == 200) {
            bool get = seen.compare(0, 13, "GET /metrics ") == 0 || seen.compare(0, 13, "GET /metrics?") == 0;
            bool hd = seen.compare(0, 14, "HEAD /metrics ") == 0 || seen.compare(0, 14, "HEAD /metrics?") == 0;
            FUZZ_CHECK(get || hd, "200 for [%.40s]", seen.c_str());
            FUZZ_CHECK(head == (hd ? 1 : 0), "isHead %d", head);
        }
    }
    return 0;
}
