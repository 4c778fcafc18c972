// The start dialog as a window of our own that follows the template IPDialog: the same
// controls, texts, layout, tab order and keys, drawn with the stroke font; its fields copy and
// paste through the X selections as X programs do.
#include "platform/dialog.h"

#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstring>
#include <linebreak.h>
#include <poll.h>

#include "platform/clock.h"
#include "platform/posix/x_controls.h"
#include "platform/posix/x_display.h"
#include "platform/posix/x_selection.h"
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
    char text[DialogTextSize]; // zero-terminated, Latin-1
    int length;
    int caret; // insertion point, 0..length
    int anchor; // the other end of the selection; = caret when nothing is selected
    int scroll; // first character shown
};

static ControlWindow Dialog;
static EditField Fields[DialogFieldCount];
static int Focus; // 0..FocusCount-1 in tab order
static int PressedButton = -1; // focus index of the button under a held mouse button
static int DraggedField = -1; // the field in which the first mouse button selects
static int PasteField = -1; // the field that receives the text asked for with RequestSelection
static int PasteAt = -1; // where the middle button pasted; -1: over the selection, as Ctrl+V does

// Clicks of the first button in a row: a second (a word) and a third (the whole field) count
// within Windows' default double-click time and rectangle (4 x 4 pixels) of the one before.
enum { MultiClickMilliseconds = 500, MultiClickSlack = 2 };
static int ClickCount; // 1..3
static int ClickField = -1;
static int ClickX, ClickY;
static Time ClickTime;

// Keys and buttons that come while a paste is on its way wait for it, so that what is typed
// after Ctrl+V (Enter, say) acts on the pasted text. An owner that does not answer within
// PasteWaitSeconds is given up.
enum { HeldInputMost = 64 };
constexpr double PasteWaitSeconds = 2.0;
static XEvent HeldInput[HeldInputMost];
static int HeldCount;
static double PasteDeadline; // NowSeconds
static bool Accepted;
// How long a clipboard manager may take to keep what was copied when the dialog closes.
constexpr double HandOverSeconds = 2.0;
static Time LastEventTime; // of the newest input or close request, for the hand-over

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

static int SelectionStart(const EditField* f)
{
    return f->caret < f->anchor ? f->caret : f->anchor;
}

static int SelectionEnd(const EditField* f)
{
    return f->caret > f->anchor ? f->caret : f->anchor;
}

// Characters first .. first + count - 1 of field, those that it shows, at their cells.
static void DrawFieldText(int field, int tx, int ty, int first, int count)
{
    const EditField* f = &Fields[field];
    int from = first > f->scroll ? first : f->scroll;
    int to = first + count;
    int shownEnd = f->scroll + VisibleCells(FieldRects[field]);
    if (to > shownEnd)
        to = shownEnd;
    if (to > from)
        DrawControlText(&Dialog, tx + (from - f->scroll) * ControlCellWidth, ty, f->text + from, to - from);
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
    int tx = x + FieldPadding;
    int ty = y + (h - 4 * ControlTextScale) / 2;
    // As in a Windows edit field, the selection shows while the field has the focus.
    int start = Focus == field ? SelectionStart(f) : 0, end = Focus == field ? SelectionEnd(f) : 0;
    SetControlColor(&Dialog, TextColor);
    DrawFieldText(field, tx, ty, 0, start);
    DrawFieldText(field, tx, ty, end, f->length - end);
    if (end > start) {
        int from = start > f->scroll ? start : f->scroll;
        int to = end < f->scroll + VisibleCells(r) ? end : f->scroll + VisibleCells(r);
        if (to > from) {
            SetControlColor(&Dialog, FocusColor);
            FillControlRect(&Dialog, tx + (from - f->scroll) * ControlCellWidth - 1, y + 3,
                (to - from) * ControlCellWidth, h - 6);
        }
        SetControlColor(&Dialog, FieldColor);
        DrawFieldText(field, tx, ty, start, end - start);
        SetControlColor(&Dialog, TextColor);
    }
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
        Fields[focus].anchor = Fields[focus].caret;
        ScrollToCaret(focus);
    }
}

