/*
 * Fetches the system's message for an error code into the caller's buffer and trims its end, so
 * that callers can add to it.
 */
#include "platform/win32/system_text.h"

bool SystemErrorText(DWORD code, char* text, int size)
{
    if (size <= 0)
        return false;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, code, 0, text, (DWORD)size, nullptr);
    if (n == 0 || n >= (DWORD)size)
        n = 0;
    text[n] = 0;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\r' || text[n - 1] == '\n'))
        text[--n] = 0;
    return n > 0;
}
