#pragma once
// The X connection every window of ours opens (the monitor, the dialog, a message box).
#include <X11/Xlib.h>

// XInitThreads, then XOpenDisplay. A busy X server can refuse a connection now and then (seen
// with many clients connecting at once): where a display is named, a refusal is tried again for
// up to a second before it counts. Returns nullptr when there is no display.
Display* OpenXDisplay();

// What a desktop reads to group, name and draw a window of ours and to tie it to this process:
// WM_CLASS "trovik", "Trovik" (the desktop entry's StartupWMClass), the icon as _NET_WM_ICON,
// _NET_WM_PID and WM_CLIENT_MACHINE. Call before the window is mapped.
void SetWindowIdentity(Display* display, Window window);
