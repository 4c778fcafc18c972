#pragma once
// The start dialog IPDialog: four fields and two buttons, run modally with no owner window.
// What the texts mean is the program's.

// Control ids of the dialog, as the template gives them.
enum {
    TargetFieldId = 3,
    PeriodFieldId = 4,
    ExtraSizeFieldId = 5,
    ScalingFieldId = 6,
    PingButtonId = 7,
    CloseButtonId = 8,
};

enum {
    DialogFieldCount = 4, // target, period, extra size, y-axis scaling, in that order
    DialogFieldTextMost = 127, // characters taken from a field when the dialog is accepted
    DialogTextSize = 1024, // bytes of a field's text, its terminator included
};

enum DialogOutcome { DialogAccepted, DialogClosed, DialogNotShown };
// Shows the dialog with the fields starting as texts and waits for it. DialogAccepted (Ping,
// Enter): texts hold what the fields hold, each cut to DialogFieldTextMost characters.
// DialogClosed: Close, Escape or the close box. DialogNotShown at once where no dialog can be
// shown.
int ShowIPDialog(char texts[DialogFieldCount][DialogTextSize]);
