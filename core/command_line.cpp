#include "core/command_line.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error_text.h"
#include "core/store.h"
#include "platform/net.h"

HostNode* HostList;
int HostCount;
float PingPeriod = 0.02f;
float GraphScale;
int FixedScale;
int ShowHistogram;
int ShowGraph = 1;
int HttpsInsecure;

void AppendHost(const char* target, int family)
{
    HostNode* node = new HostNode{target, family, nullptr};
    HostNode** tail = &HostList;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    HostCount++;
}

void FreeHostList()
{
    while (HostList != nullptr) {
        HostNode* next = HostList->next;
        delete HostList;
        HostList = next;
    }
    HostCount = 0;
}

static void SetTitle(ParsedArguments* out, const char* text)
{
    snprintf(out->title, sizeof out->title, "%s", text);
}

enum { NumberTextMost = 63 }; // characters of a number's text, blanks around it not counted

// The text without the blanks around it, into out (NumberTextMost + 1 bytes), checked to hold
// only the characters of allowed. False when it is empty, too long, or holds anything else.
static bool TrimNumberText(const char* text, const char* allowed, char* out)
{
    while (*text == ' ' || *text == '\t')
        text++;
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
        length--;
    if (length == 0 || length > NumberTextMost)
        return false;
    for (size_t i = 0; i < length; i++)
        if (strchr(allowed, text[i]) == nullptr)
            return false;
    memcpy(out, text, length);
    out[length] = 0;
    return true;
}

