/* Test helper, run under Wine beside the program: waits for a visible top-level window with the
 * given caption and prints what a user would read in it.
 *   wintext.exe CAPTION [SECONDS [ID TEXT]]
 *   wintext.exe CAPTION SECONDS layout
 * With ID and TEXT it first sets that control's text (WM_SETTEXT), as an automation tool would.
 * With layout it prints, after the first line, "client<TAB>x<TAB>y<TAB>width<TAB>height" (the
 * client area on the screen) and for each static text control
 * "label<TAB>id<TAB>left<TAB>top<TAB>width<TAB>height<TAB>text width<TAB>text height": its
 * rectangle in client coordinates and the space its text takes when drawn as the control draws
 * it (its own font, word breaks at its width); for each edit field
 * "field<TAB>id<TAB>left<TAB>top<TAB>width<TAB>height", its rectangle in client coordinates.
 * First line: "window<TAB>class<TAB>caption"; then one line per child control:
 * "id<TAB>class<TAB>visible(0|1)<TAB>icon(0|1)<TAB>text", with line breaks in texts written as
 * \n and \r; icon is 1 for a static control that holds an icon.
 * The text is fetched with WM_GETTEXT, so edit fields show what is typed in them now.
 * Status 1 when no such window appears in time (default 20 s). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static const char* wanted;
static HWND found;

static void PrintEscaped(const char* text)
{
    for (; *text; text++) {
        if (*text == '\n')
            fputs("\\n", stdout);
        else if (*text == '\r')
            fputs("\\r", stdout);
        else if (*text == '\t')
            fputs("\\t", stdout);
        else
            putchar(*text);
    }
}

static void GetText(HWND w, char* text, int size)
{
    DWORD_PTR got = 0;
    text[0] = 0;
    if (!SendMessageTimeoutA(w, WM_GETTEXT, (WPARAM)size, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, &got))
        GetWindowTextA(w, text, size);
    text[size - 1] = 0;
}

static BOOL CALLBACK FindTop(HWND w, LPARAM unused)
{
    char caption[1024];
    (void)unused;
    if (!IsWindowVisible(w))
        return TRUE;
    GetWindowTextA(w, caption, sizeof caption);
    if (strcmp(caption, wanted) == 0) {
        found = w;
        return FALSE;
    }
    return TRUE;
}

static BOOL CALLBACK PrintChild(HWND w, LPARAM unused)
{
    char cls[256], text[4096];
    (void)unused;
    GetClassNameA(w, cls, sizeof cls);
    GetText(w, text, sizeof text);
    int icon = strcmp(cls, "Static") == 0 && SendMessageA(w, STM_GETICON, 0, 0) != 0;
    printf("%d\t%s\t%d\t%d\t", GetDlgCtrlID(w), cls, IsWindowVisible(w) ? 1 : 0, icon);
    PrintEscaped(text);
    putchar('\n');
    return TRUE;
}

static BOOL CALLBACK PrintControlLayout(HWND w, LPARAM unused)
{
    char cls[256], text[4096];
    (void)unused;
    GetClassNameA(w, cls, sizeof cls);
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(NULL, found, (POINT*)&r, 2);
    if (strcmp(cls, "Edit") == 0)
        printf("field\t%d\t%ld\t%ld\t%ld\t%ld\n", GetDlgCtrlID(w), r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (strcmp(cls, "Static") != 0)
        return TRUE;
    GetText(w, text, sizeof text);
    HDC dc = GetDC(w);
    HFONT font = (HFONT)SendMessageA(w, WM_GETFONT, 0, 0);
    HGDIOBJ old = font != NULL ? SelectObject(dc, font) : NULL;
    RECT need = {0, 0, r.right - r.left, 0};
    DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    if (old != NULL)
        SelectObject(dc, old);
    ReleaseDC(w, dc);
    printf("label\t%d\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\n", GetDlgCtrlID(w), r.left, r.top, r.right - r.left,
        r.bottom - r.top, need.right - need.left, need.bottom - need.top);
    return TRUE;
}

static void PrintLayout(void)
{
    RECT client;
    GetClientRect(found, &client);
    POINT origin = {0, 0};
    ClientToScreen(found, &origin);
    printf("client\t%ld\t%ld\t%ld\t%ld\n", origin.x, origin.y, client.right, client.bottom);
    EnumChildWindows(found, PrintControlLayout, 0);
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fputs("usage: wintext.exe CAPTION [SECONDS [ID TEXT]]\n", stderr);
        return 2;
    }
    wanted = argv[1];
    int tenths = (argc > 2 ? atoi(argv[2]) : 20) * 10;
    for (int i = 0; i <= tenths && found == NULL; i++) {
        EnumWindows(FindTop, 0);
        if (found == NULL)
            Sleep(100);
    }
    if (found == NULL)
        return 1;
    int layout = argc == 4 && strcmp(argv[3], "layout") == 0;
    if (argc > 4)
        SendMessageA(GetDlgItem(found, atoi(argv[3])), WM_SETTEXT, 0, (LPARAM)argv[4]);
    char cls[256], caption[1024];
    GetClassNameA(found, cls, sizeof cls);
    GetWindowTextA(found, caption, sizeof caption);
    printf("window\t%s\t", cls);
    PrintEscaped(caption);
    putchar('\n');
    if (layout)
        PrintLayout();
    else
        EnumChildWindows(found, PrintChild, 0);
    fflush(stdout);
    return 0;
}
