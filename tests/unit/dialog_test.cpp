// The start dialog's fields to arguments, and the remembered target in its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "core/command_line.h"
#include "app/dialog.h"
#include "core/store.h"
#include "platform/history.h"

namespace fs = std::filesystem;

// The heap copies an accepted dialog leaves in DialogArgs, given back between cases.
static void ForgetDialogArgs()
{
    for (int i = 1; i < DialogArgs.count; i++)
        delete[] DialogArgs.vector[i];
    DialogArgs = DialogArgsRecord{};
}

// Every test gets its own empty configuration home; HOME and XDG_CONFIG_HOME come back after.
class DialogTest : public testing::Test {
protected:
    fs::path root;
    std::string savedHome, savedXdg;
    bool hadHome = false, hadXdg = false;

    void SetUp() override
    {
        const char* home = getenv("HOME");
        const char* xdg = getenv("XDG_CONFIG_HOME");
        hadHome = home != nullptr;
        hadXdg = xdg != nullptr;
        savedHome = home ? home : "";
        savedXdg = xdg ? xdg : "";
        char pattern[] = "/tmp/trovik-dialog.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ForgetDialogArgs();
    }
    void TearDown() override
    {
        ForgetDialogArgs();
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        if (hadXdg)
            setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root);
    }
    fs::path HistoryFile() const { return root / "config" / "trovik" / "history"; }
    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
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
    EXPECT_FALSE(fs::exists(HistoryFile()));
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

TEST_F(DialogTest, HistoryFileHoldsTheTextAloneAndNothingElseIsWritten)
{
    // The configuration home itself is missing too: every missing directory is created.
    setenv("XDG_CONFIG_HOME", (root / "a" / "b").c_str(), 1);
    int result;
    EXPECT_EQ(ReadHistory(&result), "");
    EXPECT_EQ(result, HistoryReadFailed);
    char text[] = "host.example";
    EXPECT_EQ(AccessHistory(1, text, sizeof text), 0);
    fs::path file = root / "a" / "b" / "trovik" / "history";
    EXPECT_EQ(ReadFile(file), "host.example");
    EXPECT_EQ(ReadHistory(&result), "host.example");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root))
        entries.push_back(e.path().lexically_relative(root).string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"a", "a/b", "a/b/trovik", "a/b/trovik/history"}));

    // A shorter text replaces the longer one whole.
    char shorter[] = "h";
    AccessHistory(1, shorter, sizeof shorter);
    EXPECT_EQ(ReadFile(file), "h");
}

// What stands in the file's place: a link is replaced, not followed (the file it names keeps
// its text); a fifo or a directory is left alone, and neither writing nor reading waits on a
// fifo. No temporary file is left behind.
TEST_F(DialogTest, HistoryIsWrittenOnlyAsARegularFileOfItsOwn)
{
    fs::path file = HistoryFile();
    fs::path other = root / "other";
    struct Case {
        const char* name;
        const char* kind; // "link", "dangling", "fifo", "dir"
        bool replaced; // the history then holds the new text
    } cases[] = {
        {"link to a file", "link", true},
        {"dangling link", "dangling", true},
        {"fifo", "fifo", false},
        {"directory", "dir", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file.parent_path());
        fs::remove_all(other);
        fs::create_directories(file.parent_path());
        std::string kind = c.kind;
        if (kind == "link" || kind == "dangling") {
            if (kind == "link")
                std::ofstream(other, std::ios::binary) << "precious";
            fs::create_symlink(other, file);
        } else if (kind == "fifo") {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        } else {
            fs::create_directory(file);
        }
        char text[] = "new.example";
        EXPECT_EQ(AccessHistory(1, text, sizeof text), 0);
        if (kind == "link") {
            EXPECT_EQ(ReadFile(other), "precious");
        }
        EXPECT_FALSE(kind == "dangling" && fs::exists(other));
        if (c.replaced) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
            EXPECT_EQ(ReadFile(file), "new.example");
        } else {
            EXPECT_EQ(fs::symlink_status(file).type(), kind == "fifo" ? fs::file_type::fifo : fs::file_type::directory);
            int result;
            EXPECT_EQ(ReadHistory(&result), "");
            EXPECT_EQ(result, HistoryReadFailed);
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(file.parent_path()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"history"});
    }
}

TEST_F(DialogTest, HistoryLocationFollowsTheEnvironment)
{
    struct Case {
        const char* name;
        const char* xdg; // nullptr = unset
        bool underRoot; // xdg is a directory under the test's root (else taken as it stands)
        fs::path expected; // relative to root
    } cases[] = {
        {"XDG_CONFIG_HOME", "config", true, "config/trovik/history"},
        {"unset: ~/.config", nullptr, false, "home/.config/trovik/history"},
        {"empty: ~/.config", "", false, "home/.config/trovik/history"},
        {"relative is ignored", "relative/dir", false, "home/.config/trovik/history"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "config");
        fs::remove_all(root / "home");
        if (c.xdg == nullptr)
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", c.underRoot ? (root / c.xdg).c_str() : c.xdg, 1);
        char text[] = "t";
        EXPECT_EQ(AccessHistory(1, text, sizeof text), 0);
        EXPECT_EQ(ReadFile(root / c.expected), "t");
    }
}

TEST_F(DialogTest, HistoryResults)
{
    fs::path file = HistoryFile();
    struct Case {
        const char* name;
        std::string content; // written to the file before reading; "@dir" = a directory there
        uint32_t capacity;
        int result;
        std::string text;
    } cases[] = {
        {"fits with its zero", std::string(1023, 'x'), 1024, 0, std::string(1023, 'x')},
        {"one byte too long", std::string(1024, 'x'), 1024, HistoryReadFailed, ""},
        {"small buffer", "abcd", 4, HistoryReadFailed, ""},
        {"small buffer fits", "abc", 4, 0, "abc"},
        {"empty", "", 16, 0, ""},
        {"not a file", "@dir", 16, HistoryReadFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file.parent_path());
        fs::create_directories(c.content == "@dir" ? file : file.parent_path());
        if (c.content != "@dir")
            std::ofstream(file, std::ios::binary) << c.content;
        std::vector<char> buffer(c.capacity + 1, '?');
        int result = AccessHistory(0, buffer.data(), c.capacity);
        EXPECT_EQ(result, c.result);
        if (result == 0) {
            EXPECT_EQ(std::string(buffer.data()), c.text);
        }
    }

    // The directory cannot be made: a file stands where it should be.
    fs::remove_all(root / "config");
    std::ofstream(root / "config") << "x";
    char text[] = "t";
    EXPECT_EQ(AccessHistory(1, text, sizeof text), HistoryOpenFailed);
    char buffer[16];
    EXPECT_EQ(AccessHistory(0, buffer, sizeof buffer), HistoryOpenFailed);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(AccessHistory(0, buffer, sizeof buffer), HistoryOpenFailed);
}
