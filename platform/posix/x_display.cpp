#include "platform/posix/x_display.h"

#include <cstdlib>
#include <time.h>

enum { OpenAttempts = 20, OpenRetryMs = 50 };

Display* OpenXDisplay()
{
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    const char* name = getenv("DISPLAY");
    for (int i = 1; display == nullptr && name != nullptr && name[0] != 0 && i < OpenAttempts; i++) {
        timespec pause = {0, OpenRetryMs * 1000000L};
        nanosleep(&pause, nullptr);
        display = XOpenDisplay(nullptr);
    }
    return display;
}
