// The text always goes to standard error, so the program also behaves as a command-line
// program; with a display a small window of our own shows it until it is dismissed.
#include "platform/message_box.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstring>

#include "platform/posix/x_controls.h"
#include "platform/posix/x_display.h"

enum {
    BoxMargin = 16, // pixels around the text and below the button
    BoxButtonWidth = 80,
    BoxButtonHeight = 24,
    BoxLineHeight = 6 * ControlTextScale,
    BoxMostLines = 64,
};

struct BoxLine {
    const char* text;
    int length;
};

// Cuts the text at its line breaks and, where a line is wider than columns cells, at its
// last space before that (or hard at the width).
static int BreakLines(const char* text, int columns, BoxLine lines[BoxMostLines])
{
    int count = 0;
    const char* p = text;
    while (*p != 0 && count < BoxMostLines) {
        int length = (int)strcspn(p, "\n");
        int cut = length;
        if (length > columns) {
            cut = columns;
            for (int i = columns; i > columns / 2; i--)
                if (p[i] == ' ') {
                    cut = i;
                    break;
                }
        }
        lines[count++] = BoxLine{p, cut};
        p += cut;
        if (*p == '\n' || (cut < length && *p == ' '))
            p++;
    }
    return count;
}

struct BoxLayout {
    BoxLine lines[BoxMostLines];
    int lineCount;
    int width, height; // client area
    int buttonX, buttonY;
};

static void LayOutBox(Display* display, const char* text, BoxLayout* box)
{
    int screenWidth = DisplayWidth(display, DefaultScreen(display));
    int columns = (screenWidth * 3 / 4 - 2 * BoxMargin) / ControlCellWidth;
    if (columns < 20)
        columns = 20;
    box->lineCount = BreakLines(text, columns, box->lines);
    int widest = 0;
    for (int i = 0; i < box->lineCount; i++)
        if (box->lines[i].length > widest)
            widest = box->lines[i].length;
    box->width = widest * ControlCellWidth + 2 * BoxMargin;
    if (box->width < BoxButtonWidth + 2 * BoxMargin)
        box->width = BoxButtonWidth + 2 * BoxMargin;
    box->buttonX = (box->width - BoxButtonWidth) / 2;
    box->buttonY = BoxMargin + box->lineCount * BoxLineHeight + BoxMargin;
    box->height = box->buttonY + BoxButtonHeight + BoxMargin;
}

static void DrawBox(ControlWindow* w, const BoxLayout* box)
{
    SetControlColor(w, FaceColor);
    FillControlRect(w, 0, 0, w->width, w->height);
    SetControlColor(w, TextColor);
    for (int i = 0; i < box->lineCount; i++)
        DrawControlText(w, BoxMargin, BoxMargin + i * BoxLineHeight, box->lines[i].text, box->lines[i].length);
    DrawControlButton(w, box->buttonX, box->buttonY, BoxButtonWidth, BoxButtonHeight, "OK", -1, true);
    PresentControlWindow(w);
}

// True when the event dismisses the box: Enter, Escape, Space, the button, the close box.
static bool Dismisses(const ControlWindow* w, const BoxLayout* box, XEvent* event, bool* buttonHeld)
{
    switch (event->type) {
    case KeyPress: {
        KeySym sym = XLookupKeysym(&event->xkey, 0);
        return sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space;
    }
    case ButtonPress:
    case ButtonRelease: {
        bool inside = event->xbutton.button == Button1 &&
            InsideRect(event->xbutton.x, event->xbutton.y, box->buttonX, box->buttonY, BoxButtonWidth,
                BoxButtonHeight);
        if (event->type == ButtonPress) {
            *buttonHeld = inside;
            return false;
        }
        bool clicked = inside && *buttonHeld;
        *buttonHeld = false;
        return clicked;
    }
    case ClientMessage: return (Atom)event->xclient.data.l[0] == w->deleteAtom;
    case DestroyNotify: return event->xdestroywindow.window == w->window;
    default: return false;
    }
}

void ShowMessageBox(const char* text, const char* caption)
{
    fputs(text, stderr);
    fflush(stderr);

    // Its own connection: the box may come from any thread while the main window runs.
    Display* display = OpenXDisplay();
    if (display == nullptr)
        return;
    BoxLayout box;
    LayOutBox(display, text, &box);
    ControlWindow w;
    CreateControlWindow(&w, display, caption != nullptr ? caption : "Error", -1, -1, box.width, box.height);
    bool buttonHeld = false;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0)
            DrawBox(&w, &box);
        if (Dismisses(&w, &box, &event, &buttonHeld)) {
            if (event.type == DestroyNotify)
                w.window = 0;
            break;
        }
    }
    DestroyControlWindow(&w);
    XCloseDisplay(display);
}
