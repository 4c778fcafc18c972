#pragma once
// The parameters of a run, the target list and the parser that fills them.
#include <cstdint>

struct HostNode {
    const char* target; // the argument string itself, not a copy
    int family; // what the target resolves to: AF_INET (-4), AF_INET6 (-6), 0 = IPv4 first
    HostNode* next;
};

extern HostNode* HostList; // targets in the order given; position = host index
extern int HostCount;
extern float PingPeriod; // s between probes
extern float GraphScale; // graph pixels per ms; 0 = automatic
extern int FixedScale; // 1 when GraphScale was given > 0
extern int ShowHistogram; // 1 = draw the histogram panel (option -m, key m)
extern int ShowGraph; // 1 = draw the graph panel (key f)
extern int HttpsInsecure; // 1 = https:// certificates are not checked (option -k, --insecure)

enum {
    TitleSize = 1024,
    BandHeight = 155, // window pixels per target
    // Targets the window can hold: its height must stay within 16-bit pixel coordinates.
    MostTargets = 32767 / BandHeight,
};

struct ParsedArguments {
    int usage; // 1 = show the usage text
    char title[TitleSize]; // empty = the default title
    const char* interfaceName; // -I value, or nullptr
    // The first number that did not parse (it also sets usage), or nullptr; and what it was for.
    const char* badNumber;
    char badNumberLetter; // 'p', 's' or 'y'
    const char* logPath; // -l / --log value, or nullptr
    const char* shotsDirectory; // --shots value, or nullptr
    const char* metricsAddress; // --metrics value, or nullptr
};

// Numbers parse whole: the text, less blanks around it, must be one finite decimal number
// (ParseWholeNumber) or one integer in the range of int (ParseWholeInteger). Anything else,
// the empty text included, is refused: false, *value untouched.
bool ParseWholeNumber(const char* text, double* value);
bool ParseWholeInteger(const char* text, int* value);

// Resets the parameters to their defaults and parses argv[1..argc-1] into them.
void ParseArguments(int argc, char** argv, ParsedArguments* out);
// Appends target, to be resolved to family (0: IPv4 first, AF_INET, AF_INET6).
void AppendHost(const char* target, int family = 0);
void FreeHostList();
// Formats the usage text of this build into ErrorText; args, when given, adds after it the
// line that names a number that did not parse.
void FormatUsageText(const ParsedArguments* args = nullptr);
// --help, wherever it stands: the help text goes to standard output and the program ends with 0,
// before anything else (on Windows before the console window is hidden).
bool HelpAsked(int argc, char** argv);
enum { HelpTextSize = 4096 };
// The help text: the usage lines of the box, then every option beyond them, the targets and the
// keys. Returns what snprintf returns.
int FormatHelpText(char* out, int size);
void PrintHelpText();
// The version text of this build.
extern const char VersionText[];
