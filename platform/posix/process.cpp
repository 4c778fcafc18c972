#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/threads.h"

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
        // The new program starts with no signal blocked, whatever this one blocks.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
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

static void (*FinishBeforeEnd)(); // WhenAskedToEnd's
static sem_t EndAsked; // posted by the handler
static std::atomic<int> EndSignal; // the first request's signal; 0 = none yet

static void EndSignals(sigset_t* set)
{
    sigemptyset(set);
    sigaddset(set, SIGINT);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGHUP);
}

static void DefaultAction(int signal)
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Only async-signal-safe calls here.
static void OnEndSignal(int signal)
{
    int none = 0;
    if (!EndSignal.compare_exchange_strong(none, signal)) {
        DefaultAction(signal);
        raise(signal);
        return;
    }
    sem_post(&EndAsked);
}

static void EndRequestThread(void*)
{
    // The one thread of ours the signals may interrupt; threads started before (a GL driver's)
    // only run the handler.
    sigset_t set;
    EndSignals(&set);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    while (sem_wait(&EndAsked) != 0) {
    }
    FinishBeforeEnd();
    int signal = EndSignal.load();
    fflush(nullptr);
    DefaultAction(signal);
    raise(signal); // ends as the signal would have
    _exit(128 + signal);
}

void WhenAskedToEnd(void (*finish)())
{
    FinishBeforeEnd = finish;
    sem_init(&EndAsked, 0, 0);
    sigset_t set;
    EndSignals(&set);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (StartThread(EndRequestThread, nullptr) != 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return; // the signals keep their default actions
    }
    struct sigaction action{};
    action.sa_handler = OnEndSignal;
    action.sa_flags = SA_RESTART;
    action.sa_mask = set;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // One ignored from the start (nohup, a shell's background job) stays ignored.
        struct sigaction before;
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}
