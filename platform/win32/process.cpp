#include "platform/process.h"

#include <cstdio>
#include <windows.h>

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
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                 reason, (DWORD)reasonSize, nullptr);
        while (n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r' || reason[n - 1] == '.'))
            reason[--n] = 0;
        if (n == 0)
            snprintf(reason, (size_t)reasonSize, "error %lu", (unsigned long)error);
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
