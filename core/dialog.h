#pragma once
// The start dialog's portable side: the fields' initial texts and the turn of the accepted
// fields into an argument vector that the entry parses like a command line.
#include <cstdint>

// Control ids of the dialog IPDialog, as the template gives them.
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
    HistoryBufferSize = 1024, // bytes, the history as read back
};

struct DialogArgsRecord {
    int32_t count; // 0 until an accepted dialog with a target sets it
    char* vector[5]; // entry 0 never set; 1..4 heap copies that live until the process ends
};
extern DialogArgsRecord DialogArgs;

// The texts the fields start with: period "0.02", extra size "0", the target from the
// history when it can be read, scaling empty. texts[i] holds HistoryBufferSize bytes.
void InitialDialogTexts(char texts[DialogFieldCount][HistoryBufferSize]);

// Accepts the dialog with these field texts (each cut to 127 characters). An empty target
// leaves DialogArgs untouched; otherwise the target goes to the history and DialogArgs gets
// the chain target, period, extra size, scaling up to the first empty field.
void AcceptDialogTexts(const char* const texts[DialogFieldCount]);
