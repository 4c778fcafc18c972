// The argument parser: one table of argument vectors and what they must yield.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "platform/net.h"

namespace {

// The vector the entry gets: the program's name, then args.
std::vector<char*> Argv(const std::vector<const char*>& args)
{
    // The vector ends at the last argument with no null pointer after it, so code given this
    // vector has to stop at the count.
    std::vector<char*> argv{(char*)"trovik"};
    for (const char* a : args)
        argv.push_back((char*)a);
    return argv;
}

// args parsed afresh, the host list of an earlier parse given back first.
ParsedArguments Parse(const std::vector<const char*>& args)
{
    // This vector dies on return, but the strings it points to do not belong to it. Host nodes
    // keep those pointers, so callers must pass strings that outlive their use of the list.
    std::vector<char*> argv = Argv(args);
    // The list is global and outlives a parse. Emptying it first means the hosts a case sees come
    // from its own arguments alone.
    FreeHostList();
    ParsedArguments out;
    ParseArguments((int)argv.size(), argv.data(), &out);
    return out;
}

// Copies the targets in list order into strings, so that a comparison with a table row goes by
// content and not by pointer.
std::vector<std::string> HostTargets()
{
    std::vector<std::string> hosts;
    for (HostNode* n = HostList; n != nullptr; n = n->next)
        hosts.push_back(n->target);
    return hosts;
}

// Only labels failures: the words are joined with a blank after each, so an empty argument shows
// as a doubled blank.
std::string Joined(const std::vector<const char*>& args)
{
    std::string text;
    for (const char* a : args)
        text += std::string(a) + " ";
    return text;
}

} // namespace

