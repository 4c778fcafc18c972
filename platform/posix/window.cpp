// The window over Xlib and GLX: one window, a legacy GLX context, keys delivered as Windows
// virtual-key codes.
#include "platform/window.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <GL/glx.h>
#include <malloc.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/message_box.h"
#include "platform/posix/x_display.h"
#include "platform/process.h"

static Display* GfxDisplay; // the kit's own connection; other threads open theirs
static Window GfxWindow; // the kit's window
static GLXContext GfxContext; // legacy context, current on the main thread for good
static Atom WmDeleteWindow; // the close request of a window manager
static int16_t GfxWidth, GfxHeight; // pixels, the client size last read
static bool Closed; // the window is gone or asked to close
static void (*WhenLost)(); // WindowWhenLost's
static XErrorHandler PreviousErrorHandler; // handles the errors of other connections
static XIOErrorHandler PreviousIOErrorHandler;

[[noreturn]] static void FailSetup(const char* text)
{
    ShowMessageBox(text, nullptr);
    EndProcess(-1);
}

// Once the window is destroyed under us (xdotool windowclose, a lost server), requests on it
// fail: that is the window closing, as on Windows.
static int OnXError(Display* display, XErrorEvent* error)
{
    if (display == GfxDisplay && GfxWindow != 0 && error->resourceid == GfxWindow) {
        Closed = true;
        return 0;
    }
    return PreviousErrorHandler != nullptr ? PreviousErrorHandler(display, error) : 0;
}

// Xlib ends the process when this returns, so the end cannot wait for the next event.
static int OnXIOError(Display* display)
{
    if (display == GfxDisplay) {
        if (WhenLost != nullptr)
            WhenLost();
        EndProcess(0);
    }
    return PreviousIOErrorHandler != nullptr ? PreviousIOErrorHandler(display) : 0;
}

void WindowWhenLost(void (*lost)())
{
    WhenLost = lost;
}

