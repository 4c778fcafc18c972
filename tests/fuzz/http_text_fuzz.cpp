// The HTTP target split and the reply framing on arbitrary bytes.
//   byte 0, low 7 bits: length of the target text that follows (0..127, or the whole rest when
//   bit 7 is set); the remaining bytes: received chunks, each a length byte and that many bytes.
// The framing is checked against the rule written out independently below, on whole lines of
// the byte stream; the split against the text it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "probes/http_text.h"

// The framing rule on one whole line (its LF removed): what the reply looks like so far.
struct Model {
    bool inHeaders = false;
    int status = 0;
    int minor = 0;
    bool close = false, keepAlive = false;
    long long skipped = 0;
};

static std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}

// true when the line ends the reply. Lines are looked at in their first 255 bytes only.
static bool ModelLine(Model* m, const std::string& whole)
{
    std::string line = whole.substr(0, HttpLineSize - 1);
    if (whole.size() < HttpLineSize && !line.empty() && line.back() == '\r')
        line.pop_back();
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!m->inHeaders) {
        bool status = line.size() >= 12 && line.compare(0, 7, "HTTP/1.") == 0 && digit(line[7]) && line[8] == ' '
            && line[9] >= '1' && line[9] <= '9' && digit(line[10]) && digit(line[11]) && (line.size() == 12 || line[12] == ' ');
        if (!status) {
            m->skipped += (long long)whole.size() + 1;
            return false;
        }
        m->inHeaders = true;
        m->minor = line[7] - '0';
        m->status = std::stoi(line.substr(9, 3));
        m->close = m->keepAlive = false;
        return false;
    }
    if (line.empty()) {
        m->inHeaders = false;
        return m->status >= 200 || m->status == 101;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos || Lower(line.substr(0, colon)) != "connection")
        return false;
    std::string value = line.substr(colon + 1), word;
    for (size_t i = 0; i <= value.size(); i++) {
        char c = i < value.size() ? value[i] : ',';
        if (c == ',' || c == ' ' || c == '\t') {
            if (Lower(word) == "close")
                m->close = true;
            else if (Lower(word) == "keep-alive")
                m->keepAlive = true;
            word.clear();
        } else
            word += c;
    }
    return false;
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
    size_t slash = t.find('/');
    // A host in brackets (an IPv6 address) ends at the first ']' before the path; the port's
    // colon comes after it.
    size_t close = t.size() > 0 && t[0] == '[' ? t.find(']') : std::string::npos;
    if (close != std::string::npos && slash != std::string::npos && close > slash)
        close = std::string::npos;
    size_t colon = t.find(':', close != std::string::npos ? close : 0);
    if (colon != std::string::npos && slash != std::string::npos && colon > slash)
        colon = std::string::npos;
    size_t hostStart = close != std::string::npos ? 1 : 0;
    size_t hostEnd = close != std::string::npos ? close : colon != std::string::npos ? colon : slash != std::string::npos ? slash : t.size();
    FUZZ_CHECK(t.compare(hostStart, hostEnd - hostStart, target.hostName) == 0 && strlen(target.hostName) == hostEnd - hostStart,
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
    std::string host = close != std::string::npos ? "[" + std::string(target.hostName) + "]" : std::string(target.hostName);
    std::string expected = "HEAD " + path + " HTTP/1.1\r\nConnection: keep-alive\r\nHost: " + host + "\r\n\r\n";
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

    static HttpReply reply;
    StartHttpReply(&reply);
    Model model;
    std::string line; // the model's line so far
    size_t at = 1 + textLength;
    while (at < size) {
        size_t count = data[at++];
        if (count > size - at)
            count = size - at;
        // The chunk in a buffer of its own size: a read past it is a fault.
        unsigned char* chunk = new unsigned char[count ? count : 1];
        memcpy(chunk, data + at, count);
        at += count;
        // A complete reply leaves the rest of its chunk to the next one, as the prober drops
        // it; here the rest starts the next reply, so that every byte is framed.
        size_t done = 0;
        while (done < count || count == 0) {
            int used = RunHttpReply(&reply, chunk + done, (int)(count - done));
            FUZZ_CHECK(used >= 0 && (size_t)used <= count - done, "took %d of %zu bytes", used, count - done);
            bool modelComplete = false;
            size_t modelUsed = 0;
            for (size_t i = done; i < count && !modelComplete; i++) {
                modelUsed++;
                if (chunk[i] != '\n') {
                    line += (char)chunk[i];
                    continue;
                }
                modelComplete = ModelLine(&model, line);
                line.clear();
            }
            bool complete = reply.phase == HttpReplyComplete;
            FUZZ_CHECK(complete == modelComplete && (size_t)used == modelUsed, "complete %d after %d bytes, rule %d after %zu",
                complete, used, modelComplete, modelUsed);
            FUZZ_CHECK(reply.skipped == model.skipped, "skipped %lld, rule %lld", (long long)reply.skipped, model.skipped);
            if (!complete)
                break;
            bool keeps = model.status != 101 && !model.close && (model.minor >= 1 || model.keepAlive);
            FUZZ_CHECK(reply.status == model.status && HttpReplyKeepsConnection(&reply) == (keeps ? 1 : 0),
                "status %d keeps %d, rule %d %d", reply.status, HttpReplyKeepsConnection(&reply), model.status, keeps);
            done += (size_t)used;
            StartHttpReply(&reply);
            model = Model();
        }
        delete[] chunk;
    }
    return 0;
}