static bool Closed; // Close, Escape or the close box

static void CloseDialog()
{
    Closed = true;
}

static void PressButton(int focusIndex)
{
    if (focusIndex == CloseFocus)
        CloseDialog();
    else
        Accepted = true;
}

// Hands the field's selected text, if any, to an X selection: CLIPBOARD on Ctrl+C, PRIMARY
// whenever something is selected, as X programs do.
static void OfferSelection(SelectionName which, const EditField* f, Time time)
{
    int start = SelectionStart(f), end = SelectionEnd(f);
    if (end > start)
        OwnSelection(which, f->text + start, end - start, time);
}

static void OfferPrimary(const EditField* f, Time time)
{
    OfferSelection(PrimarySelection, f, time);
}

static void CopySelection(const EditField* f, Time time)
{
    OfferSelection(ClipboardSelection, f, time);
}

static void DeleteSelection(EditField* f)
{
    int start = SelectionStart(f), end = SelectionEnd(f);
    memmove(f->text + start, f->text + end, (size_t)(f->length - end + 1));
    f->length -= end - start;
    f->caret = start;
    f->anchor = start;
}

// Puts text in place of the selection, as much as the field still holds: the first line only,
// and only the characters the font draws (control characters are not text).
static void InsertText(EditField* f, const char* text)
{
    DeleteSelection(f);
    for (int i = 0; text[i] != 0 && text[i] != '\n' && text[i] != '\r'; i++) {
        unsigned char c = (unsigned char)text[i];
        if (!((c >= 32 && c < 127) || c >= 160))
            continue;
        if (f->length >= DialogTextSize - 1)
            break;
        memmove(f->text + f->caret + 1, f->text + f->caret, (size_t)(f->length - f->caret + 1));
        f->text[f->caret] = (char)c;
        f->length++;
        f->caret++;
    }
    f->anchor = f->caret;
}

static void AskForPaste(int field, int at, SelectionName which, Time time)
{
    PasteField = field;
    PasteAt = at;
    PasteDeadline = NowSeconds() + PasteWaitSeconds;
    RequestSelection(which, time);
}

// Moves the caret; with extend the selection follows it, else it collapses there.
static void MoveCaret(EditField* f, int position, bool extend)
{
    f->caret = position < 0 ? 0 : position > f->length ? f->length : position;
    if (!extend)
        f->anchor = f->caret;
}