// Decimal only: strtod alone would also take "nan", "inf" and hexadecimal.
bool ParseWholeNumber(const char* text, double* value)
{
    char trimmed[NumberTextMost + 1];
    if (!TrimNumberText(text, "0123456789+-.eE", trimmed))
        return false;
    char* end = nullptr;
    double v = strtod(trimmed, &end);
    if (end == trimmed || *end != 0 || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool ParseWholeInteger(const char* text, int* value)
{
    char trimmed[NumberTextMost + 1];
    if (!TrimNumberText(text, "0123456789+-", trimmed))
        return false;
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(trimmed, &end, 10);
    if (end == trimmed || *end != 0 || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *value = (int)v;
    return true;
}

// A number held as a float must stay finite there too (1e39 is a double, not a float).
static bool ParseWholeFloat(const char* text, float* value)
{
    double v;
    if (!ParseWholeNumber(text, &v) || !std::isfinite((float)v))
        return false;
    *value = (float)v;
    return true;
}

static void RefuseNumber(char letter, const char* value, ParsedArguments* out)
{
    out->usage = 1;
    if (out->badNumber == nullptr) {
        out->badNumber = value;
        out->badNumberLetter = letter;
    }
}

static int TargetFamily; // of the targets that follow: 0, or AF_INET after -4, AF_INET6 after -6

// Applies the value of option letter (or of a positional, by its letter).
static void ApplyValue(char letter, const char* value, ParsedArguments* out)
{
    int size;
    switch (letter) {
    case 'h': AppendHost(value, TargetFamily); break;
    case 'p':
        if (!ParseWholeFloat(value, &PingPeriod))
            RefuseNumber(letter, value, out);
        break;
    case 's':
        if (ParseWholeInteger(value, &size))
            ExtraPingSize = (uint32_t)size; // a negative size is refused with its own text later
        else
            RefuseNumber(letter, value, out);
        break;
    case 'y':
        if (!ParseWholeFloat(value, &GraphScale))
            RefuseNumber(letter, value, out);
        break;
    case 't': SetTitle(out, value); break;
    case 'm': ShowHistogram = 1; break;
    case 'I': out->interfaceName = value; break;
    case 'l': out->logPath = value; break;
    case 'S': out->shotsDirectory = value; break;
    case 'M': out->metricsAddress = value; break;
    default: out->usage = 1; break;
    }
}

// The long options, as the letter ApplyValue knows them by; 0 for one it does not know.
static char LongOptionLetter(const char* arg)
{
    if (strcmp(arg, "--log") == 0)
        return 'l';
    if (strcmp(arg, "--shots") == 0)
        return 'S';
    if (strcmp(arg, "--metrics") == 0)
        return 'M';
    return 0;
}

void ParseArguments(int argc, char** argv, ParsedArguments* out)
{
    out->usage = 0;
    out->title[0] = 0;
    out->interfaceName = nullptr;
    out->badNumber = nullptr;
    out->badNumberLetter = 0;
    out->logPath = nullptr;
    out->shotsDirectory = nullptr;
    out->metricsAddress = nullptr;
    PingPeriod = 0.02f;
    ExtraPingSize = 0;
    GraphScale = 0;
    FixedScale = 0;
    ShowHistogram = 0;
    HttpsInsecure = 0;
    TargetFamily = 0;

    static const char PositionalLetters[] = "hpsyt"; // target, period, extra size, scaling, title
    int d = 1;
    int k = 1;
    while (k < argc) {
        const char* arg = argv[k];
        // The options without a value: -k as curl writes it, -4 and -6 as ping does (here they
        // hold for every target after them).
        if (strcmp(arg, "-k") == 0 || strcmp(arg, "--insecure") == 0) {
            HttpsInsecure = 1;
            k++;
            continue;
        }
        if (strcmp(arg, "-4") == 0 || strcmp(arg, "-6") == 0) {
            TargetFamily = arg[1] == '4' ? AF_INET : AF_INET6;
            k++;
            continue;
        }
        if (arg[0] == '-') {
            if (k + 1 >= argc) {
                out->usage = 1;
                break;
            }
            ApplyValue(arg[1] == '-' ? LongOptionLetter(arg) : arg[1], argv[k + 1], out);
            k += 2;
        } else {
            if (d <= 5)
                ApplyValue(PositionalLetters[d - 1], arg, out);
            else
                out->usage = 1;
            d++;
            k++;
        }
    }
    if (GraphScale > 0)
        FixedScale = 1;
}

static const char* NumberName(char letter)
{
    switch (letter) {
    case 'p': return "period";
    case 's': return "extra size";
    default: return "y-axis scaling";
    }
}

// The usage lines as they have always been: first and exact, in the box and in the help text.
#define CLASSIC_USAGE_LINES \
    "trovik %s Usage: trovik [host] [period] [extra size] [y-axis scaling] [window title]\n" \
    "   (-h) [host]                 -- domain, IP address of ping target for ICMP or http host, i.e. http://www.google.com\n" \
    "   (-p) [period]               -- period in seconds (optional), default 0.02 \n" \
    "   (-s) [extra size]           -- ping packet extra size (above 12), optional, default = 0 \n" \
    "   (-y) [const y-axis scaling] -- use a fixed scaling factor instead of auto scaling (optional)\n" \
    "   (-t) [window title]         -- the title of the window (optional)\n" \
    "   (-I) [interface]            -- Sets source interface (i.e. eth0)\n"

// The box (1024 bytes) has room for one line beyond those and a refusal: it names --help, which lists
// every option. A new option gets its line in HelpLines, not here.
void FormatUsageText(const ParsedArguments* args)
{
    char refusal[160] = "";
    if (args != nullptr && args->badNumber != nullptr)
        snprintf(refusal, sizeof refusal, "Error: the %s \"%.64s%s\" is not %s\n", NumberName(args->badNumberLetter),
            args->badNumber, strlen(args->badNumber) > 64 ? "..." : "",
            args->badNumberLetter == 's' ? "a whole number" : "a number");
    SetErrorText(CLASSIC_USAGE_LINES "   (--help)                    -- every option, printed on standard output\n%s",
        VersionText, refusal);
}

static const char HelpLines[] =
    "   (-m) [any value]            -- show the histogram from the start (the m key)\n"
    "   (-k, --insecure)            -- do not check the certificates of https:// targets\n"
    "   (-4), (-6)                  -- the targets after it over IPv4 only, or IPv6 only\n"
    "   (-l, --log) [file]          -- write every probe to a CSV file, - for standard output\n"
    "   (--shots) [directory]       -- where the s key saves pictures of the window (default: here)\n"
    "   (--metrics) [address:port]  -- serve Prometheus metrics on http://address:port/metrics\n"
    "   (--help)                    -- this text\n"
    "Targets: a host name, an IPv4 or IPv6 address, http://host[:port][/path], https://host[:port][/path]\n"
    "Keys: c clears the statistics, f graph on/off, m histogram on/off, s saves a picture, r restarts, q quits\n";

bool HelpAsked(int argc, char** argv)
{
    for (int k = 1; k < argc; k++)
        if (strcmp(argv[k], "--help") == 0)
            return true;
    return false;
}

int FormatHelpText(char* out, int size)
{
    return snprintf(out, (size_t)size, CLASSIC_USAGE_LINES "%s", VersionText, HelpLines);
}

void PrintHelpText()
{
    char text[HelpTextSize];
    FormatHelpText(text, sizeof text);
    fputs(text, stdout);
    fflush(stdout);
}
