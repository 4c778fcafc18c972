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
    // TerminateProcess, not ExitProcess: other threads may still be drawing or probing, and no
    // DLL (the GL driver's above all) is detached under them. Only the stdio buffers need
    // writing out.
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), (UINT)status);
    ExitProcess((UINT)status); // not reached
}
