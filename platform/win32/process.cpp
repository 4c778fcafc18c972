#include "platform/process.h"

#include <cstdio>
#include <cstring>
#include <windows.h>

#include "platform/win32/system_text.h"

void HideConsoleWindow()
{
    HWND console = GetConsoleWindow();
    if (console != nullptr)
        ShowWindow(console, SW_HIDE);
}

void RememberCommandLine(int argc, char** argv)
{
    // Windows keeps the command line itself (GetCommandLineA).
    (void)argc;
    (void)argv;
}

int RestartProcess(char* reason, int reasonSize)
{
    char directory[1024];
    char path[1024];
    GetCurrentDirectoryA(sizeof directory, directory);
    GetModuleFileNameA(nullptr, path, sizeof path);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(path, GetCommandLineA(), nullptr, nullptr, TRUE, 0, nullptr, directory, &si, &pi)) {
        DWORD error = GetLastError();
        if (SystemErrorText(error, reason, reasonSize)) {
            size_t n = strlen(reason);
            if (reason[n - 1] == '.')
                reason[n - 1] = 0;
        } else {
            snprintf(reason, (size_t)reasonSize, "error %lu", (unsigned long)error);
        }
        return (int)error;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

void EndProcess(int status)
{
    // TerminateProcess, not ExitProcess: other threads may still be drawing or probing, and no
    // DLL (the GL driver's above all) is detached under them. Only the stdio buffers need
    // writing out.
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), (UINT)status);
    ExitProcess((UINT)status); // not reached
}

static void (*FinishBeforeEnd)(); // WhenAskedToEnd's
static LONG EndAsked; // 1 once the first request came

// The system runs this on a thread of its own.
static BOOL WINAPI OnConsoleEnd(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT)
        return FALSE;
    if (InterlockedExchange(&EndAsked, 1) != 0)
        return FALSE; // a second request: the system's own end, at once
    FinishBeforeEnd();
    EndProcess((int)STATUS_CONTROL_C_EXIT); // the status the system's own end gives
}

void WhenAskedToEnd(void (*finish)())
{
    FinishBeforeEnd = finish;
    SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
}
