#include "platform/posix/x_selection.h"

#include <X11/Xatom.h>
#include <cstring>
#include <poll.h>

#include "platform/clock.h"

static Display* SelectionDisplay;
static Window SelectionWindow;
static Atom SelectionAtoms[SelectionCount]; // PRIMARY, CLIPBOARD
static Atom Utf8StringAtom, TextAtom, TargetsAtom, TimestampAtom, IncrAtom, MultipleAtom;
static Atom PasteProperty; // on our window, where owners put what we ask for

struct OwnedSelection {
    bool owned;
    Time since; // the time we took it, for TIMESTAMP and for refusing older requests
    char text[SelectionOwnedMost]; // Latin-1
    int length;
};
static OwnedSelection Owned[SelectionCount];

enum PasteState {
    PasteIdle,
    PasteAwaiting, // XConvertSelection sent, no SelectionNotify yet
    PasteIncr, // INCR: chunks come as new values of PasteProperty, an empty one ends them
    PasteDraining, // INCR after the kept part: the rest is read and dropped, so the owner finishes
};
static PasteState Paste;
static SelectionName PasteWhich;
static Atom PasteTarget; // UTF8_STRING first, STRING where that is refused
static Time PasteTime;
static Atom PasteType; // of the text received: UTF8_STRING or STRING
static unsigned char PasteBytes[SelectionPastedMost];
static int PasteLength;

void InitSelections(Display* display, Window window)
{
    SelectionDisplay = display;
    SelectionWindow = window;
    SelectionAtoms[PrimarySelection] = XA_PRIMARY;
    SelectionAtoms[ClipboardSelection] = XInternAtom(display, "CLIPBOARD", False);
    Utf8StringAtom = XInternAtom(display, "UTF8_STRING", False);
    TextAtom = XInternAtom(display, "TEXT", False);
    TargetsAtom = XInternAtom(display, "TARGETS", False);
    TimestampAtom = XInternAtom(display, "TIMESTAMP", False);
    IncrAtom = XInternAtom(display, "INCR", False);
    MultipleAtom = XInternAtom(display, "MULTIPLE", False);
    PasteProperty = XInternAtom(display, "TROVIK_PASTE", False);
    memset(Owned, 0, sizeof Owned);
    Paste = PasteIdle;
}

void OwnSelection(SelectionName which, const char* text, int length, Time time)
{
    OwnedSelection* s = &Owned[which];
    if (length > SelectionOwnedMost)
        length = SelectionOwnedMost;
    memcpy(s->text, text, (size_t)length);
    s->length = length;
    if (s->owned)
        return;
    XSetSelectionOwner(SelectionDisplay, SelectionAtoms[which], SelectionWindow, time);
    s->owned = XGetSelectionOwner(SelectionDisplay, SelectionAtoms[which]) == SelectionWindow;
    s->since = time;
}

static void AskOwner()
{
    XDeleteProperty(SelectionDisplay, SelectionWindow, PasteProperty);
    XConvertSelection(SelectionDisplay, SelectionAtoms[PasteWhich], PasteTarget, PasteProperty, SelectionWindow,
        PasteTime);
    Paste = PasteAwaiting;
}

void RequestSelection(SelectionName which, Time time)
{
    PasteWhich = which;
    PasteTarget = Utf8StringAtom;
    PasteTime = time;
    PasteLength = 0;
    AskOwner();
}

bool SelectionRequestPending()
{
    return Paste == PasteAwaiting || Paste == PasteIncr;
}

void CancelSelectionRequest()
{
    Paste = Paste == PasteIncr ? PasteDraining : PasteIdle;
}

static int Latin1ToUtf8(const char* text, int length, unsigned char* out)
{
    int n = 0;
    for (int i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            out[n++] = c;
        } else {
            out[n++] = (unsigned char)(0xC0 | c >> 6);
            out[n++] = (unsigned char)(0x80 | (c & 0x3F));
        }
    }
    return n;
}

