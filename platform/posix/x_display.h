#pragma once
// The X connection every window of ours opens (the monitor, the dialog, a message box).
#include <X11/Xlib.h>

// XInitThreads, then XOpenDisplay. A busy X server can refuse a connection now and then (seen
// with many clients connecting at once): where a display is named, a refusal is tried again for
// up to a second before it counts. Returns nullptr when there is no display.
Display* OpenXDisplay();
