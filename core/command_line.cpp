#include "core/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error_text.h"
#include "core/store.h"

HostNode* HostList;
int HostCount;
float PingPeriod = 0.02f;
float GraphScale;
int FixedScale;
int ShowHistogram;
int ShowGraph = 1;

void AppendHost(const char* target)
{
    HostNode* node = new HostNode{target, nullptr};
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

// Applies the value of option letter (or of a positional, by its letter).
static void ApplyValue(char letter, const char* value, ParsedArguments* out)
{
    switch (letter) {
    case 'h': AppendHost(value); break;
    case 'p': PingPeriod = (float)atof(value); break;
    case 's': ExtraPingSize = (uint32_t)atoi(value); break;
    case 'y': GraphScale = (float)atof(value); break;
    case 't': SetTitle(out, value); break;
    case 'm': ShowHistogram = 1; break;
    case 'I': out->interfaceName = value; break;
    default: out->usage = 1; break;
    }
}

void ParseArguments(int argc, char** argv, ParsedArguments* out)
{
    out->usage = 0;
    out->title[0] = 0;
    out->interfaceName = nullptr;
    PingPeriod = 0.02f;
    ExtraPingSize = 0;
    GraphScale = 0;
    FixedScale = 0;
    ShowHistogram = 0;

    static const char PositionalLetters[] = "hpsyt"; // target, period, extra size, scaling, title
    int d = 1;
    int k = 1;
    while (k < argc) {
        const char* arg = argv[k];
        if (arg[0] == '-') {
            if (k + 1 >= argc) {
                out->usage = 1;
                break;
            }
            ApplyValue(arg[1], argv[k + 1], out);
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

void FormatUsageText()
{
    SetErrorText(
        "trovik %s Usage: trovik [host] [period] [extra size] [y-axis scaling] [window title]\n"
        "   (-h) [host]                 -- domain, IP address of ping target for ICMP or http host, i.e. http://www.google.com\n"
        "   (-p) [period]               -- period in seconds (optional), default 0.02 \n"
        "   (-s) [extra size]           -- ping packet extra size (above 12), optional, default = 0 \n"
        "   (-y) [const y-axis scaling] -- use a fixed scaling factor instead of auto scaling (optional)\n"
        "   (-t) [window title]         -- the title of the window (optional)\n"
        "   (-I) [interface]            -- Sets source interface (i.e. eth0)\n",
        VersionText);
}
