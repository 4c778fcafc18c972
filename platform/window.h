#pragma once
// The program's one window with a legacy OpenGL context, current on the main thread for good.
// Main thread only.
#include <cstdint>

// Opens the window with a client area of width x height pixels (the height fitted to the work
// area) and makes its context current. A failure shows a box and ends the process, status -1.
void WindowOpen(const char* title, int width, int height);
// The client area's size now, in pixels.
void WindowClientSize(int16_t* width, int16_t* height);

enum WindowEvent { WindowNoEvent, WindowKeyDown, WindowKeyUp, WindowClosed };
// The next pending event, without waiting; WindowNoEvent when none is left. A key comes as its
// Windows virtual-key code lowered by tolower, in *key. Once the window is closed (its close
// box, Alt+F4, destroyed) every call answers WindowClosed.
int WindowNextEvent(int* key);
// Where the connection to the display is lost (Linux) or the session ends (Windows) the process
// cannot wait for the next event: lost runs then, and the process ends with status 0 if it
// returns.
void WindowWhenLost(void (*lost)());
// Presents the back buffer; nonzero on success.
int WindowPresent();

// The first window's client height: as asked, but no taller than room (the work area's, in
// pixels) nor than the 16-bit sizes hold.
inline int WindowFitHeight(int height, int room)
{
    if (room > 0 && height > room)
        height = room;
    return height < 32767 ? height : 32767;
}
