// The window over Win32 and WGL: class "MyClass", a legacy WGL context, the message pump that
// hands keys to the program.
#include <windows.h>

#include <cctype>

#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window.h"

static HWND GfxWindow; // the kit's window
static HDC GfxDC; // its device context, kept for the pixel format, the context and the swap
static int16_t GfxWidth, GfxHeight; // pixels, the size asked for
static bool Closed; // the window is destroyed
static void (*WhenLost)(); // WindowWhenLost's

static LRESULT CALLBACK GfxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        Closed = true;
    // The session ends (log-off, shut-down): once this returns the process may be ended at any
    // moment, so the end cannot wait for the next event.
    if (message == WM_ENDSESSION && wParam) {
        if (WhenLost != nullptr)
            WhenLost();
        EndProcess(0);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

[[noreturn]] static void FailSetup(const char* text)
{
    ShowMessageBox(text, nullptr);
    EndProcess(-1);
}

// The tallest client area whose window still fits the work area (the screen less the task
// bar), frame and title bar included.
static int WorkAreaClientHeight(RECT* area)
{
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, area, 0))
        return 0;
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return (area->bottom - area->top) - (frame.bottom - frame.top);
}

void WindowOpen(const char* title, int width, int height)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    RECT area = {0, 0, 0, 0};
    height = WindowFitHeight(height, WorkAreaClientHeight(&area));
    GfxWidth = (int16_t)width;
    GfxHeight = (int16_t)height;

    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = GfxWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, (LPCSTR)IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_SCROLLBAR + 1);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = "MyClass";
    if (!RegisterClassA(&windowClass))
        MessageBoxA(nullptr, "This Program Requires Windows NT", "Error", MB_OK);

    GfxWindow = CreateWindowExA(0, "MyClass", title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, GfxWidth,
        GfxHeight, nullptr, nullptr, instance, nullptr);
    GfxDC = GetDC(GfxWindow);

    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format; // 40
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cDepthBits = 16;
    format.cStencilBits = 0;
    format.iLayerType = PFD_MAIN_PLANE;
    int index = ChoosePixelFormat(GfxDC, &format);
    if (!SetPixelFormat(GfxDC, index, &format))
        FailSetup("Could not create PFD for OpenGL Context\n");
    HGLRC context = wglCreateContext(GfxDC);
    if (context == nullptr)
        FailSetup("Could not create OpenGL Context\n");
    if (!wglMakeCurrent(GfxDC, context))
        FailSetup("Could not current OpenGL Context\n");

    ShowWindow(GfxWindow, SW_SHOWNORMAL);
    // Grow the outer size by the frame so that the client area is exactly width x height.
    RECT client, outer;
    GetClientRect(GfxWindow, &client);
    GetWindowRect(GfxWindow, &outer);
    int outerHeight = (outer.bottom - outer.top) - (client.bottom - client.top) + height;
    // The default position may start the window too far down for it to fit.
    int top = outer.top;
    if (area.bottom > area.top && top + outerHeight > area.bottom)
        top = area.bottom - outerHeight > area.top ? area.bottom - outerHeight : area.top;
    MoveWindow(GfxWindow, outer.left, top, (outer.right - outer.left) - (client.right - client.left) + width,
        outerHeight, TRUE);
}

void WindowClientSize(int16_t* width, int16_t* height)
{
    RECT client;
    GetClientRect(GfxWindow, &client);
    *width = (int16_t)(client.right - client.left);
    *height = (int16_t)(client.bottom - client.top);
}

// Mouse motion and buttons 0x200..0x208 at the offsets of mask 0x1B7; the double clicks
// (offsets 3, 6, 9) and the wheel are dispatched.
static bool IsDroppedMouseMessage(UINT message)
{
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP && ((0x1B7u >> (message - WM_MOUSEMOVE)) & 1) != 0;
}

int WindowNextEvent(int* key)
{
    MSG message;
    while (!Closed && PeekMessageA(&message, GfxWindow, 0, 0xFFFF, PM_REMOVE)) {
        TranslateMessage(&message);
        if (message.message == WM_KEYDOWN || message.message == WM_KEYUP) {
            *key = tolower((int)message.wParam);
            return message.message == WM_KEYDOWN ? WindowKeyDown : WindowKeyUp;
        }
        if (!IsDroppedMouseMessage(message.message))
            DispatchMessageA(&message);
    }
    return Closed ? WindowClosed : WindowNoEvent;
}

// The window's own end comes through the message pump; only the session's end cannot wait.
void WindowWhenLost(void (*lost)())
{
    WhenLost = lost;
}

int WindowPresent()
{
    return SwapBuffers(GfxDC);
}
