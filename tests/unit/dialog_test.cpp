// The start dialog's fields to arguments and the remembered target, the same on both systems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.h"
#include "app/dialog.h"
#include "core/store.h"
#include "platform/history.h"
#include "tests/unit/history_sandbox.h"

// The heap copies an accepted dialog leaves in DialogArgs, given back between cases.
static void ForgetDialogArgs()
{
    for (int i = 1; i < DialogArgs.count; i++)
        delete[] DialogArgs.vector[i];
    DialogArgs = DialogArgsRecord{};
}

// Every test starts with no remembered target, in a store of its own.
class DialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        OpenHistorySandbox();
        ForgetDialogArgs();
    }
    void TearDown() override
    {
        ForgetDialogArgs();
        CloseHistorySandbox();
    }
    static std::string ReadHistory(int* result)
    {
        char buffer[HistoryBufferSize];
        *result = AccessHistory(0, buffer, sizeof buffer);
        return *result == 0 ? std::string(buffer) : std::string();
    }
};

TEST_F(DialogTest, AcceptedFieldsBecomeTheArgumentChain)
{
    std::string long200(200, 'a');
    std::string long127(127, 'a');
    struct Case {
        const char* name;
        std::string fields[DialogFieldCount]; // target, period, extra size, scaling
        std::vector<std::string> args; // DialogArgs entries 1.. ; empty = untouched
    } cases[] = {
        {"every field", {"host", "0.5", "64", "2"}, {"host", "0.5", "64", "2"}},
        {"defaults", {"host", "0.02", "0", ""}, {"host", "0.02", "0"}},
        {"period emptied", {"host", "", "64", "2"}, {"host"}},
        {"extra size emptied", {"host", "0.5", "", "2"}, {"host", "0.5"}},
        {"empty target", {"", "0.02", "0", "2"}, {}},
        {"long target", {long200, "0.02", "0", ""}, {long127, "0.02", "0"}},
        {"long scaling", {"host", "1", "2", long200}, {"host", "1", "2", long127}},
        {"option-like texts stay as typed", {"-m", "-1", "", ""}, {"-m", "-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetDialogArgs();
        const char* texts[DialogFieldCount];
        for (int i = 0; i < DialogFieldCount; i++)
            texts[i] = c.fields[i].c_str();
        AcceptDialogTexts(texts);
        if (c.args.empty()) {
            EXPECT_EQ(DialogArgs.count, 0);
            continue;
        }
        ASSERT_EQ(DialogArgs.count, (int)c.args.size() + 1);
        EXPECT_EQ(DialogArgs.vector[0], nullptr);
        for (size_t i = 0; i < c.args.size(); i++)
            EXPECT_EQ(std::string(DialogArgs.vector[i + 1]), c.args[i]) << "entry " << i + 1;
        for (int i = DialogArgs.count; i < 5; i++)
            EXPECT_EQ(DialogArgs.vector[i], nullptr) << "entry " << i;
        int result;
        EXPECT_EQ(ReadHistory(&result), c.args[0]);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(DialogTest, EmptyTargetWritesNoHistory)
{
    const char* texts[DialogFieldCount] = {"", "0.02", "0", ""};
    AcceptDialogTexts(texts);
    EXPECT_EQ(DialogArgs.count, 0);
    int result;
    EXPECT_EQ(ReadHistory(&result), "");
    EXPECT_EQ(result, HistoryReadFailed);
}

// What the entry makes of the chain: the period emptied, extra size 64 runs with the default
// period and no extra bytes.
TEST_F(DialogTest, EntryParsesTheChainLikeACommandLine)
{
    const char* texts[DialogFieldCount] = {"127.0.0.1", "", "64", "3"};
    AcceptDialogTexts(texts);
    FreeHostList();
    ParsedArguments out;
    PingPeriod = 1;
    ExtraPingSize = 7;
    ParseArguments(DialogArgs.count, DialogArgs.vector, &out);
    EXPECT_EQ(out.usage, 0);
    ASSERT_EQ(HostCount, 1);
    EXPECT_STREQ(HostList->target, "127.0.0.1");
    EXPECT_EQ(PingPeriod, 0.02f);
    EXPECT_EQ(ExtraPingSize, 0u);
    EXPECT_EQ(GraphScale, 0.0f);
    FreeHostList();

    // Nothing accepted: count 0, no target, so the entry shows the usage text.
    ForgetDialogArgs();
    ParseArguments(DialogArgs.count, DialogArgs.vector, &out);
    EXPECT_EQ(HostList, nullptr);
}

// The fields' numbers parse whole, as on the command line: one that does not is refused with
// the usage text, and named.
TEST_F(DialogTest, FieldsThatAreNotNumbersAreRefused)
{
    struct Case {
        const char* period;
        const char* extra;
        const char* scaling;
        char letter; // of the number refused, 0 = none
    } cases[] = {
        {"0,05", "0", "", 'p'},
        {"0.05", "64 bytes", "", 's'},
        {"0.05", "0", "x2", 'y'},
        {" 0.05 ", "64", "2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.period) + "|" + c.extra + "|" + c.scaling);
        ForgetDialogArgs();
        const char* texts[DialogFieldCount] = {"127.0.0.1", c.period, c.extra, c.scaling};
        AcceptDialogTexts(texts);
        FreeHostList();
        ParsedArguments out;
        ParseArguments(DialogArgs.count, DialogArgs.vector, &out);
        EXPECT_EQ(out.usage, c.letter != 0 ? 1 : 0);
        EXPECT_EQ(out.badNumberLetter, c.letter);
        FreeHostList();
    }
}

TEST_F(DialogTest, InitialTextsOfferDefaultsAndTheRememberedTarget)
{
    char texts[DialogFieldCount][HistoryBufferSize];
    InitialDialogTexts(texts);
    EXPECT_STREQ(texts[0], "");
    EXPECT_STREQ(texts[1], "0.02");
    EXPECT_STREQ(texts[2], "0");
    EXPECT_STREQ(texts[3], "");

    const char* accepted[DialogFieldCount] = {"example.org", "1", "", ""};
    AcceptDialogTexts(accepted);
    InitialDialogTexts(texts);
    EXPECT_STREQ(texts[0], "example.org");
    EXPECT_STREQ(texts[1], "0.02");
    EXPECT_STREQ(texts[2], "0");
    EXPECT_STREQ(texts[3], "");
}