// Puts what the requestor asked for on its property; false for a target we do not offer.
static bool AnswerTarget(const OwnedSelection* s, Window requestor, Atom target, Atom property)
{
    if (target == TargetsAtom) {
        Atom targets[] = {TargetsAtom, TimestampAtom, MultipleAtom, Utf8StringAtom, XA_STRING, TextAtom};
        XChangeProperty(SelectionDisplay, requestor, property, XA_ATOM, 32, PropModeReplace,
            (const unsigned char*)targets, (int)(sizeof targets / sizeof targets[0]));
    } else if (target == TimestampAtom) {
        long since = (long)s->since;
        XChangeProperty(SelectionDisplay, requestor, property, XA_INTEGER, 32, PropModeReplace,
            (const unsigned char*)&since, 1);
    } else if (target == Utf8StringAtom) {
        static unsigned char utf8[2 * SelectionOwnedMost];
        int n = Latin1ToUtf8(s->text, s->length, utf8);
        XChangeProperty(SelectionDisplay, requestor, property, Utf8StringAtom, 8, PropModeReplace, utf8, n);
    } else if (target == XA_STRING || target == TextAtom) {
        XChangeProperty(SelectionDisplay, requestor, property, XA_STRING, 8, PropModeReplace,
            (const unsigned char*)s->text, s->length);
    } else {
        return false;
    }
    return true;
}

enum { MultiplePairsMost = 32 };

// MULTIPLE: the requestor's property lists (target, property) pairs; each is answered as a
// request of its own, and a pair that cannot be has its property set to None in the list
// written back.
static bool AnswerMultiple(const OwnedSelection* s, Window requestor, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(SelectionDisplay, requestor, property, 0, 2 * MultiplePairsMost, False, AnyPropertyType,
            &type, &format, &items, &after, &data)
            != Success
        || format != 32 || items < 2) {
        if (data != nullptr)
            XFree(data);
        return false;
    }
    // Format 32 comes as longs, whatever their size.
    Atom pairs[2 * MultiplePairsMost];
    int count = (int)(items / 2) * 2;
    for (int i = 0; i < count; i++)
        pairs[i] = (Atom)((const long*)data)[i];
    XFree(data);
    for (int i = 0; i < count; i += 2)
        if (pairs[i] == MultipleAtom || pairs[i + 1] == None || !AnswerTarget(s, requestor, pairs[i], pairs[i + 1]))
            pairs[i + 1] = None;
    XChangeProperty(SelectionDisplay, requestor, property, type, 32, PropModeReplace, (const unsigned char*)pairs,
        count);
    return true;
}

static void AnswerRequest(const XSelectionRequestEvent* request)
{
    XSelectionEvent reply = {};
    reply.type = SelectionNotify;
    reply.display = request->display;
    reply.requestor = request->requestor;
    reply.selection = request->selection;
    reply.target = request->target;
    reply.time = request->time;
    reply.property = None;
    // Clients older than the convention name no property: the target is the property then.
    Atom property = request->property != None ? request->property : request->target;
    for (int i = 0; i < SelectionCount; i++) {
        const OwnedSelection* s = &Owned[i];
        if (request->selection != SelectionAtoms[i] || !s->owned)
            continue;
        if (request->time != CurrentTime && request->time < s->since)
            break; // asks for the selection as it was before it was ours
        bool answered = request->target == MultipleAtom
            ? request->property != None && AnswerMultiple(s, request->requestor, property)
            : AnswerTarget(s, request->requestor, request->target, property);
        if (answered)
            reply.property = property;
    }
    XSendEvent(SelectionDisplay, request->requestor, False, NoEventMask, (XEvent*)&reply);
    XFlush(SelectionDisplay);
}

// Reads and deletes PasteProperty, keeping what still fits; the number of bytes it held, or
// -1 when it is not there. Sets *incr when the owner announces an incremental transfer.
static long ReadPasteProperty(bool* incr)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long room = SelectionPastedMost - PasteLength;
    // The length is counted in 32-bit units: ask for one more than room fills, to see the rest.
    if (XGetWindowProperty(SelectionDisplay, SelectionWindow, PasteProperty, 0, room / 4 + 1, True,
            AnyPropertyType, &type, &format, &items, &after, &data)
            != Success
        || type == None) {
        if (data != nullptr)
            XFree(data);
        return -1;
    }
    *incr = type == IncrAtom;
    long bytes = format == 8 ? (long)items + (long)after : 0;
    if (!*incr && format == 8 && (type == Utf8StringAtom || type == XA_STRING)) {
        long take = (long)items < room ? (long)items : room;
        memcpy(PasteBytes + PasteLength, data, (size_t)take);
        PasteLength += (int)take;
        PasteType = type;
    }
    if (data != nullptr)
        XFree(data);
    // Whatever lies beyond what was read is dropped with the property.
    if (after > 0)
        XDeleteProperty(SelectionDisplay, SelectionWindow, PasteProperty);
    return bytes;
}

static int DecodeUtf8(const unsigned char* t, int n, int* i)
{
    unsigned char c = t[*i];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    (*i)++;
    if (extra < 0)
        return -1;
    int code = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 0; k < extra; k++) {
        if (*i >= n || (t[*i] & 0xC0) != 0x80)
            return -1;
        code = code << 6 | (t[(*i)++] & 0x3F);
    }
    return code;
}

