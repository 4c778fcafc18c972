#include "platform/dialog.h"

#include <windows.h>

static const int FieldIds[DialogFieldCount] = {TargetFieldId, PeriodFieldId, ExtraSizeFieldId, ScalingFieldId};
static char (*Texts)[DialogTextSize]; // ShowIPDialog's

static INT_PTR CALLBACK IPDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (message == WM_INITDIALOG) {
        for (int i = 0; i < DialogFieldCount; i++)
            if (Texts[i][0] != 0)
                SetDlgItemTextA(window, FieldIds[i], Texts[i]);
    } else if (message == WM_COMMAND && HIWORD(wParam) < 256) {
        // Notification codes of 256 and above are the edit fields' own; button clicks, Enter
        // (IDOK) and the cancel command (IDCANCEL: Escape, the close box) lie below.
        if (wParam == CloseButtonId || wParam == IDCANCEL) {
            EndDialog(window, DialogClosed);
            return 0;
        }
        // With DialogFieldTextMost + 1 bytes GetDlgItemTextA takes at most that many characters.
        for (int i = 0; i < DialogFieldCount; i++)
            GetDlgItemTextA(window, FieldIds[i], Texts[i], DialogFieldTextMost + 1);
        EndDialog(window, DialogAccepted);
    }
    return 0;
}

int ShowIPDialog(char texts[DialogFieldCount][DialogTextSize])
{
    Texts = texts;
    INT_PTR outcome = DialogBoxParamA(GetModuleHandleA(nullptr), "IPDialog", nullptr, IPDialogProc, 0);
    return outcome == DialogAccepted || outcome == DialogClosed ? (int)outcome : DialogNotShown;
}
