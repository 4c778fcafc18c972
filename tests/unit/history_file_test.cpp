// The remembered target in its file: where it goes, what it holds, what may stand in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "platform/dialog.h"
#include "platform/history.h"
#include "tests/unit/history_sandbox.h"

namespace fs = std::filesystem;

class HistoryFileTest : public testing::Test {
protected:
    fs::path root;

    void SetUp() override
    {
        OpenHistorySandbox();
        root = HistorySandboxRoot();
    }
    void TearDown() override { CloseHistorySandbox(); }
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
        char buffer[DialogTextSize];
        *result = AccessHistory(0, buffer, sizeof buffer);
        return *result == 0 ? std::string(buffer) : std::string();
    }
};

TEST_F(HistoryFileTest, FileHoldsTheTextAloneAndNothingElseIsWritten)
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
TEST_F(HistoryFileTest, IsWrittenOnlyAsARegularFileOfItsOwn)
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

TEST_F(HistoryFileTest, LocationFollowsTheEnvironment)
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

TEST_F(HistoryFileTest, ReadResults)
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