// Editing keys of a field; false when the key is not one of them.
static bool EditKey(int field, XKeyEvent* key, KeySym sym, const char* bytes, int count)
{
    EditField* f = &Fields[field];
    bool shift = (key->state & ShiftMask) != 0, control = (key->state & ControlMask) != 0;
    bool selected = f->caret != f->anchor;
    if (control) {
        switch (sym) {
        case XK_a:
        case XK_A:
            f->anchor = 0;
            f->caret = f->length;
            OfferPrimary(f, key->time);
            break;
        case XK_c:
        case XK_C:
        case XK_Insert:
        case XK_KP_Insert: CopySelection(f, key->time); break;
        case XK_x:
        case XK_X:
            CopySelection(f, key->time);
            DeleteSelection(f);
            break;
        case XK_v:
        case XK_V: AskForPaste(field, -1, ClipboardSelection, key->time); break;
        default: return false;
        }
        ScrollToCaret(field);
        return true;
    }
    switch (sym) {
    case XK_Insert:
    case XK_KP_Insert:
        if (!shift)
            return false;
        AskForPaste(field, -1, ClipboardSelection, key->time);
        break;
    case XK_BackSpace:
        if (!selected)
            f->anchor = f->caret > 0 ? f->caret - 1 : 0;
        DeleteSelection(f);
        break;
    case XK_Delete:
    case XK_KP_Delete:
        if (shift && selected)
            CopySelection(f, key->time); // Shift+Delete cuts
        if (!selected)
            f->anchor = f->caret < f->length ? f->caret + 1 : f->length;
        DeleteSelection(f);
        break;
    case XK_Home:
    case XK_KP_Home: MoveCaret(f, 0, shift); break;
    case XK_End:
    case XK_KP_End: MoveCaret(f, f->length, shift); break;
    case XK_Left:
    case XK_KP_Left:
        // Without Shift a selection collapses to its edge on that side.
        MoveCaret(f, selected && !shift ? SelectionStart(f) : f->caret - 1, shift);
        break;
    case XK_Right:
    case XK_KP_Right: MoveCaret(f, selected && !shift ? SelectionEnd(f) : f->caret + 1, shift); break;
    default: {
        // Printable Latin-1, as the font draws it; control characters are not text.
        unsigned char c = count == 1 ? (unsigned char)bytes[0] : 0;
        if (!((c >= 32 && c < 127) || c >= 160))
            return false;
        char typed[2] = {(char)c, 0};
        InsertText(f, typed);
        break;
    }
    }
    if (shift)
        OfferPrimary(f, key->time);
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
    case XK_Escape: CloseDialog(); return;
    case XK_Return:
    case XK_KP_Enter:
        // A focused button is the default one, as in a Windows dialog; from a field Enter is Ping.
        PressButton(Focus == CloseFocus ? CloseFocus : PingFocus);
        return;
    }
    if (Focus < DialogFieldCount)
        EditKey(Focus, key, sym, bytes, count);
    else if (sym == XK_space)
        PressButton(Focus);
}

// The character position under x in a field; beyond its ends while the mouse selects, the
// text scrolls that way.
static int PositionAt(int field, int x)
{
    const EditField* f = &Fields[field];
    int offset = x - Px(FieldRects[field].x) - FieldPadding + ControlCellWidth / 2;
    int cell = offset >= 0 ? offset / ControlCellWidth : offset / ControlCellWidth - 1;
    int position = f->scroll + cell;
    return position < 0 ? 0 : position > f->length ? f->length : position;
}

static int FieldAt(int x, int y)
{
    for (int i = 0; i < DialogFieldCount; i++) {
        const DialogRect& r = FieldRects[i];
        if (InsideRect(x, y, Px(r.x), Px(r.y), Px(r.width), Px(r.height)))
            return i;
    }
    return -1;
}

// Clicks of the first button in a row so far, this one included: 1 to 3, the fourth is a
// first again.
static int CountClick(const XButtonEvent* button, int field, bool extend)
{
    bool again = field == ClickField && !extend && (unsigned)(button->time - ClickTime) <= MultiClickMilliseconds
        && button->x - ClickX <= MultiClickSlack && ClickX - button->x <= MultiClickSlack
        && button->y - ClickY <= MultiClickSlack && ClickY - button->y <= MultiClickSlack;
    ClickCount = again ? ClickCount % 3 + 1 : 1;
    ClickField = field;
    ClickX = button->x;
    ClickY = button->y;
    ClickTime = button->time;
    return ClickCount;
}

// Whether a line may break before character i (0 < i < length) of a text with these breaks.
static bool BreakBefore(const char* breaks, int i)
{
    return breaks[i - 1] != LINEBREAK_NOBREAK;
}

// Selects the word at position as a Windows edit field does on a double-click: the stretch
// between two places where a line may break (Unicode's line breaking: a word with the spaces
// after it, a path up to and with its slash), the one before position where a break may come
// right there.
static void SelectWordAt(EditField* f, int position)
{
    static utf32_t chars[DialogTextSize];
    static char breaks[DialogTextSize];
    for (int i = 0; i < f->length; i++)
        chars[i] = (unsigned char)f->text[i]; // Latin-1 is Unicode's first 256
    set_linebreaks_utf32(chars, (size_t)f->length, "en", breaks);
    int start = position > 0 ? position - 1 : 0;
    while (start > 0 && !BreakBefore(breaks, start))
        start--;
    int end = position;
    while (end < f->length && (end == 0 || !BreakBefore(breaks, end)))
        end++;
    f->anchor = start;
    f->caret = end;
}

