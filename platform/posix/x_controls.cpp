/*
 * Draws small dialog windows by hand with plain Xlib calls on a connection the caller supplies.
 * CreateControlWindow has to run first: it fills the ControlWindow with the colours, pixmap and GC
 * that the other calls use. Fills, frames, text and buttons go into the pixmap in the colour last
 * set on the GC, and nothing shows until PresentControlWindow copies it to the window.
 * DestroyControlWindow releases the pixmap, GC and window but leaves the connection open.
 */
#include "platform/posix/x_controls.h"

#include <X11/Xutil.h>
#include <cstring>

#include "font/stroke_font.h"
#include "platform/posix/x_display.h"

// 0xRRGGBB, in ControlColor order: the colours of a plain desktop dialog.
static const unsigned long ControlRgb[ControlColorCount] = {0xF0F0F0, 0x000000, 0xFFFFFF, 0x7A7A7A, 0xE1E1E1,
    0x0078D7};

static unsigned long AllocateRgb(Display* display, unsigned long rgb)
{
    XColor color{};
    // X channels have 16 bits: times 257 repeats the byte, so 0xF0 becomes 0xF0F0 and 0xFF becomes
    // the full 0xFFFF.
    color.red = (unsigned short)(((rgb >> 16) & 0xFF) * 257);
    color.green = (unsigned short)(((rgb >> 8) & 0xFF) * 257);
    color.blue = (unsigned short)((rgb & 0xFF) * 257);
    color.flags = DoRed | DoGreen | DoBlue;
    int screen = DefaultScreen(display);
    if (XAllocColor(display, DefaultColormap(display, screen), &color))
        return color.pixel;
    // With no colour cell to be had, light colours turn white and the others black: 0xE1E1E1 gives
    // white, 0x7A7A7A and 0x0078D7 black.
    return rgb > 0x808080 ? WhitePixel(display, screen) : BlackPixel(display, screen);
}

static Bool IsMapNotify(Display*, XEvent* event, XPointer window)
{
    return event->type == MapNotify && event->xmap.window == *(Window*)window;
}

