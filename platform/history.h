#pragma once
// The remembered target of the start dialog: one text kept for the current user (the
// registry value "history" under HKCU\Software\trovik on Windows, the file
// $XDG_CONFIG_HOME/trovik/history, default ~/.config/trovik/history, elsewhere).
#include <cstdint>

enum {
    HistoryOpenFailed = -15, // the key (the directory) cannot be opened or created
    HistoryReadFailed = -16, // missing, of another kind, or longer than the buffer
};

// write 1: stores size bytes of buffer (the text and its terminating zero); the outcome of
// the store itself is not checked. write 0: reads the text into buffer, capacity size
// bytes, zero-terminated. Returns 0, HistoryOpenFailed or HistoryReadFailed.
int AccessHistory(int write, char* buffer, uint32_t size);
