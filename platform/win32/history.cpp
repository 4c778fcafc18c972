/*
 * Keeps one text in the current user's registry, written or read back through the same buffer
 * depending on write.
 */
#include "platform/history.h"

#include <windows.h>

int AccessHistory(int write, char* buffer, uint32_t size)
{
    HKEY key;
    // Creates the key if it is absent, so a first read ends in HistoryReadFailed, not
    // HistoryOpenFailed.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\trovik", 0, nullptr, REG_OPTION_NON_VOLATILE,
            KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return HistoryOpenFailed;
    if (write) {
        RegSetValueExA(key, "history", 0, REG_SZ, (const BYTE*)buffer, size);
        RegCloseKey(key);
        return 0;
    }
    DWORD type = 0;
    // In: the buffer's room; out: the bytes stored.
    DWORD length = size;
    LONG status = RegQueryValueExA(key, "history", nullptr, &type, (BYTE*)buffer, &length);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return HistoryReadFailed;
    // A value stored without its terminating zero may fill the buffer exactly: no room left.
    if (length > 0 && buffer[length - 1] == 0)
        return 0;
    // With size 100, 99 unterminated bytes still fit and get their zero at index 99; 100 do not.
    if (length >= size)
        return HistoryReadFailed;
    buffer[length] = 0;
    return 0;
}
