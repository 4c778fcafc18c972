#pragma once
// The X selections of one window, for copy and paste: PRIMARY and CLIPBOARD owned with a text
// of ours and handed to any client that asks, and the text of whichever client owns one fetched
// for a paste. Texts are Latin-1 on our side, what the stroke font draws and the keyboard types;
// UTF-8 on the wire where the other client takes it. One window per process, its thread only.
#include <X11/Xlib.h>

enum SelectionName { PrimarySelection, ClipboardSelection, SelectionCount };

enum {
    SelectionOwnedMost = 1024, // bytes of an owned text, Latin-1
    SelectionPastedMost = 4096, // bytes of a fetched text kept; the rest of a longer one is dropped
};

// The window whose selections these are; its event mask must include PropertyChangeMask.
void InitSelections(Display* display, Window window);

// Owns the selection with these bytes (cut to SelectionOwnedMost) from time on; a selection
// still owned only has its text replaced.
void OwnSelection(SelectionName which, const char* text, int length, Time time);

// Asks the owner of the selection for its text; the answer comes in through
// HandleSelectionEvent. A request still unanswered is given up.
void RequestSelection(SelectionName which, Time time);

// True from RequestSelection until its text is delivered or the owner refused it.
bool SelectionRequestPending();
// Gives the request up (an owner that does not answer); the rest of an INCR transfer that
// may still come is read and dropped.
void CancelSelectionRequest();

enum SelectionEventResult {
    NotSelectionEvent, // the caller's to handle
    SelectionEventHandled,
    SelectionTextPasted, // the requested text is in the caller's buffer
};

// When the window owns CLIPBOARD and a clipboard manager runs (an owner of CLIPBOARD_MANAGER),
// asks the manager to keep the text (SAVE_TARGETS) and answers its requests until it reports
// back, at most seconds long: so what was copied stays on the clipboard after the window has
// gone. Other events that come meanwhile are dropped. time: of the event that closes the window.
void HandOverClipboard(Time time, double seconds);

// Handles the events of the selections: requests of other clients, the loss of a selection,
// the answer to RequestSelection (in one piece, or INCR's chunks). When a requested text is
// complete (or SelectionPastedMost bytes of it have come), it is written to
// text as Latin-1 (characters beyond it as '?'), zero-terminated, at most size - 1 bytes.
SelectionEventResult HandleSelectionEvent(XEvent* event, char* text, int size);
