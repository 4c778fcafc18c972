// The start dialog as a window of our own that follows the template IPDialog: the same
// controls, texts, layout, tab order and keys, drawn with the stroke font.
#include "platform/dialog.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cstring>

#include "core/dialog.h"
#include "platform/posix/x_controls.h"
#include "platform/posix/x_display.h"
#include "platform/process.h"

// Dialog units to pixels: the Windows system font's base units (8 x 16 pixels) give 2
// pixels per unit across (8 / 4) and down (16 / 8).
enum { DialogUnitPixels = 2 };

static constexpr int Px(int dialogUnits)
{
    return dialogUnits * DialogUnitPixels;
}

struct DialogRect {
    int x, y, width, height; // dialog units
};

// The template's static texts, each to the right of its field.
struct StaticControl {
    const char* text;
    DialogRect rect;
};
static constexpr StaticControl StaticControls[] = {
    {"Usage: trovik [host] [period] [extra size] [y-axis scaling]", {90, 0, 300, 20}},
    {"[host]                 -- domain or IP address of icmp ping, or http://host", {90, 15, 300, 20}},
    {"[period]               -- period in seconds (optional), default is 0.02", {90, 30, 300, 20}},
    {"[extra size]           -- ping packet extra size (above 12), optional, default = 0", {90, 45, 300, 10}},
    {"[const y-axis scaling] -- use a fixed scaling factor instead of auto scaling", {90, 60, 300, 10}},
};

// Tab order = template order: the four fields (ids 3 to 6), then Ping (7) and Close (8).
enum { PingFocus = DialogFieldCount, CloseFocus, FocusCount };
static const DialogRect FieldRects[DialogFieldCount] = {{1, 15, 88, 12}, {1, 30, 88, 12}, {1, 45, 88, 12},
    {1, 60, 88, 12}};
static const DialogRect PingRect = {25, 80, 100, 10};
static const DialogRect CloseRect = {175, 80, 100, 10};
// Wide enough for the labels' controls, as the template is; the longest label's 83 cells take
// 498 of its 600 pixels.
static constexpr DialogRect DialogSize = {10, 10, 395, 100};

// Every label's cells inside its control, every control inside the dialog.
static constexpr bool LabelsFit()
{
    for (const StaticControl& s : StaticControls) {
        int cells = 0;
        while (s.text[cells] != 0)
            cells++;
        if (cells * ControlCellWidth > Px(s.rect.width) || s.rect.x + s.rect.width > DialogSize.width)
            return false;
    }
    return true;
}
static_assert(LabelsFit(), "a label of the dialog does not fit");

enum { FieldPadding = 4 }; // pixels between a field's border and its text

struct EditField {
    char text[HistoryBufferSize]; // zero-terminated
    int length;
    int caret; // insertion point, 0..length
    int scroll; // first character shown
};

static ControlWindow Dialog;
static EditField Fields[DialogFieldCount];
static int Focus; // 0..FocusCount-1 in tab order
static int PressedButton = -1; // focus index of the button under a held mouse button
static bool Accepted;

static int VisibleCells(const DialogRect& rect)
{
    return (Px(rect.width) - 2 * FieldPadding) / ControlCellWidth;
}

// Keeps the caret inside the part of the text that the field shows.
static void ScrollToCaret(int field)
{
    EditField* f = &Fields[field];
    int cells = VisibleCells(FieldRects[field]);
    if (f->caret < f->scroll)
        f->scroll = f->caret;
    if (f->caret > f->scroll + cells)
        f->scroll = f->caret - cells;
}

static void DrawField(int field)
{
    const DialogRect& r = FieldRects[field];
    const EditField* f = &Fields[field];
    int x = Px(r.x), y = Px(r.y), w = Px(r.width), h = Px(r.height);
    SetControlColor(&Dialog, FieldColor);
    FillControlRect(&Dialog, x, y, w, h);
    SetControlColor(&Dialog, BorderColor);
    FrameControlRect(&Dialog, x, y, w, h);
    SetControlColor(&Dialog, TextColor);
    int tx = x + FieldPadding;
    int ty = y + (h - 4 * ControlTextScale) / 2;
    int shown = f->length - f->scroll;
    if (shown > VisibleCells(r))
        shown = VisibleCells(r);
    DrawControlText(&Dialog, tx, ty, f->text + f->scroll, shown);
    if (Focus == field) {
        int cx = tx + (f->caret - f->scroll) * ControlCellWidth - 1;
        FillControlRect(&Dialog, cx, y + 4, 1, h - 8);
    }
}

