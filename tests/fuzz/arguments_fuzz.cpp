// The argument parser on arbitrary argument vectors: the input cut at its zero bytes into at
// most 64 arguments (entry 0 is the program name). Checked: every target is one of the
// arguments themselves, in order; the count; the title's bound; the interface is an argument;
// every number taken is finite and a refused one is an argument; each argument through the
// number parsers (an integer taken is the same number as a decimal, and holds a digit); and
// the usage text and the HTTP request check take whatever came.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "tests/fuzz/fuzz_check.h"
#include "probes/http_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    // Each argument in an allocation of its own size, so a read past one is a fault.
    std::vector<char*> argv;
    argv.push_back(strdup("trovik"));
    size_t start = 0;
    for (size_t i = 0; i <= size && argv.size() < 64; i++) {
        if (i == size || data[i] == 0) {
            char* arg = new char[i - start + 1];
            memcpy(arg, data + start, i - start);
            arg[i - start] = 0;
            argv.push_back(arg);
            start = i + 1;
        }
    }
    int argc = (int)argv.size();
    argv.push_back(nullptr);

    static ParsedArguments args;
    HostList = nullptr;
    HostCount = 0;
    ParseArguments(argc, argv.data(), &args);

    int count = 0;
    int lastIndex = 0;
    for (HostNode* node = HostList; node != nullptr; node = node->next, count++) {
        int found = 0;
        for (int k = lastIndex + 1; k < argc && found == 0; k++)
            if (node->target == argv[k])
                found = k;
        FUZZ_CHECK(found != 0, "target %d is not an argument after the previous target", count);
        lastIndex = found;
        if (strncmp(node->target, "http://", 7) == 0)
            HttpRequestLength(node->target + 7);
    }
    FUZZ_CHECK(count == HostCount, "%d targets listed, HostCount %d", count, HostCount);
    FUZZ_CHECK(strlen(args.title) < TitleSize, "title of %zu characters", strlen(args.title));
    if (args.interfaceName != nullptr) {
        bool isArgument = false;
        for (int k = 1; k < argc; k++)
            isArgument |= args.interfaceName == argv[k];
        FUZZ_CHECK(isArgument, "the interface is not an argument");
    }
    FUZZ_CHECK(std::isfinite(PingPeriod) && std::isfinite(GraphScale), "period %g, scale %g", PingPeriod, GraphScale);
    if (args.badNumber != nullptr) {
        bool isArgument = false;
        for (int k = 1; k < argc; k++)
            isArgument |= args.badNumber == argv[k];
        FUZZ_CHECK(isArgument && args.usage == 1, "the refused number is not an argument, or no usage");
        FUZZ_CHECK(strchr("psy", args.badNumberLetter) != nullptr, "refused number of letter %d", args.badNumberLetter);
    }
    for (int k = 1; k < argc; k++) {
        double number = 0;
        int integer = 0;
        bool isNumber = ParseWholeNumber(argv[k], &number);
        bool isInteger = ParseWholeInteger(argv[k], &integer);
        FUZZ_CHECK(!isNumber || std::isfinite(number), "number %g taken", number);
        FUZZ_CHECK(!isNumber || strpbrk(argv[k], "0123456789") != nullptr, "a number without a digit");
        FUZZ_CHECK(!isInteger || (isNumber && number == (double)integer), "integer %d, number %g", integer, number);
    }
    FUZZ_CHECK(FixedScale == (GraphScale > 0 ? 1 : 0), "FixedScale %d with scale %g", FixedScale, GraphScale);
    FUZZ_CHECK(ShowHistogram == 0 || ShowHistogram == 1, "ShowHistogram %d", ShowHistogram);
    if (HostList == nullptr || args.usage)
        FormatUsageText(&args);
    char text[ErrorTextSize];
    CopyErrorText(text);
    FUZZ_CHECK(memchr(text, 0, sizeof text) != nullptr, "the error text is not terminated");

    FreeHostList();
    FUZZ_CHECK(HostList == nullptr && HostCount == 0, "the list was not emptied");
    free(argv[0]);
    for (int k = 1; k < argc; k++)
        delete[] argv[k];
    return 0;
}
