#include "platform/dialog.h"

#include <windows.h>

#include "core/dialog.h"
#include "platform/process.h"

static const int FieldIds[DialogFieldCount] = {TargetFieldId, PeriodFieldId, ExtraSizeFieldId, ScalingFieldId};

static void AcceptDialog(HWND window)
{
    // GetDlgItemTextA with 128 bytes takes at most 127 characters of each field.
    static char texts[DialogFieldCount][DialogFieldTextMost + 1];
    const char* pointers[DialogFieldCount];
    for (int i = 0; i < DialogFieldCount; i++) {
        GetDlgItemTextA(window, FieldIds[i], texts[i], sizeof texts[i]);
        pointers[i] = texts[i];
    }
    AcceptDialogTexts(pointers);
    EndDialog(window, 0);
}

static INT_PTR CALLBACK IPDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (message == WM_INITDIALOG) {
        static char texts[DialogFieldCount][HistoryBufferSize];
        InitialDialogTexts(texts);
        for (int i = 0; i < DialogFieldCount; i++)
            if (texts[i][0] != 0)
                SetDlgItemTextA(window, FieldIds[i], texts[i]);
    } else if (message == WM_COMMAND && HIWORD(wParam) < 256) {
        // Notification codes of 256 and above are the edit fields' own; button clicks, Enter
        // (IDOK) and the cancel command (IDCANCEL: Escape, the close box) lie below.
        if (wParam == CloseButtonId || wParam == IDCANCEL)
            EndProcess(-1);
        AcceptDialog(window);
    }
    return 0;
}

void RunIPDialog()
{
    DialogBoxParamA(GetModuleHandleA(nullptr), "IPDialog", nullptr, IPDialogProc, 0);
}