static void DrawButton(const DialogRect& r, const char* label, int focusIndex)
{
    DrawControlButton(&Dialog, Px(r.x), Px(r.y), Px(r.width), Px(r.height), label, 0, Focus == focusIndex);
}

static void DrawDialog()
{
    SetControlColor(&Dialog, FaceColor);
    FillControlRect(&Dialog, 0, 0, Dialog.width, Dialog.height);
    SetControlColor(&Dialog, TextColor);
    for (const StaticControl& s : StaticControls)
        DrawControlText(&Dialog, Px(s.rect.x), Px(s.rect.y) + 2, s.text, (int)strlen(s.text));
    for (int i = 0; i < DialogFieldCount; i++)
        DrawField(i);
    DrawButton(PingRect, "Ping", PingFocus);
    DrawButton(CloseRect, "Close", CloseFocus);
    PresentControlWindow(&Dialog);
}

static void SetFocus(int focus)
{
    Focus = focus;
    if (focus < DialogFieldCount) {
        Fields[focus].caret = Fields[focus].length;
        ScrollToCaret(focus);
    }
}

[[noreturn]] static void CloseDialog()
{
    EndProcess(-1);
}

static void PressButton(int focusIndex)
{
    if (focusIndex == CloseFocus)
        CloseDialog();
    Accepted = true;
}

static void InsertCharacter(EditField* f, char c)
{
    if (f->length >= HistoryBufferSize - 1)
        return;
    memmove(f->text + f->caret + 1, f->text + f->caret, (size_t)(f->length - f->caret + 1));
    f->text[f->caret] = c;
    f->length++;
    f->caret++;
}

static void DeleteAt(EditField* f, int position)
{
    if (position < 0 || position >= f->length)
        return;
    memmove(f->text + position, f->text + position + 1, (size_t)(f->length - position));
    f->length--;
}

// Editing keys of a field; false when the key is not one of them.
static bool EditKey(int field, KeySym sym, const char* bytes, int count)
{
    EditField* f = &Fields[field];
    switch (sym) {
    case XK_BackSpace:
        if (f->caret > 0) {
            f->caret--;
            DeleteAt(f, f->caret);
        }
        break;
    case XK_Delete:
    case XK_KP_Delete: DeleteAt(f, f->caret); break;
    case XK_Home:
    case XK_KP_Home: f->caret = 0; break;
    case XK_End:
    case XK_KP_End: f->caret = f->length; break;
    case XK_Left:
    case XK_KP_Left:
        if (f->caret > 0)
            f->caret--;
        break;
    case XK_Right:
    case XK_KP_Right:
        if (f->caret < f->length)
            f->caret++;
        break;
    default: {
        // Printable Latin-1, as the font draws it; control characters are not text.
        unsigned char c = count == 1 ? (unsigned char)bytes[0] : 0;
        if (!((c >= 32 && c < 127) || c >= 160))
            return false;
        InsertCharacter(f, (char)c);
        break;
    }
    }
    ScrollToCaret(field);
    return true;
}

