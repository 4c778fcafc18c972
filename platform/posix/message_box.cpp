#include "platform/message_box.h"

#include <cstdio>

void ShowMessageBox(const char* text, const char* caption)
{
    (void)caption;
    // Always on standard error, so the program also behaves as a command-line program.
    fputs(text, stderr);
    fflush(stderr);
}
