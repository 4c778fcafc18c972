/*
 * Shows the start dialog and turns its accepted fields into an argument vector laid out like
 * main's. RunIPDialog fills the initial texts, shows the dialog and passes the result to
 * AcceptDialogTexts, which stores the target in the history and hands heap copies over to
 * DialogArgs. The vector is complete only once RunIPDialog has returned.
 */
#include "app/dialog.h"

#include <cstdio>
#include <cstring>

#include "platform/history.h"
#include "platform/process.h"

DialogArgsRecord DialogArgs;

void InitialDialogTexts(char texts[DialogFieldCount][HistoryBufferSize])
{
    texts[0][0] = 0;
    snprintf(texts[1], HistoryBufferSize, "0.02");
    snprintf(texts[2], HistoryBufferSize, "0");
    texts[3][0] = 0;
    char history[HistoryBufferSize];
    // Read into a local buffer, so a failed read leaves the target field empty.
    if (AccessHistory(0, history, sizeof history) == 0)
        snprintf(texts[0], HistoryBufferSize, "%s", history);
}

static char* CopyFieldText(const char* text)
{
    // A 200-character text is cut to 127 and gets a 128-byte copy.
    size_t length = strnlen(text, DialogFieldTextMost);
    char* copy = new char[length + 1];
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

void AcceptDialogTexts(const char* const texts[DialogFieldCount])
{
    char* fields[DialogFieldCount];
    for (int i = 0; i < DialogFieldCount; i++)
        fields[i] = CopyFieldText(texts[i]);
    if (fields[0][0] == 0) {
        for (int i = 0; i < DialogFieldCount; i++)
            delete[] fields[i];
        return;
    }
    AccessHistory(1, fields[0], (uint32_t)strlen(fields[0]) + 1);

    // The chain stops at the first empty field: a field after an empty one is ignored.
    DialogArgs.count = 2;
    DialogArgs.vector[1] = fields[0];
    int i = 1;
    for (; i < DialogFieldCount && fields[i][0] != 0; i++) {
        DialogArgs.vector[i + 1] = fields[i];
        // Entry 0 counts too: target and period alone give i = 1 here and a count of 3.
        DialogArgs.count = i + 2;
    }
    // i still stands at the first empty field: the copies before it now belong to DialogArgs, only
    // the rest are freed.
    for (; i < DialogFieldCount; i++)
        delete[] fields[i];
}

void RunIPDialog()
{
    static char texts[DialogFieldCount][DialogTextSize];
    InitialDialogTexts(texts);
    switch (ShowIPDialog(texts)) {
    case DialogAccepted: {
        const char* pointers[DialogFieldCount];
        for (int i = 0; i < DialogFieldCount; i++)
            pointers[i] = texts[i];
        AcceptDialogTexts(pointers);
        break;
    }
    case DialogClosed:
        EndProcess(-1);
    default: // no display: the entry goes on as with an empty command line
        break;
    }
}
