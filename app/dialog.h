#pragma once
// The start dialog's portable side: the fields' initial texts and the turn of the accepted
// fields into an argument vector that the entry parses like a command line.
#include <cstdint>

#include "platform/dialog.h"

enum {
    HistoryBufferSize = DialogTextSize, // bytes, the history as read back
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

// Runs the dialog from the initial texts: accepted, its texts as AcceptDialogTexts takes them;
// closed, the process ends with status -1; where none can be shown it returns at once.
void RunIPDialog();