static void DeliverPaste(char* text, int size)
{
    int out = 0;
    for (int i = 0; i < PasteLength && out < size - 1;) {
        int code = PasteType == Utf8StringAtom ? DecodeUtf8(PasteBytes, PasteLength, &i) : PasteBytes[i++];
        // A zero would end the text early: it is dropped like the other control characters.
        if (code != 0)
            text[out++] = code > 0 && code <= 0xFF ? (char)code : '?';
    }
    if (size > 0)
        text[out] = 0;
}

static SelectionEventResult OnSelectionNotify(const XSelectionEvent* notify, char* text, int size)
{
    if (Paste != PasteAwaiting || notify->requestor != SelectionWindow
        || notify->selection != SelectionAtoms[PasteWhich] || notify->target != PasteTarget)
        return SelectionEventHandled;
    if (notify->property == None) {
        // Refused: an owner of old may offer plain STRING only.
        if (PasteTarget == Utf8StringAtom) {
            PasteTarget = XA_STRING;
            AskOwner();
        } else {
            Paste = PasteIdle;
        }
        return SelectionEventHandled;
    }
    bool incr = false;
    if (ReadPasteProperty(&incr) < 0) {
        Paste = PasteIdle;
        return SelectionEventHandled;
    }
    if (incr) {
        Paste = PasteIncr; // deleting the property asked for the first chunk
        return SelectionEventHandled;
    }
    Paste = PasteIdle;
    DeliverPaste(text, size);
    return SelectionTextPasted;
}

static SelectionEventResult OnPropertyNotify(const XPropertyEvent* change, char* text, int size)
{
    if (change->window != SelectionWindow || change->atom != PasteProperty || change->state != PropertyNewValue
        || (Paste != PasteIncr && Paste != PasteDraining))
        return SelectionEventHandled;
    bool incr = false;
    long bytes = ReadPasteProperty(&incr);
    if (bytes <= 0) {
        // The empty chunk ends the transfer.
        bool kept = Paste == PasteIncr;
        Paste = PasteIdle;
        if (!kept)
            return SelectionEventHandled;
        DeliverPaste(text, size);
        return SelectionTextPasted;
    }
    if (Paste == PasteIncr && PasteLength == SelectionPastedMost) {
        Paste = PasteDraining;
        DeliverPaste(text, size);
        return SelectionTextPasted;
    }
    return SelectionEventHandled;
}

SelectionEventResult HandleSelectionEvent(XEvent* event, char* text, int size)
{
    switch (event->type) {
    case SelectionRequest: AnswerRequest(&event->xselectionrequest); return SelectionEventHandled;
    case SelectionClear:
        for (int i = 0; i < SelectionCount; i++)
            if (event->xselectionclear.selection == SelectionAtoms[i])
                Owned[i].owned = false;
        return SelectionEventHandled;
    case SelectionNotify: return OnSelectionNotify(&event->xselection, text, size);
    case PropertyNotify: return OnPropertyNotify(&event->xproperty, text, size);
    default: return NotSelectionEvent;
    }
}

void HandOverClipboard(Time time, double seconds)
{
    Display* d = SelectionDisplay;
    Atom clipboard = SelectionAtoms[ClipboardSelection];
    Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
    if (!Owned[ClipboardSelection].owned || XGetSelectionOwner(d, clipboard) != SelectionWindow
        || XGetSelectionOwner(d, manager) == None)
        return;
    Atom saveTargets = XInternAtom(d, "SAVE_TARGETS", False);
    Atom property = XInternAtom(d, "TROVIK_SAVE", False);
    // The targets worth keeping: the text in both of its forms.
    Atom kept[] = {Utf8StringAtom, XA_STRING};
    XChangeProperty(d, SelectionWindow, property, XA_ATOM, 32, PropModeReplace, (const unsigned char*)kept,
        (int)(sizeof kept / sizeof kept[0]));
    XConvertSelection(d, manager, saveTargets, property, SelectionWindow, time);
    XFlush(d);
    double deadline = NowSeconds() + seconds;
    for (;;) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            // The manager's answer, whether it kept the text or not, ends the hand-over.
            if (event.type == SelectionNotify && event.xselection.selection == manager
                && event.xselection.target == saveTargets)
                return;
            if (event.type == SelectionRequest || event.type == SelectionClear)
                HandleSelectionEvent(&event, nullptr, 0);
        }
        double left = deadline - NowSeconds();
        if (left <= 0)
            return;
        pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, (int)(left * 1000) + 1);
    }
}
