#include "platform/dialog.h"

#include <cstdlib>
#include <windows.h>

static const int FieldIds[DialogFieldCount] = {TargetFieldId, PeriodFieldId, ExtraSizeFieldId, ScalingFieldId};
static char (*Texts)[DialogTextSize]; // ShowIPDialog's

// Edit fields select a word on a double-click; a third click soon after it, near it, selects
// the whole field, as desktop text fields do.
static WNDPROC EditProc; // the edit fields' own window procedure
static HWND DoubleClickedField;
static LONG DoubleClickTime; // GetMessageTime
static POINT DoubleClickAt; // client coordinates

static LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam)
{
    POINT at = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    if (message == WM_LBUTTONDBLCLK) {
        DoubleClickedField = field;
        DoubleClickTime = GetMessageTime();
        DoubleClickAt = at;
    } else if (message == WM_LBUTTONDOWN && field == DoubleClickedField) {
        DoubleClickedField = nullptr;
        // The same test as Windows' for a double-click: within its time and its rectangle.
        bool third = (DWORD)(GetMessageTime() - DoubleClickTime) <= GetDoubleClickTime()
            && 2 * abs(at.x - DoubleClickAt.x) <= GetSystemMetrics(SM_CXDOUBLECLK)
            && 2 * abs(at.y - DoubleClickAt.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
        if (third) {
            SendMessageA(field, EM_SETSEL, 0, -1);
            return 0;
        }
    }
    return CallWindowProcA(EditProc, field, message, wParam, lParam);
}

static INT_PTR CALLBACK IPDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (message == WM_INITDIALOG) {
        DoubleClickedField = nullptr;
        for (int i = 0; i < DialogFieldCount; i++) {
            if (Texts[i][0] != 0)
                SetDlgItemTextA(window, FieldIds[i], Texts[i]);
            EditProc = (WNDPROC)SetWindowLongPtrA(GetDlgItem(window, FieldIds[i]), GWLP_WNDPROC, (LONG_PTR)FieldProc);
        }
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