static void HandleFieldButton(XButtonEvent* button, bool press)
{
    if (!press) {
        if (button->button == Button1 && DraggedField >= 0)
            OfferPrimary(&Fields[DraggedField], button->time);
        DraggedField = -1;
        return;
    }
    int field = FieldAt(button->x, button->y);
    if (field < 0 || (button->button != Button1 && button->button != Button2))
        return;
    EditField* f = &Fields[field];
    // Shift+click extends the selection of the field that has the focus.
    bool extend = button->button == Button1 && (button->state & ShiftMask) && Focus == field;
    Focus = field;
    if (button->button == Button1) {
        int position = PositionAt(field, button->x);
        switch (CountClick(button, field, extend)) {
        case 1:
            MoveCaret(f, position, extend);
            DraggedField = field;
            break;
        case 2:
            SelectWordAt(f, position);
            OfferPrimary(f, button->time);
            break;
        default:
            MoveCaret(f, 0, false);
            MoveCaret(f, f->length, true);
            OfferPrimary(f, button->time);
            break;
        }
    } else if (button->button == Button2) {
        ClickField = -1; // another button breaks a row of clicks
        // The middle button pastes PRIMARY where it is clicked.
        MoveCaret(f, PositionAt(field, button->x), false);
        AskForPaste(field, f->caret, PrimarySelection, button->time);
    }
    ScrollToCaret(field);
}

static void HandleButton(XButtonEvent* button, bool press)
{
    if (button->button == Button1) {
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
        if (!press)
            PressedButton = -1;
    }
    HandleFieldButton(button, press);
}

static void HandleMotion(XMotionEvent* motion)
{
    if (DraggedField < 0 || !(motion->state & Button1Mask))
        return;
    MoveCaret(&Fields[DraggedField], PositionAt(DraggedField, motion->x), true);
    ScrollToCaret(DraggedField);
}

static void HandlePaste(const char* text)
{
    if (PasteField < 0)
        return;
    EditField* f = &Fields[PasteField];
    if (PasteAt >= 0)
        MoveCaret(f, PasteAt, false);
    InsertText(f, text);
    ScrollToCaret(PasteField);
    PasteField = -1;
}

static int LostDialogDisplay(Display*)
{
    // The dialog cannot be answered any more, and Xlib ends the process when this returns: as
    // if it were closed.
    EndProcess(-1);
}

static XErrorHandler PreviousErrorHandler;

// A client that asked for a selection may be gone by the time it is answered: the answer's
// failure is no reason to end the program.
static int OnDialogXError(Display* display, XErrorEvent* error)
{
    bool answer = error->request_code == X_ChangeProperty || error->request_code == X_SendEvent
        || error->request_code == X_GetProperty;
    if (answer && error->resourceid != Dialog.window)
        return 0;
    return PreviousErrorHandler != nullptr ? PreviousErrorHandler(display, error) : 0;
}

static void HandleEvent(XEvent* event)
{
    static char pasted[DialogTextSize];
    switch (HandleSelectionEvent(event, pasted, sizeof pasted)) {
    case SelectionTextPasted: HandlePaste(pasted); DrawDialog(); return;
    case SelectionEventHandled: return;
    case NotSelectionEvent: break;
    }
    switch (event->type) {
    case Expose:
        if (event->xexpose.count == 0)
            DrawDialog();
        return;
    case KeyPress:
        LastEventTime = event->xkey.time;
        HandleKeyPress(&event->xkey);
        break;
    case ButtonPress:
    case ButtonRelease:
        LastEventTime = event->xbutton.time;
        HandleButton(&event->xbutton, event->type == ButtonPress);
        break;
    case MotionNotify:
        // Only the newest position counts.
        while (XCheckTypedWindowEvent(event->xmotion.display, event->xmotion.window, MotionNotify, event)) {
        }
        HandleMotion(&event->xmotion);
        break;
    case ClientMessage:
        if ((Atom)event->xclient.data.l[0] == Dialog.deleteAtom) {
            LastEventTime = (Time)event->xclient.data.l[1];
            CloseDialog();
        }
        return;
    case DestroyNotify:
        if (event->xdestroywindow.window == Dialog.window) {
            Dialog.window = 0; // destroyed by someone else
            CloseDialog();
        }
        return;
    default: return;
    }
    if (!Accepted && !Closed)
        DrawDialog();
}