static void HandleKeyPress(XKeyEvent* key)
{
    char bytes[8];
    KeySym sym = NoSymbol;
    int count = XLookupString(key, bytes, sizeof bytes, &sym, nullptr);
    if (key->state & Mod1Mask) {
        // The mnemonics &Ping and &Close.
        if (sym == XK_p || sym == XK_P)
            PressButton(PingFocus);
        else if (sym == XK_c || sym == XK_C)
            PressButton(CloseFocus);
        return;
    }
    switch (sym) {
    case XK_Tab:
        SetFocus((key->state & ShiftMask) ? (Focus + FocusCount - 1) % FocusCount : (Focus + 1) % FocusCount);
        return;
    case XK_ISO_Left_Tab: SetFocus((Focus + FocusCount - 1) % FocusCount); return;
    case XK_Escape: CloseDialog();
    case XK_Return:
    case XK_KP_Enter:
        // A focused button is the default one, as in a Windows dialog; from a field Enter is Ping.
        PressButton(Focus == CloseFocus ? CloseFocus : PingFocus);
        return;
    }
    if (Focus < DialogFieldCount) {
        if (!(key->state & ControlMask))
            EditKey(Focus, sym, bytes, count);
    } else if (sym == XK_space) {
        PressButton(Focus);
    }
}

static void HandleButton(XButtonEvent* button, bool press)
{
    if (button->button != Button1)
        return;
    int x = button->x, y = button->y;
    const DialogRect* buttons[2] = {&PingRect, &CloseRect};
    for (int i = 0; i < 2; i++) {
        const DialogRect& r = *buttons[i];
        bool inside = InsideRect(x, y, Px(r.x), Px(r.y), Px(r.width), Px(r.height));
        if (press && inside) {
            Focus = PingFocus + i;
            PressedButton = PingFocus + i;
        } else if (!press && inside && PressedButton == PingFocus + i) {
            PressButton(PingFocus + i);
        }
    }
    if (!press) {
        PressedButton = -1;
        return;
    }
    for (int i = 0; i < DialogFieldCount; i++) {
        const DialogRect& r = FieldRects[i];
        if (!InsideRect(x, y, Px(r.x), Px(r.y), Px(r.width), Px(r.height)))
            continue;
        EditField* f = &Fields[i];
        Focus = i;
        int cell = (x - Px(r.x) - FieldPadding + ControlCellWidth / 2) / ControlCellWidth;
        f->caret = f->scroll + (cell < 0 ? 0 : cell);
        if (f->caret > f->length)
            f->caret = f->length;
    }
}

static int LostDialogDisplay(Display*)
{
    // The dialog cannot be answered any more: as if it were closed.
    EndProcess(-1);
}

static void HandleEvent(XEvent* event)
{
    switch (event->type) {
    case Expose:
        if (event->xexpose.count == 0)
            DrawDialog();
        return;
    case KeyPress: HandleKeyPress(&event->xkey); break;
    case ButtonPress: HandleButton(&event->xbutton, true); break;
    case ButtonRelease: HandleButton(&event->xbutton, false); break;
    case ClientMessage:
        if ((Atom)event->xclient.data.l[0] == Dialog.deleteAtom)
            CloseDialog();
        return;
    case DestroyNotify:
        if (event->xdestroywindow.window == Dialog.window)
            CloseDialog();
        return;
    default: return;
    }
    if (!Accepted)
        DrawDialog();
}

void RunIPDialog()
{
    Display* display = OpenXDisplay();
    if (display == nullptr)
        return; // no display: the entry goes on as with an empty command line

    static char texts[DialogFieldCount][HistoryBufferSize];
    InitialDialogTexts(texts);
    for (int i = 0; i < DialogFieldCount; i++) {
        EditField* f = &Fields[i];
        memcpy(f->text, texts[i], sizeof f->text);
        f->text[sizeof f->text - 1] = 0;
        f->length = (int)strlen(f->text);
        f->scroll = 0;
    }
    SetFocus(0);
    Accepted = false;

    XIOErrorHandler previous = XSetIOErrorHandler(LostDialogDisplay);
    CreateControlWindow(&Dialog, display, "trovik", Px(DialogSize.x), Px(DialogSize.y), Px(DialogSize.width),
        Px(DialogSize.height));
    while (!Accepted) {
        XEvent event;
        XNextEvent(display, &event);
        HandleEvent(&event);
    }

    const char* pointers[DialogFieldCount];
    for (int i = 0; i < DialogFieldCount; i++)
        pointers[i] = Fields[i].text;
    AcceptDialogTexts(pointers);
    DestroyControlWindow(&Dialog);
    XSetIOErrorHandler(previous);
    XCloseDisplay(display);
}
