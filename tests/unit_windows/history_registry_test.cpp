// The remembered target in the registry: the value's place and type, and what a read makes of
// the values a user or another program may leave there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "platform/history.h"
#include "tests/unit/history_sandbox.h"

// Checks AccessHistory against the registry itself; the sandbox deletes the program's key before
// and after each test, so none sees another's value. One test writes through the program, inspects
// the stored value with GetValue and reads it back. The other plants values of several types and
// lengths with SetValue and checks what a read makes of them. The helpers and the sandbox name the
// same key, so a change of place must reach them all.
class HistoryRegistryTest : public testing::Test {
protected:
    void SetUp() override { OpenHistorySandbox(); }
    void TearDown() override { CloseHistorySandbox(); }

    // Stores the value as given, bypassing the program.
    static void SetValue(DWORD type, const void* bytes, DWORD size)
    {
        HKEY key;
        // Creates the key when the sandbox has just removed it, else opens it; a failure here
        // leaves only this helper, and the calling test goes on.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\trovik", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key, "history", 0, type, (const BYTE*)bytes, size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The value's type and bytes as stored; type 0 when there is none.
    static std::string GetValue(DWORD* type)
    {
        char bytes[2048];
        DWORD size = sizeof bytes;
        *type = 0;
        // Without RRF_NOEXPAND an expandable text would come back with its variables replaced, not
        // as stored.
        if (RegGetValueA(HKEY_CURRENT_USER, "Software\\trovik", "history", RRF_RT_ANY | RRF_NOEXPAND, type, bytes,
                &size)
            != ERROR_SUCCESS)
            return "";
        return std::string(bytes, size);
    }
};

TEST_F(HistoryRegistryTest, TextIsStoredWithItsZeroAndReadBack)
{
    int result;
    char buffer[64];
    EXPECT_EQ(AccessHistory(0, buffer, sizeof buffer), HistoryReadFailed) << "nothing stored yet";

    char text[] = "host.example";
    EXPECT_EQ(AccessHistory(1, text, sizeof text), 0);
    DWORD type;
    // The explicit length, 12 characters and the zero, makes the comparison cover 13 bytes.
    EXPECT_EQ(GetValue(&type), std::string("host.example", sizeof text));
    EXPECT_EQ(type, (DWORD)REG_SZ);
    result = AccessHistory(0, buffer, sizeof buffer);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(buffer, "host.example");

    // A shorter text replaces the longer one whole.
    char shorter[] = "h";
    EXPECT_EQ(AccessHistory(1, shorter, sizeof shorter), 0);
    EXPECT_EQ(GetValue(&type), std::string("h", 2));
    EXPECT_EQ(AccessHistory(0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "h");
}

TEST_F(HistoryRegistryTest, ReadResults)
{
    // A REG_SZ text is read only if it fits the capacity together with a zero, stored or not: 1023
    // letters fit 1024 bytes, and an unterminated "abcd" fails at 4 because its zero needs a
    // fifth.
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes; // as stored, a terminating zero only where written here
        uint32_t capacity;
        int result;
        std::string text;
    } cases[] = {
        {"fits with its zero", REG_SZ, std::string(1023, 'x') + '\0', 1024, 0, std::string(1023, 'x')},
        {"one byte too long", REG_SZ, std::string(1024, 'x') + '\0', 1024, HistoryReadFailed, ""},
        {"small buffer", REG_SZ, std::string("abcd", 5), 4, HistoryReadFailed, ""},
        {"small buffer fits", REG_SZ, std::string("abc", 4), 4, 0, "abc"},
        {"empty", REG_SZ, std::string("", 1), 16, 0, ""},
        {"no bytes at all", REG_SZ, "", 16, 0, ""},
        {"no zero, shorter than the buffer", REG_SZ, "abc", 16, 0, "abc"},
        {"no zero, fills the buffer", REG_SZ, "abcd", 4, HistoryReadFailed, ""},
        {"another type", REG_BINARY, std::string("abc", 4), 16, HistoryReadFailed, ""},
        {"expandable text", REG_EXPAND_SZ, std::string("abc", 4), 16, HistoryReadFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetValue(c.type, c.bytes.data(), (DWORD)c.bytes.size());
        // The '?' fill means that an empty result must come from a zero the read wrote.
        std::vector<char> buffer(c.capacity + 1, '?');
        int result = AccessHistory(0, buffer.data(), c.capacity);
        EXPECT_EQ(result, c.result);
        if (result == 0) {
            EXPECT_EQ(std::string(buffer.data()), c.text);
        }
    }
}
