#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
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

static int RestartFailed(int error, char* reason, int reasonSize)
{
    snprintf(reason, (size_t)reasonSize, "%s", strerror(error));
    return error;
}

// The child reports a failed execv through a close-on-exec pipe: end of file means the new
// program runs.
int RestartProcess(char* reason, int reasonSize)
{
    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return RestartFailed(errno, reason, reasonSize);
    if (SavedArgv == nullptr)
        return RestartFailed(EINVAL, reason, reasonSize);
    exe[n] = 0;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return RestartFailed(errno, reason, reasonSize);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        if (SavedDirectory[0] != 0 && chdir(SavedDirectory) != 0) {
        }
        execv(exe, SavedArgv);
        int error = errno;
        ssize_t written = write(report[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }
    int forkError = errno;
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return RestartFailed(forkError, reason, reasonSize);
    }
    int childError = 0;
    ssize_t got;
    while ((got = read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == (ssize_t)sizeof childError) {
        waitpid(pid, nullptr, 0);
        return RestartFailed(childError, reason, reasonSize);
    }
    return 0;
}

void EndProcess(int status)
{
    // _exit, not exit: other threads may still be drawing or probing, and nothing global is
    // torn down under them. Only the stdio buffers need writing out.
    fflush(nullptr);
    _exit(status);
}
