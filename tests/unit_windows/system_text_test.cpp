// The system's error texts as the Windows implementations give them in their reasons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/system_text.h"

// Asks SystemErrorText for one code and buffer size per row: a known text must come back as one
// line without a trailing space, while an unknown code or too small a buffer must give false and
// an empty string.
TEST(SystemText, OneLineOrNothing)
{
    struct Case {
        const char* name;
        DWORD code;
        int size;
        bool known;
    } cases[] = {
        {"a file not found", ERROR_FILE_NOT_FOUND, 256, true},
        {"a Winsock code", WSAECONNREFUSED, 256, true},
        {"no such code", 0x2000FFFF, 256, false},
        {"no room for the text", ERROR_FILE_NOT_FOUND, 4, false},
        {"no room at all", ERROR_FILE_NOT_FOUND, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char text[256];
        memset(text, '?', sizeof text);
        EXPECT_EQ(SystemErrorText(c.code, text, c.size), c.known);
        // The bounded length equals the size when no zero was written, so the next check fails
        // instead of reading on.
        std::string s(text, strnlen(text, (size_t)c.size));
        ASSERT_LT(s.size(), (size_t)c.size) << "not terminated within the buffer";
        if (!c.known) {
            EXPECT_EQ(s, "");
            continue;
        }
        EXPECT_NE(s, "");
        EXPECT_EQ(s.find_first_of("\r\n"), std::string::npos) << s;
        EXPECT_NE(s.back(), ' ') << s;
    }
}