void CreateControlWindow(ControlWindow* w, Display* display, const char* caption, int x, int y, int width,
    int height, long extraEvents)
{
    memset(w, 0, sizeof *w);
    w->display = display;
    w->width = width;
    w->height = height;
    int screen = DefaultScreen(display);
    for (int i = 0; i < ControlColorCount; i++)
        w->colors[i] = AllocateRgb(display, ControlRgb[i]);
    // A negative x discards the y passed in as well. A 400 x 300 window on a 1920 x 1080 screen
    // lands at (760, 260); one larger than the screen starts at 0, keeping its top-left corner
    // visible.
    if (x < 0) {
        x = (DisplayWidth(display, screen) - width) / 2;
        y = (DisplayHeight(display, screen) - height) / 3;
        if (x < 0)
            x = 0;
        if (y < 0)
            y = 0;
    }
    w->window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, (unsigned)width, (unsigned)height,
        0, w->colors[TextColor], w->colors[FaceColor]);
    // StructureNotifyMask must be selected before the window is mapped, or the MapNotify awaited
    // below would never arrive.
    XSelectInput(display, w->window,
        ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask | extraEvents);
    XStoreName(display, w->window, caption);
    SetWindowIdentity(display, w->window);
    XSizeHints* size = XAllocSizeHints();
    if (size != nullptr) {
        size->flags = USPosition | PPosition | PMinSize;
        size->x = x;
        size->y = y;
        size->min_width = width;
        size->min_height = height;
        XSetWMNormalHints(display, w->window, size);
        XFree(size);
    }
    XWMHints* hints = XAllocWMHints();
    if (hints != nullptr) {
        hints->flags = InputHint;
        hints->input = True;
        XSetWMHints(display, w->window, hints);
        XFree(hints);
    }
    w->deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, w->window, &w->deleteAtom, 1);
    // XCopyArea needs equal depths: the window inherits the root's, which is the default depth.
    // The pixmap's contents are undefined until drawn.
    w->buffer = XCreatePixmap(display, w->window, (unsigned)width, (unsigned)height,
        (unsigned)DefaultDepth(display, screen));
    w->gc = XCreateGC(display, w->window, 0, nullptr);
    XMapRaised(display, w->window);

    // A new dialog takes the keyboard, as a shown dialog is activated on Windows.
    XEvent event;
    // Blocks without a time limit, but leaves the event queued, so the caller's event loop still
    // meets it.
    XPeekIfEvent(display, &event, IsMapNotify, (XPointer)&w->window);
    XWindowAttributes attributes;
    // Focusing a window that is not viewable is a BadMatch error, and it may have been unmapped
    // again since the event.
    if (XGetWindowAttributes(display, w->window, &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(display, w->window, RevertToParent, CurrentTime);
    XFlush(display);
}

void DestroyControlWindow(ControlWindow* w)
{
    XFreeGC(w->display, w->gc);
    XFreePixmap(w->display, w->buffer);
    if (w->window != 0)
        XDestroyWindow(w->display, w->window);
    XFlush(w->display);
}

void SetControlColor(ControlWindow* w, ControlColor color)
{
    XSetForeground(w->display, w->gc, w->colors[color]);
}

void FillControlRect(ControlWindow* w, int x, int y, int width, int height)
{
    XFillRectangle(w->display, w->buffer, w->gc, x, y, (unsigned)width, (unsigned)height);
}

void FrameControlRect(ControlWindow* w, int x, int y, int width, int height)
{
    // XDrawRectangle covers one pixel more than the size it is given, hence the minus 1 to stay
    // within width x height.
    XDrawRectangle(w->display, w->buffer, w->gc, x, y, (unsigned)width - 1, (unsigned)height - 1);
}

enum { StrokeBatchSize = 256 };

// Collects strokes so that a text costs a few requests instead of one per stroke.
struct StrokeBatch {
    XSegment segments[StrokeBatchSize];
    XPoint points[StrokeBatchSize];
    int segmentCount, pointCount;
};

static void FlushStrokes(ControlWindow* w, StrokeBatch* batch)
{
    if (batch->segmentCount > 0)
        XDrawSegments(w->display, w->buffer, w->gc, batch->segments, batch->segmentCount);
    if (batch->pointCount > 0)
        XDrawPoints(w->display, w->buffer, w->gc, batch->points, batch->pointCount, CoordModeOrigin);
    batch->segmentCount = 0;
    batch->pointCount = 0;
}

static void AddStroke(ControlWindow* w, StrokeBatch* batch, const GfxStroke& s)
{
    // Either array being full empties both, so there is room whichever kind s is.
    if (batch->segmentCount == StrokeBatchSize || batch->pointCount == StrokeBatchSize)
        FlushStrokes(w, batch);
    if (s.dot)
        batch->points[batch->pointCount++] = XPoint{s.x0, s.y0};
    else
        batch->segments[batch->segmentCount++] = XSegment{s.x0, s.y0, s.x1, s.y1};
}

void DrawControlText(ControlWindow* w, int x, int y, const char* text, int length)
{
    StrokeBatch batch; // on the stack: boxes may be drawn by several threads at once
    batch.segmentCount = 0;
    batch.pointCount = 0;
    GfxTextCursor cursor = {x, y, x, ControlTextScale};
    for (int i = 0; i < length && text[i] != 0; i++) {
        unsigned char c = (unsigned char)text[i];
        int64_t cx, cy;
        if (!GfxStepText(&cursor, c, &cx, &cy))
            continue;
        GfxStroke glyph[GfxGlyphStrokesMax];
        int n = GfxLayoutGlyph(c, (int32_t)cx, (int32_t)cy, ControlTextScale, glyph);
        for (int k = 0; k < n; k++)
            AddStroke(w, &batch, glyph[k]);
    }
    // Sends the remainder; without it, texts too short to fill a batch would not appear.
    FlushStrokes(w, &batch);
}

void DrawControlButton(ControlWindow* w, int x, int y, int width, int height, const char* label, int mnemonic,
    bool focused)
{
    SetControlColor(w, ButtonColor);
    FillControlRect(w, x, y, width, height);
    SetControlColor(w, focused ? FocusColor : BorderColor);
    FrameControlRect(w, x, y, width, height);
    if (focused)
        FrameControlRect(w, x + 1, y + 1, width - 2, height - 2);
    // A label's ink spans its cells less the last cell's gap column.
    int length = (int)strlen(label);
    // With 6 px cells and scale 2, "OK" has 2 * 6 - 2 = 10 px of ink, so an 80 px wide button
    // starts it at x + 35.
    int ink = length * ControlCellWidth - ControlTextScale;
    int tx = x + (width - ink) / 2;
    int ty = y + (height - 4 * ControlTextScale) / 2;
    SetControlColor(w, TextColor);
    DrawControlText(w, tx, ty, label, length);
    if (mnemonic >= 0 && mnemonic < length) {
        int ux = tx + mnemonic * ControlCellWidth;
        // In a 24 px high button the text starts at y + 8 and the underline lies at y + 19, still
        // in TextColor.
        int uy = ty + 5 * ControlTextScale + 1;
        XDrawLine(w->display, w->buffer, w->gc, ux, uy, ux + 2 * ControlTextScale, uy);
    }
}

void PresentControlWindow(ControlWindow* w)
{
    XCopyArea(w->display, w->buffer, w->window, w->gc, 0, 0, (unsigned)w->width, (unsigned)w->height, 0, 0);
    XFlush(w->display);
}

bool InsideRect(int px, int py, int x, int y, int width, int height)
{
    // The right and bottom edges are outside: x = 10 with width 5 takes 10 to 14, so adjoining
    // rectangles share no pixel and an empty one contains none.
    return px >= x && px < x + width && py >= y && py < y + height;
}
