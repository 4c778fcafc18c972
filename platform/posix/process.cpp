#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

static char** SavedArgv; // the argument vector as main received it
static char SavedDirectory[1024]; // working directory at start

void HideConsoleWindow()
{
    // A terminal is not ours to hide.
}

void RememberCommandLine(int argc, char** argv)
{
    (void)argc;
    SavedArgv = argv;
    if (getcwd(SavedDirectory, sizeof SavedDirectory) == nullptr)
        SavedDirectory[0] = 0;
}

void RestartProcess()
{
    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0 || SavedArgv == nullptr)
        return;
    exe[n] = 0;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (SavedDirectory[0] != 0 && chdir(SavedDirectory) != 0) {
        }
        execv(exe, SavedArgv);
        _exit(127);
    }
}

void EndProcess(int status)
{
    // _exit, not exit: other threads may still be drawing or probing, and nothing global is
    // torn down under them. Only the stdio buffers need writing out.
    fflush(nullptr);
    _exit(status);
}
