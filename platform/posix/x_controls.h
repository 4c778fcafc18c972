#pragma once
// What the own-drawn start dialog and message box share: their own X connection, a window
// with a back buffer, the stroke font drawn with Xlib, and push buttons.
#include <X11/Xlib.h>

#include "font/stroke_font.h"

constexpr int ControlTextScale = 2; // pixels per font unit: cells 6 px wide, lines 12 px apart
constexpr int ControlCellWidth = GfxCellAdvance * ControlTextScale;

enum ControlColor { FaceColor, TextColor, FieldColor, BorderColor, ButtonColor, FocusColor, ControlColorCount };

struct ControlWindow {
    Display* display; // this window's own connection
    Window window;
    Pixmap buffer; // drawn into, then copied to the window
    GC gc;
    int width, height; // buffer size, pixels
    unsigned long colors[ControlColorCount];
    Atom deleteAtom; // WM_DELETE_WINDOW: the close box
};

// Creates and maps a window named caption with a client area of width x height at (x, y)
// (x < 0: centred on the screen), and waits until it is shown and holds the input focus.
// extraEvents: event mask bits beyond the keys, buttons, exposure and structure.
void CreateControlWindow(ControlWindow* w, Display* display, const char* caption, int x, int y, int width,
    int height, long extraEvents = 0);
// Frees the window's resources; window 0 = already destroyed by someone else.
void DestroyControlWindow(ControlWindow* w);

void SetControlColor(ControlWindow* w, ControlColor color);
void FillControlRect(ControlWindow* w, int x, int y, int width, int height);
void FrameControlRect(ControlWindow* w, int x, int y, int width, int height);
// Text in the stroke font, its first cell's top-left corner at (x, y); at most length bytes.
void DrawControlText(ControlWindow* w, int x, int y, const char* text, int length);
// A push button; mnemonic = index of the underlined character, or -1.
void DrawControlButton(ControlWindow* w, int x, int y, int width, int height, const char* label, int mnemonic,
    bool focused);
// Copies the back buffer to the window.
void PresentControlWindow(ControlWindow* w);
bool InsideRect(int px, int py, int x, int y, int width, int height);
