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

void RestartProcess()
{
    char directory[1024];
    char path[1024];
    GetCurrentDirectoryA(sizeof directory, directory);
    GetModuleFileNameA(nullptr, path, sizeof path);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    CreateProcessA(path, GetCommandLineA(), nullptr, nullptr, TRUE, 0, nullptr, directory, &si, &pi);
}

void EndProcess(int status)
{
    fflush(nullptr);
    // ExitProcess ends the other threads before the runtime is torn down.
    ExitProcess((UINT)status);
}