static bool IsUtf8(const unsigned char* t, size_t n)
{
    for (size_t i = 0; i < n;) {
        size_t extra = t[i] < 0x80 ? 0 : (t[i] & 0xE0) == 0xC0 ? 1 : (t[i] & 0xF0) == 0xE0 ? 2 : (t[i] & 0xF8) == 0xF0 ? 3 : 9;
        if (extra > 3 || extra > n - i - 1)
            return false;
        for (size_t k = 1; k <= extra; k++)
            if ((t[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// _NET_WM_NAME holds the title in UTF-8 and WM_NAME in ISO 8859-1 (or compound text); a title
// that is not UTF-8 is taken as ISO 8859-1, its likely encoding then.
static void SetTitle(const char* title)
{
    static char utf8[2048];
    size_t n = strlen(title), out = 0;
    const unsigned char* t = (const unsigned char*)title;
    if (IsUtf8(t, n)) {
        out = n < sizeof utf8 - 1 ? n : sizeof utf8 - 1;
        memcpy(utf8, title, out);
    } else {
        for (size_t i = 0; i < n && out + 3 <= sizeof utf8; i++) {
            if (t[i] < 0x80) {
                utf8[out++] = (char)t[i];
            } else {
                utf8[out++] = (char)(0xC0 | t[i] >> 6);
                utf8[out++] = (char)(0x80 | (t[i] & 0x3F));
            }
        }
    }
    utf8[out] = 0;
    char* list[1] = {utf8};
    XTextProperty property;
    if (Xutf8TextListToTextProperty(GfxDisplay, list, 1, XStdICCTextStyle, &property) >= Success) {
        XSetWMName(GfxDisplay, GfxWindow, &property);
        XFree(property.value);
    } else {
        XStoreName(GfxDisplay, GfxWindow, title);
    }
    Atom netWmName = XInternAtom(GfxDisplay, "_NET_WM_NAME", False);
    Atom utf8String = XInternAtom(GfxDisplay, "UTF8_STRING", False);
    XChangeProperty(GfxDisplay, GfxWindow, netWmName, utf8String, 8, PropModeReplace, (unsigned char*)utf8, (int)out);
}

// Waits (at most 2 s, a window manager may be slow) until the window is on the screen.
static void WaitForMap()
{
    XEvent event;
    for (int i = 0; i < 400; i++) {
        if (XCheckTypedWindowEvent(GfxDisplay, GfxWindow, MapNotify, &event))
            return;
        struct timespec pause = {0, 5000000};
        nanosleep(&pause, nullptr);
    }
}

// Up to capacity CARDINALs of a root window property; how many there were (0: none).
static unsigned long RootCardinals(int screen, const char* name, long* out, unsigned long capacity)
{
    Atom property = XInternAtom(GfxDisplay, name, True), type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (property == None
        || XGetWindowProperty(GfxDisplay, RootWindow(GfxDisplay, screen), property, 0, (long)capacity, False,
               XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return 0;
    if (data == nullptr || format != 32)
        count = 0;
    for (unsigned long i = 0; i < count && i < capacity; i++)
        out[i] = ((const long*)data)[i]; // format 32 comes as longs
    if (data != nullptr)
        XFree(data);
    return count;
}

// The height a first window may take: the work area a window manager names for the current
// desktop (_NET_WORKAREA), else the screen's.
static int WorkAreaHeight(int screen)
{
    long desktop = 0, areas[4 * 64];
    RootCardinals(screen, "_NET_CURRENT_DESKTOP", &desktop, 1);
    unsigned long n = RootCardinals(screen, "_NET_WORKAREA", areas, 4 * 64);
    if (desktop >= 0 && desktop < 64 && n >= 4 * (unsigned long)desktop + 4 && areas[4 * desktop + 3] > 0)
        return (int)areas[4 * desktop + 3];
    return DisplayHeight(GfxDisplay, screen);
}

void WindowOpen(const char* title, int width, int height)
{
    // Mesa's software GL (llvmpipe) otherwise starts a rasteriser thread per core and wakes
    // them all every frame: for frames this small that costs more than it saves (one thread
    // keeps 100 targets at the full frame rate). A value the user set stays.
    setenv("LP_NUM_THREADS", "1", 0);
    // The GL allocates and frees buffers of a few megabytes every frame; by default the C
    // library hands the freed top of the heap back to the system each time, and the next
    // frame faults every page of it in again (about 40 % of the frame thread's time with the
    // histogram shown over 100 targets).
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    GfxDisplay = OpenXDisplay();
    if (GfxDisplay == nullptr) {
        char text[300];
        snprintf(text, sizeof text, "Error: cannot open display \"%s\"\n", XDisplayName(nullptr));
        FailSetup(text);
    }
    PreviousErrorHandler = XSetErrorHandler(OnXError);
    PreviousIOErrorHandler = XSetIOErrorHandler(OnXIOError);
    int screen = DefaultScreen(GfxDisplay);
    height = WindowFitHeight(height, WorkAreaHeight(screen));
    GfxWidth = (int16_t)width;
    GfxHeight = (int16_t)height;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1,
        GLX_DEPTH_SIZE, 16, None};
    XVisualInfo* visual = glXChooseVisual(GfxDisplay, screen, attributes);
    if (visual == nullptr)
        FailSetup("Could not create PFD for OpenGL Context\n");

    Window root = RootWindow(GfxDisplay, screen);
    XSetWindowAttributes set = {};
    set.colormap = XCreateColormap(GfxDisplay, root, visual->visual, AllocNone);
    set.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask;
    set.border_pixel = 0;
    // X has no empty windows; the client size read back is what counts.
    unsigned int w = GfxWidth > 0 ? GfxWidth : 1, h = GfxHeight > 0 ? GfxHeight : 1;
    GfxWindow = XCreateWindow(GfxDisplay, root, 0, 0, w, h, 0, visual->depth, InputOutput, visual->visual,
        CWColormap | CWEventMask | CWBorderPixel, &set);
    SetTitle(title);
    SetWindowIdentity(GfxDisplay, GfxWindow);
    XSizeHints* sizeHints = XAllocSizeHints();
    sizeHints->flags = PSize;
    sizeHints->width = (int)w;
    sizeHints->height = (int)h;
    XSetWMNormalHints(GfxDisplay, GfxWindow, sizeHints);
    XFree(sizeHints);
    WmDeleteWindow = XInternAtom(GfxDisplay, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(GfxDisplay, GfxWindow, &WmDeleteWindow, 1);

    GfxContext = glXCreateContext(GfxDisplay, visual, nullptr, True);
    if (GfxContext == nullptr)
        FailSetup("Could not create OpenGL Context\n");
    if (!glXMakeCurrent(GfxDisplay, GfxWindow, GfxContext))
        FailSetup("Could not current OpenGL Context\n");
    XFree(visual);

    XMapWindow(GfxDisplay, GfxWindow);
    WaitForMap();
    // A window manager may have changed the size on the way: ask for the client size again.
    Window unusedRoot;
    int x, y;
    unsigned int actualW, actualH, border, depth;
    if (XGetGeometry(GfxDisplay, GfxWindow, &unusedRoot, &x, &y, &actualW, &actualH, &border, &depth)
        && (actualW != w || actualH != h))
        XResizeWindow(GfxDisplay, GfxWindow, w, h);
    // A held key then repeats presses without releases, as on Windows.
    XkbSetDetectableAutoRepeat(GfxDisplay, True, nullptr);
    XSync(GfxDisplay, False);
}

void WindowClientSize(int16_t* width, int16_t* height)
{
    Window root;
    int x, y;
    unsigned int w = 0, h = 0, border, depth;
    if (XGetGeometry(GfxDisplay, GfxWindow, &root, &x, &y, &w, &h, &border, &depth)) {
        GfxWidth = (int16_t)w;
        GfxHeight = (int16_t)h;
    }
    *width = GfxWidth;
    *height = GfxHeight;
}

// Windows's virtual-key codes (winuser.h's VK_ names): the keys come to the program as a
// Windows window gets them. Letters and digits are their upper-case characters.
enum {
    VkBack = 0x08, VkTab = 0x09, VkClear = 0x0C, VkReturn = 0x0D, VkShift = 0x10, VkControl = 0x11,
    VkPause = 0x13, VkCapital = 0x14, VkEscape = 0x1B, VkSpace = 0x20, VkPrior = 0x21, VkNext = 0x22,
    VkEnd = 0x23, VkHome = 0x24, VkLeft = 0x25, VkUp = 0x26, VkRight = 0x27, VkDown = 0x28,
    VkSnapshot = 0x2C, VkInsert = 0x2D, VkDelete = 0x2E, VkLWin = 0x5B, VkRWin = 0x5C, VkApps = 0x5D,
    VkNumpad0 = 0x60, VkMultiply = 0x6A, VkAdd = 0x6B, VkSeparator = 0x6C, VkSubtract = 0x6D,
    VkDecimal = 0x6E, VkDivide = 0x6F, VkF1 = 0x70, VkNumLock = 0x90, VkScroll = 0x91,
    VkOem1 = 0xBA, VkOemPlus = 0xBB, VkOemComma = 0xBC, VkOemMinus = 0xBD, VkOemPeriod = 0xBE,
    VkOem2 = 0xBF, VkOem3 = 0xC0, VkOem4 = 0xDB, VkOem5 = 0xDC, VkOem6 = 0xDD, VkOem7 = 0xDE,
    VkOem102 = 0xE2,
    // The two the pump treats itself.
    VkF4 = VkF1 + 3, VkF10 = VkF1 + 9,
};

// X keysym to Windows virtual-key code; 0 for a key Windows programs would not see.
static int VirtualKeyOf(KeySym key)
{
    if (key >= XK_a && key <= XK_z)
        return 'A' + (int)(key - XK_a);
    if (key >= XK_A && key <= XK_Z)
        return 'A' + (int)(key - XK_A);
    if (key >= XK_0 && key <= XK_9)
        return '0' + (int)(key - XK_0);
    if (key >= XK_F1 && key <= XK_F24)
        return VkF1 + (int)(key - XK_F1);
    if (key >= XK_KP_0 && key <= XK_KP_9)
        return VkNumpad0 + (int)(key - XK_KP_0);
    static const struct { KeySym key; int code; } named[] = {
        {XK_BackSpace, VkBack}, {XK_Tab, VkTab}, {XK_ISO_Left_Tab, VkTab}, {XK_Clear, VkClear},
        {XK_Return, VkReturn}, {XK_KP_Enter, VkReturn}, {XK_Shift_L, VkShift}, {XK_Shift_R, VkShift},
        {XK_Control_L, VkControl}, {XK_Control_R, VkControl}, {XK_Pause, VkPause}, {XK_Caps_Lock, VkCapital},
        {XK_Escape, VkEscape}, {XK_space, VkSpace}, {XK_KP_Space, VkSpace}, {XK_Prior, VkPrior},
        {XK_KP_Prior, VkPrior}, {XK_Next, VkNext}, {XK_KP_Next, VkNext}, {XK_End, VkEnd}, {XK_KP_End, VkEnd},
        {XK_Home, VkHome}, {XK_KP_Home, VkHome}, {XK_Left, VkLeft}, {XK_KP_Left, VkLeft}, {XK_Up, VkUp},
        {XK_KP_Up, VkUp}, {XK_Right, VkRight}, {XK_KP_Right, VkRight}, {XK_Down, VkDown}, {XK_KP_Down, VkDown},
        {XK_KP_Begin, VkClear}, {XK_Print, VkSnapshot}, {XK_Insert, VkInsert}, {XK_KP_Insert, VkInsert},
        {XK_Delete, VkDelete}, {XK_KP_Delete, VkDelete}, {XK_Super_L, VkLWin}, {XK_Super_R, VkRWin},
        {XK_Menu, VkApps}, {XK_KP_Multiply, VkMultiply}, {XK_KP_Add, VkAdd}, {XK_KP_Separator, VkSeparator},
        {XK_KP_Subtract, VkSubtract}, {XK_KP_Decimal, VkDecimal}, {XK_KP_Divide, VkDivide},
        {XK_Num_Lock, VkNumLock}, {XK_Scroll_Lock, VkScroll}, {XK_semicolon, VkOem1}, {XK_equal, VkOemPlus},
        {XK_comma, VkOemComma}, {XK_minus, VkOemMinus}, {XK_period, VkOemPeriod}, {XK_slash, VkOem2},
        {XK_grave, VkOem3}, {XK_bracketleft, VkOem4}, {XK_backslash, VkOem5}, {XK_bracketright, VkOem6},
        {XK_apostrophe, VkOem7}, {XK_less, VkOem102},
    };
    for (const auto& entry : named)
        if (entry.key == key)
            return entry.code;
    return 0;
}

// The event a key press or release makes: WindowNoEvent for the keys a Windows program would
// not see.
static int KeyEvent(XKeyEvent* event, int isDown, int* keyOut)
{
    // The key as printed on it (shift ignored), except on the keypad, where Num Lock decides.
    KeySym key = XLookupKeysym(event, 0);
    if (IsKeypadKey(key) || key == XK_KP_Insert || key == XK_KP_Delete
        || (key >= XK_KP_Home && key <= XK_KP_Begin)) {
        char ignored[8];
        XLookupString(event, ignored, sizeof ignored, &key, nullptr);
    }
    int code = VirtualKeyOf(key);
    bool alt = (event->state & Mod1Mask) != 0 || key == XK_Alt_L || key == XK_Alt_R || key == XK_Meta_L
        || key == XK_Meta_R;
    // With Alt, and F10, Windows sends system keys, which the handler never sees; Alt+F4
    // closes the window there.
    if (alt) {
        if (isDown && code == VkF4) {
            Closed = true;
            return WindowClosed;
        }
        return WindowNoEvent;
    }
    if (code == 0 || code == VkF10)
        return WindowNoEvent;
    *keyOut = tolower(code);
    return isDown ? WindowKeyDown : WindowKeyUp;
}

int WindowNextEvent(int* key)
{
    while (!Closed && XPending(GfxDisplay) > 0) {
        XEvent event;
        XNextEvent(GfxDisplay, &event);
        switch (event.type) {
        case KeyPress:
        case KeyRelease: {
            int kind = KeyEvent(&event.xkey, event.type == KeyPress, key);
            if (kind != WindowNoEvent)
                return kind;
            break;
        }
        case ClientMessage:
            if ((Atom)event.xclient.data.l[0] == WmDeleteWindow)
                Closed = true;
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == GfxWindow)
                Closed = true;
            break;
        default:
            break;
        }
    }
    return Closed ? WindowClosed : WindowNoEvent;
}

int WindowPresent()
{
    glXSwapBuffers(GfxDisplay, GfxWindow);
    return 1;
}
