#include "platform/posix/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <time.h>
#include <unistd.h>

#include "platform/posix/icon_pixels.h"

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

// _NET_WM_ICON: width, height, then the pixels, each a CARDINAL, which Xlib takes as a long
// for format 32 whatever the size of long. Built once, shared by every window of the process
// (message boxes may come up on several threads at once).
static long* BuildIconProperty()
{
    int count = TrovikIconWidth * TrovikIconHeight;
    long* words = new long[2 + count];
    words[0] = TrovikIconWidth;
    words[1] = TrovikIconHeight;
    for (int i = 0; i < count; i++)
        words[2 + i] = (long)TrovikIconArgb[i];
    return words;
}

void SetWindowIdentity(Display* display, Window window)
{
    XClassHint classHint = {(char*)"trovik", (char*)"Trovik"};
    XSetClassHint(display, window, &classHint);

    static const long* icon = BuildIconProperty();
    Atom netWmIcon = XInternAtom(display, "_NET_WM_ICON", False);
    XChangeProperty(display, window, netWmIcon, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*)icon,
        2 + TrovikIconWidth * TrovikIconHeight);

    // A PID means something only with the machine it runs on.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != 0) {
        char* names[1] = {host};
        XTextProperty machine;
        if (XStringListToTextProperty(names, 1, &machine)) {
            XSetWMClientMachine(display, window, &machine);
            XFree(machine.value);
        }
        long pid = (long)getpid();
        Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
        XChangeProperty(display, window, netWmPid, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*)&pid, 1);
    }
}