// The rows run in order against the same global settings. A row that expects 0.02 after one that
// set 0.5 therefore also checks that each parse puts the defaults back.
TEST(CommandLine, ParsesEveryForm)
{
    struct Case {
        // Bare words fill target, period, extra size, scaling and title in that order, and a sixth
        // is refused. In {"a", "b"} the "b" is thus read as a period and refused, while repeated
        // -h adds hosts. A later value wins over an earlier one: -p 0.5 followed by a bare 0.1
        // gives 0.1.
        std::vector<const char*> args; // after the program name
        // A refusal does not undo what was already read: "a 0.1 64 two" ends with usage 1 but
        // keeps period 0.1 and extra size 64. An empty command line is not a refusal; it gives 0
        // and no hosts.
        int usage;
        std::vector<std::string> hosts;
        float period;
        // Read as a signed whole number and stored unsigned, so -5 becomes 4294967296 - 5 =
        // 4294967291. 2147483647 is accepted, 99999999999 is refused.
        uint32_t extra;
        float scale;
        // Set only by a scaling above zero: 2 gives 1, while 0 and -1 leave it 0 even though -1 is
        // still stored as the scale.
        int fixed;
        // -m needs a value but ignores what it says: "-m x host" turns this on, a lone -m is
        // refused and leaves it 0.
        int histogram;
        const char* title;
        const char* interfaceName;
    } cases[] = {
        {{}, 0, {}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-m"}, 1, {}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-m", "x", "host"}, 0, {"host"}, 0.02f, 0, 0, 0, 1, "", nullptr},
        {{"t", "0.5", "64", "2", "title"}, 0, {"t"}, 0.5f, 64, 2, 1, 0, "title", nullptr},
        {{"t", "0.5", "64", "2", "title", "more"}, 1, {"t"}, 0.5f, 64, 2, 1, 0, "title", nullptr},
        {{"-h", "a", "-h", "b"}, 0, {"a", "b"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"a", "b"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-y", "0", "a"}, 0, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-y", "-1", "a"}, 0, {"a"}, 0.02f, 0, -1, 0, 0, "", nullptr},
        {{"-y", "2", "a"}, 0, {"a"}, 0.02f, 0, 2, 1, 0, "", nullptr},
        {{"host", "-1"}, 1, {"host"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-p", "0.5", "host", "0.1"}, 0, {"host"}, 0.1f, 0, 0, 0, 0, "", nullptr},
        {{"-hostname", "a"}, 0, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-x", "v", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-H", "v", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-", "v", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-I", "eth0", "a"}, 0, {"a"}, 0.02f, 0, 0, 0, 0, "", "eth0"},
        {{"-s", "-5", "a"}, 0, {"a"}, 0.02f, 4294967291u, 0, 0, 0, "", nullptr},
        {{"-s", "x", "-p", "fast", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        // Numbers parse whole, blanks around them aside; what does not is refused and leaves
        // the default.
        {{"-p", "0,05", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-p", "abc", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-p", "", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-p", " ", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-p", "0.05s", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-p", "nan", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-p", "inf", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-p", "1e39", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-p", "0x10", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-p", "1e-3", "a"}, 0, {"a"}, 0.001f, 0, 0, 0, 0, "", nullptr},
        {{"-p", " 0.5\t", "a"}, 0, {"a"}, 0.5f, 0, 0, 0, 0, "", nullptr},
        {{"-p", ".5", "a"}, 0, {"a"}, 0.5f, 0, 0, 0, 0, "", nullptr},
        {{"-p", "-1", "a"}, 0, {"a"}, -1, 0, 0, 0, 0, "", nullptr},
        {{"-p", "0", "a"}, 0, {"a"}, 0, 0, 0, 0, 0, "", nullptr},
        {{"a", "0.1", "64"}, 0, {"a"}, 0.1f, 64, 0, 0, 0, "", nullptr},
        {{"-s", "1.5", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-s", "1e3", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-s", "99999999999", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"-s", "+64 ", "a"}, 0, {"a"}, 0.02f, 64, 0, 0, 0, "", nullptr},
        {{"-s", "2147483647", "a"}, 0, {"a"}, 0.02f, 2147483647u, 0, 0, 0, "", nullptr},
        {{"-y", "2x", "a"}, 1, {"a"}, 0.02f, 0, 0, 0, 0, "", nullptr},
        {{"a", "0.1", "64", "two"}, 1, {"a"}, 0.1f, 64, 0, 0, 0, "", nullptr},
        {{"-t", "one", "a", "-t", "two"}, 0, {"a"}, 0.02f, 0, 0, 0, 0, "two", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        ParsedArguments out = Parse(c.args);
        EXPECT_EQ(out.usage, c.usage);
        EXPECT_EQ(HostTargets(), c.hosts);
        EXPECT_EQ(HostCount, (int)c.hosts.size());
        // Compared exactly, without a tolerance, so the parser must round to the same float as the
        // literal in the row.
        EXPECT_EQ(PingPeriod, c.period);
        EXPECT_EQ(ExtraPingSize, c.extra);
        EXPECT_EQ(GraphScale, c.scale);
        EXPECT_EQ(FixedScale, c.fixed);
        EXPECT_EQ(ShowHistogram, c.histogram);
        EXPECT_STREQ(out.title, c.title);
        // Null is turned into "" on both sides, so a name that was not given matches a row's
        // nullptr.
        EXPECT_STREQ(out.interfaceName ? out.interfaceName : "", c.interfaceName ? c.interfaceName : "");
    }
    FreeHostList();
}

// -k and --insecure take no value; anywhere else the word is what it always was.
TEST(CommandLine, InsecureTakesNoValue)
{
    struct Case {
        std::vector<const char*> args;
        // The third row expects 0 right after two rows that set 1, so the flag must be cleared by
        // each parse.
        int insecure;
        int usage;
        // In "-h -k a" the -k stands where -h wants its value, so it becomes a host name and
        // leaves the flag alone.
        std::vector<std::string> hosts;
        float period;
    } cases[] = {
        {{"-k", "https://h"}, 1, 0, {"https://h"}, 0.02f},
        {{"https://h", "--insecure", "0.5"}, 1, 0, {"https://h"}, 0.5f},
        {{"https://h", "0.5"}, 0, 0, {"https://h"}, 0.5f},
        {{"-h", "-k", "a"}, 0, 0, {"-k", "a"}, 0.02f},
        {{"-k"}, 1, 0, {}, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        ParsedArguments out = Parse(c.args);
        EXPECT_EQ(HttpsInsecure, c.insecure);
        EXPECT_EQ(out.usage, c.usage);
        EXPECT_EQ(HostTargets(), c.hosts);
        EXPECT_EQ(PingPeriod, c.period);
    }
    FreeHostList();
    // The last row leaves the flag at 1, and it is global, so it is cleared for the tests that run
    // after this one.
    HttpsInsecure = 0;
}

TEST(CommandLine, TargetIsTheArgumentItselfAndTitleIsCut)
{
    std::string longTitle(2000, 'x');
    // A named array rather than a literal, so that its address can be compared with the one the
    // list holds.
    char target[] = "example";
    char* argv[] = {(char*)"trovik", target, (char*)"-t", (char*)longTitle.c_str()};
    FreeHostList();
    ParsedArguments out;
    ParseArguments(4, argv, &out);
    // On two char pointers EXPECT_EQ compares addresses, not text. The node borrows the argument,
    // which must therefore live as long as the list.
    EXPECT_EQ(HostList->target, target);
    // 1023 characters plus the ending zero fill 1024 bytes; the other 977 of the 2000 are dropped.
    EXPECT_EQ(strlen(out.title), 1023u);
    FreeHostList();
    EXPECT_EQ(HostList, nullptr);
    EXPECT_EQ(HostCount, 0);
}

// A number that does not parse is named after the usage text, which stays first and whole.
TEST(CommandLine, UsageNamesTheFirstNumberThatDidNotParse)
{
    // The x at the end makes the word unparsable; its 71 characters exceed the 64 that the message
    // quotes.
    const std::string longNumber = std::string(70, '9') + "x";
    struct Case {
        std::vector<const char*> args;
        // nullptr marks the row whose expected line is built in the loop, because it depends on
        // the long number.
        const char* line; // the last line of the text, "" = the usage text alone
    } cases[] = {
        {{"-p", "0,05", "a"}, "Error: the period \"0,05\" is not a number\n"},
        {{"a", "0.1", "x", "y"}, "Error: the extra size \"x\" is not a whole number\n"},
        {{"-y", "", "-p", "z", "a"}, "Error: the y-axis scaling \"\" is not a number\n"},
        {{"-p", longNumber.c_str(), "a"}, nullptr}, // cut, with an ellipsis
        {{"-x", "1", "a"}, ""},
    };
    // With no parse result the text holds no refusal, which makes it the baseline for every row
    // below.
    FormatUsageText(nullptr);
    char usage[ErrorTextSize];
    CopyErrorText(usage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        ParsedArguments out = Parse(c.args);
        EXPECT_EQ(out.usage, 1);
        // Only the first bad number is kept: the row with an empty -y and then -p z must name the
        // scaling and not the period.
        FormatUsageText(&out);
        char text[ErrorTextSize];
        CopyErrorText(text);
        std::string expected = std::string(usage) +
            (c.line != nullptr ? c.line : "Error: the period \"" + std::string(64, '9') + "...\" is not a number\n");
        // Comparing the whole text proves that the baseline comes first unchanged and that nothing
        // follows the refusal.
        EXPECT_EQ(std::string(text), expected);
        FreeHostList();
    }
}

// -4 and -6 take no value and hold for every target after them, whichever way it is given; a
// new parse starts with neither.
TEST(CommandLine, FamilyFlagsHoldForTheTargetsAfterThem)
{
    struct Case {
        std::vector<const char*> args;
        int usage;
        std::vector<std::string> hosts;
        // One entry per host in list order, 0 when no flag came before it. In "a -6 0.1 -h b" the
        // first host keeps 0, and the flag uses up no position, so 0.1 is still the period.
        std::vector<int> families;
        float period;
    } cases[] = {
        {{"a"}, 0, {"a"}, {0}, 0.02f},
        {{"-6", "a"}, 0, {"a"}, {AF_INET6}, 0.02f},
        {{"-4", "a", "0.5"}, 0, {"a"}, {AF_INET}, 0.5f},
        {{"-h", "a", "-6", "-h", "b", "-4", "-h", "c"}, 0, {"a", "b", "c"}, {0, AF_INET6, AF_INET}, 0.02f},
        {{"a", "-6", "0.1", "-h", "b"}, 0, {"a", "b"}, {0, AF_INET6}, 0.1f},
        {{"-6", "-4", "a"}, 0, {"a"}, {AF_INET}, 0.02f},
        {{"a", "-6"}, 0, {"a"}, {0}, 0.02f}, // nothing after it to apply to, and no value wanted
        {{"-6"}, 0, {}, {}, 0.02f}, // no target: the entry shows the usage
        {{"-46", "a"}, 1, {}, {}, 0.02f}, // an unknown option letter, taking "a" as its value
        {{"a"}, 0, {"a"}, {0}, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        ParsedArguments out = Parse(c.args);
        std::vector<int> families;
        for (HostNode* n = HostList; n != nullptr; n = n->next)
            families.push_back(n->family);
        EXPECT_EQ(HostTargets(), c.hosts);
        EXPECT_EQ(families, c.families);
        EXPECT_EQ(PingPeriod, c.period);
        EXPECT_EQ(out.usage, c.usage);
    }
    FreeHostList();
}

// The box keeps the usage lines first and exact, names --help after them, and holds the longest
// refusal whole; the help text starts with the same lines and names every option the parser
// takes.
TEST(CommandLine, UsageNamesHelpAndHelpNamesEveryOption)
{
    // Seventy nines are all digits but far beyond the range of a float, so the value is refused
    // for its size.
    const std::string longNumber(70, '9');
    ParsedArguments out = Parse({"-y", longNumber.c_str(), "a"});
    FormatUsageText(&out);
    char box[ErrorTextSize];
    CopyErrorText(box);
    FreeHostList();
    const std::string refusal = "Error: the y-axis scaling \"" + std::string(64, '9') + "...\" is not a number\n";
    const std::string helpLine = "   (--help)                    -- every option, printed on standard output\n";
    std::string text(box);
    // Guards the subtractions below: the sizes are unsigned, and a shorter text would wrap them
    // round to a huge position.
    ASSERT_GT(text.size(), refusal.size() + helpLine.size());
    EXPECT_EQ(text.substr(text.size() - refusal.size()), refusal);
    // The box is usage lines, help line, refusal, in that order. Cutting the two known ends off
    // leaves the usage lines.
    std::string usage = text.substr(0, text.size() - refusal.size() - helpLine.size());
    EXPECT_EQ(text.substr(usage.size(), helpLine.size()), helpLine);
    // 7 is the length of "trovik " with its blank, which stands before the version.
    EXPECT_EQ(usage.substr(0, 7 + strlen(VersionText)), "trovik " + std::string(VersionText));
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 7);
    // 68 is the length of the expected last line, newline included.
    EXPECT_EQ(usage.substr(usage.size() - 68),
        "   (-I) [interface]            -- Sets source interface (i.e. eth0)\n");

    char help[HelpTextSize];
    int length = FormatHelpText(help, sizeof help);
    ASSERT_GT(length, 0);
    // The length must stay below the buffer size to leave room for the ending zero, since the
    // buffer is read as a string next.
    ASSERT_LT(length, (int)sizeof help);
    std::string helpText(help);
    EXPECT_EQ(helpText.substr(0, usage.size()), usage);
    EXPECT_EQ(helpText.back(), '\n');
    // Each option as the help text writes it, and a command line that uses it.
    struct Option {
        const char* written;
        std::vector<const char*> args;
    } options[] = {
        {"(-h) [host]", {"-h", "a"}},
        {"(-p) [period]", {"-p", "1", "a"}},
        {"(-s) [extra size]", {"-s", "1", "a"}},
        {"(-y) [const y-axis scaling]", {"-y", "1", "a"}},
        {"(-t) [window title]", {"-t", "x", "a"}},
        {"(-I) [interface]", {"-I", "x", "a"}},
        {"(-m) [any value]", {"-m", "1", "a"}},
        {"(-k, --insecure)", {"-k", "--insecure", "a"}},
        {"(-4), (-6)", {"-4", "-6", "a"}},
        {"(-l, --log) [file]", {"-l", "x", "--log", "x", "a"}},
        {"(--shots) [directory]", {"--shots", "x", "a"}},
        {"(--metrics) [address:port]", {"--metrics", "1", "a"}},
    };
    for (const Option& o : options) {
        SCOPED_TRACE(o.written);
        // The three blanks before and the one after tie the match to a whole label at its indent,
        // so a longer label that merely starts the same does not pass.
        EXPECT_NE(helpText.find(std::string("   ") + o.written + " "), std::string::npos);
        // The other half of the check: an option the help names must also be accepted by the
        // parser.
        EXPECT_EQ(Parse(o.args).usage, 0);
        FreeHostList();
    }
    EXPECT_NE(helpText.find("   (--help) "), std::string::npos);
    EXPECT_NE(helpText.find("https://host[:port][/path]"), std::string::npos);
    HttpsInsecure = 0;

    // --help wherever it stands, and only the word itself.
    struct Asked {
        std::vector<const char*> args;
        // The word counts even where an option wants its value, as in "-t --help". This differs
        // from -k, which is a plain value after -h.
        bool help;
    } asked[] = {
        {{"--help"}, true},
        {{"a", "-p", "1", "--help"}, true},
        {{"-t", "--help"}, true},
        {{}, false},
        {{"-help", "a"}, false},
        {{"--helps", "a"}, false},
        {{"-h", "a"}, false},
    };
    for (const Asked& a : asked) {
        // The question is put to the raw arguments without a parse, so there is no host list to
        // give back here.
        std::vector<char*> argv = Argv(a.args);
        EXPECT_EQ(HelpAsked((int)argv.size(), argv.data()), a.help) << Joined(a.args);
    }
}