static bool IsInput(const XEvent* event)
{
    return event->type == KeyPress || event->type == ButtonPress || event->type == ButtonRelease
        || event->type == MotionNotify;
}

// Handles the input held back while a paste was on its way, until one of those events asks
// for another paste.
static void ReplayHeldInput()
{
    int done = 0;
    while (done < HeldCount && !Accepted && !Closed && !SelectionRequestPending())
        HandleEvent(&HeldInput[done++]);
    memmove(HeldInput, HeldInput + done, (size_t)(HeldCount - done) * sizeof HeldInput[0]);
    HeldCount -= done;
}

// Waits for the next event of the dialog; false when a paste's owner has not answered in time.
static bool NextDialogEvent(Display* display, XEvent* event)
{
    while (SelectionRequestPending() && XPending(display) == 0) {
        double left = PasteDeadline - NowSeconds();
        if (left <= 0)
            return false;
        pollfd p = {ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, (int)(left * 1000) + 1);
    }
    XNextEvent(display, event);
    return true;
}

int ShowIPDialog(char texts[DialogFieldCount][DialogTextSize])
{
    Display* display = OpenXDisplay();
    if (display == nullptr)
        return DialogNotShown;

    for (int i = 0; i < DialogFieldCount; i++) {
        EditField* f = &Fields[i];
        memcpy(f->text, texts[i], sizeof f->text);
        f->text[sizeof f->text - 1] = 0;
        f->length = (int)strlen(f->text);
        f->scroll = 0;
        f->caret = f->anchor = 0;
    }
    SetFocus(0);
    init_linebreak();
    ClickField = -1;
    Accepted = false;
    Closed = false;

    XIOErrorHandler previous = XSetIOErrorHandler(LostDialogDisplay);
    PreviousErrorHandler = XSetErrorHandler(OnDialogXError);
    CreateControlWindow(&Dialog, display, "trovik", Px(DialogSize.x), Px(DialogSize.y), Px(DialogSize.width),
        Px(DialogSize.height), Button1MotionMask | PropertyChangeMask);
    InitSelections(display, Dialog.window);
    HeldCount = 0;
    LastEventTime = CurrentTime;
    while (!Accepted && !Closed) {
        XEvent event;
        if (!NextDialogEvent(display, &event)) {
            CancelSelectionRequest();
            PasteField = -1;
        } else if (SelectionRequestPending() && IsInput(&event) && HeldCount < HeldInputMost) {
            HeldInput[HeldCount++] = event;
            continue;
        } else {
            HandleEvent(&event);
        }
        if (!SelectionRequestPending())
            ReplayHeldInput();
    }

    // What AcceptDialogTexts keeps of a field is its first DialogFieldTextMost characters.
    for (int i = 0; i < DialogFieldCount && Accepted; i++)
        snprintf(texts[i], DialogTextSize, "%.*s", (int)DialogFieldTextMost, Fields[i].text);
    if (Dialog.window != 0)
        HandOverClipboard(LastEventTime, HandOverSeconds);
    DestroyControlWindow(&Dialog);
    XSetErrorHandler(PreviousErrorHandler);
    XSetIOErrorHandler(previous);
    XCloseDisplay(display);
    return Accepted ? DialogAccepted : DialogClosed;
}
