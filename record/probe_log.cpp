#include "record/probe_log.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/command_line.h"
#include "core/error_text.h"
#include "core/store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "record/probe_sweep.h"
#include "record/window_figures.h"

const char ProbeLogHeader[] = "time,target,probe,result,status,rtt_ms\n";

enum {
    QueueBytes = 1 << 20, // about 15000 lines: seconds of the fastest probing of many hosts
    LineBytes = 4096, // a target text is at most about 2000 bytes, doubled by quoting
    WriterPauseMs = 200, // the writer writes at least this often, so the file is flushed each second
    FinishWaitMs = 1000, // at exit, the longest wait for a writer stuck on a slow file
};

static const char* LogPath;
static double ClockOrigin; // s, NowSeconds at start
static int64_t WallOrigin; // us since 1970 at the same moment

// On the heap and never destroyed: exit may come while other threads use them.
static std::mutex* QueueLock = new std::mutex;
static std::condition_variable* QueueWake = new std::condition_variable;
static char* Queue; // QueueBytes, lines waiting for the writer; under QueueLock
static int QueueLength; // bytes; under QueueLock
static uint64_t DroppedLines; // since start; under QueueLock
static uint64_t QueueDropped; // of those, for a full queue; under QueueLock
static uint64_t DroppedNoted; // dropped lines already told in the file; under QueueLock
static int Finishing; // under QueueLock: write what is queued, then stop
static int WriterDone; // under QueueLock: all that was queued at the finish is written
static int WriterRunning; // under QueueLock: the thread has not returned
static FileHandle LogFile = FileInvalid; // opened once, by the first writer thread
static uint64_t DroppedShown; // sweep thread: dropped lines last told in the status text

// The status text, and standard error for a log that runs from a terminal.
// Returns 0 when the report was held back.
static int ReportLogProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));
static int ReportLogProblem(const char* format, ...)
{
    // At most one report a second from each of the two threads that report.
    static thread_local double lastReport;
    double now = NowSeconds();
    if (now - lastReport < 1.0)
        return 0;
    lastReport = now;
    char text[ErrorTextSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SetErrorText("%s", text);
    fputs(text, stderr);
    return 1;
}

int FormatIsoTime(int64_t wallMicroseconds, char* out, int size)
{
    int64_t seconds = wallMicroseconds / 1000000;
    int64_t micro = wallMicroseconds % 1000000;
    if (micro < 0) {
        micro += 1000000;
        seconds--;
    }
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        days--;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian), in 400-year eras.
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2);
    return snprintf(out, (size_t)size, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%06lldZ", (long long)year,
        (long long)month, (long long)day, (long long)(rest / 3600), (long long)(rest / 60 % 60),
        (long long)(rest % 60), (long long)micro);
}

// The target as one CSV field: quoted when it holds a comma, a quote or a line break.
static int FormatCsvField(const char* text, char* out, int size)
{
    if (strpbrk(text, ",\"\r\n") == nullptr)
        return snprintf(out, (size_t)size, "%s", text);
    int n = 0;
    if (n < size - 1)
        out[n++] = '"';
    for (const char* p = text; *p != 0 && n < size - 3; p++) {
        if (*p == '"')
            out[n++] = '"';
        out[n++] = *p;
    }
    out[n++] = '"';
    out[n] = 0;
    return n;
}

static const char* ResultText(int result)
{
    return result == ProbeOk ? "ok" : result == ProbeLost ? "lost" : "send-failed";
}

int FormatProbeLine(const char* target, int64_t wallMicroseconds, const SettledProbe* probe, int httpStatus,
    char* out, int size)
{
    int n = FormatIsoTime(wallMicroseconds, out, size);
    out[n++] = ',';
    n += FormatCsvField(target, out + n, size - n - 64);
    n += snprintf(out + n, (size_t)(size - n), ",%u,%s,", (unsigned)probe->number, ResultText(probe->result));
    if (httpStatus > 0)
        n += snprintf(out + n, (size_t)(size - n), "%d", httpStatus);
    if (probe->result == ProbeOk)
        n += snprintf(out + n, (size_t)(size - n), ",%.3f\n", probe->roundTrip * 1000);
    else
        n += snprintf(out + n, (size_t)(size - n), ",\n");
    return n;
}

static int64_t WallTimeOf(double clockSeconds)
{
    return WallOrigin + (int64_t)((clockSeconds - ClockOrigin) * 1e6);
}

// Tells in the file how many lines were dropped since it last told. Under QueueLock.
static void NoteDroppedLines()
{
    if (DroppedLines > DroppedNoted && QueueLength + 80 <= QueueBytes) {
        QueueLength += snprintf(Queue + QueueLength, 80, "# %llu lines dropped: the log did not keep up\n",
            (unsigned long long)(DroppedLines - DroppedNoted));
        DroppedNoted = DroppedLines;
    }
}

// Appends a whole line or drops it. Returns 0 when dropped.
static int Enqueue(const char* line, int length)
{
    std::lock_guard<std::mutex> guard(*QueueLock);
    if (Finishing && WriterDone)
        return 0;
    NoteDroppedLines();
    if (QueueLength + length > QueueBytes) {
        DroppedLines++;
        QueueDropped++;
        return 0;
    }
    memcpy(Queue + QueueLength, line, (size_t)length);
    QueueLength += length;
    return 1;
}

void LogSettledProbe(const SettledProbe* probe)
{
    static char line[LineBytes];
    int n = FormatProbeLine(HostTarget(probe->host), WallTimeOf(probe->sendTime), probe, probe->httpStatus, line,
        sizeof line);
    Enqueue(line, n);
}

void LogMissedProbe()
{
    std::lock_guard<std::mutex> guard(*QueueLock);
    DroppedLines++;
    QueueDropped++;
}

void LogSweepDone()
{
    uint64_t dropped;
    int length;
    {
        std::lock_guard<std::mutex> guard(*QueueLock);
        dropped = QueueDropped;
        length = QueueLength;
    }
    // The writer comes by itself every WriterPauseMs; it is woken early only for a filling queue.
    if (length >= QueueBytes / 4)
        QueueWake->notify_one();
    if (dropped != DroppedShown
        && ReportLogProblem("Log: %llu lines dropped, %s does not keep up\n", (unsigned long long)dropped, LogPath))
        DroppedShown = dropped;
}

static int CountLines(const char* text, int length)
{
    int n = 0;
    for (int i = 0; i < length; i++)
        n += text[i] == '\n';
    return n;
}

static FileHandle OpenLogFile()
{
    char error[FileErrorSize];
    static int opened;
    if (!opened) {
        opened = 1;
        LogFile = strcmp(LogPath, "-") == 0 ? FileStandardOutput() : FileOpenAppend(LogPath, error);
        if (LogFile == FileInvalid)
            ReportLogProblem("Log: cannot open %s: %s\n", LogPath, error);
    }
    return LogFile;
}

// Writes what is queued. *failing: the last write failed, so the next starts on a fresh line.
// Returns whether the finish was asked for before the queue was taken.
static int WriteQueued(int* failing)
{
    static char batch[QueueBytes];
    char error[FileErrorSize];
    int length;
    int last;
    {
        std::lock_guard<std::mutex> guard(*QueueLock);
        memcpy(batch, Queue, (size_t)QueueLength);
        length = QueueLength;
        QueueLength = 0;
        last = Finishing;
    }
    FileHandle file = LogFile;
    if (length == 0 || file == FileInvalid)
        return last;
    if (*failing)
        FileWrite(file, "\n", 1, error);
    int written = FileWrite(file, batch, length, error);
    if (written < length) {
        // Told in the file once it takes lines again.
        uint64_t lost = (uint64_t)CountLines(batch + written, length - written);
        uint64_t dropped;
        {
            std::lock_guard<std::mutex> guard(*QueueLock);
            DroppedLines += lost;
            dropped = DroppedLines;
        }
        ReportLogProblem("Log: cannot write %s: %s (%llu lines dropped)\n", LogPath, error, (unsigned long long)dropped);
    }
    *failing = written < length;
    return last;
}

static thread_local int OnWriterThread; // this thread is the writer
static int WriterFailing; // the writer's: its last write failed

static void WriterThread(void*)
{
    OnWriterThread = 1;
    OpenLogFile();
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(*QueueLock);
            QueueWake->wait_for(guard, std::chrono::milliseconds(WriterPauseMs));
        }
        if (WriteQueued(&WriterFailing)) {
            std::lock_guard<std::mutex> guard(*QueueLock);
            if (Finishing) { // not resumed meanwhile
                WriterDone = 1;
                WriterRunning = 0;
                QueueWake->notify_all();
                return;
            }
        }
    }
}

void StartProbeLog(const char* path)
{
    LogPath = path;
    Queue = new char[QueueBytes];
    ClockOrigin = NowSeconds();
    WallOrigin = WallClockMicroseconds();
    Enqueue(ProbeLogHeader, (int)strlen(ProbeLogHeader));
    WriterRunning = 1;
    if (StartThread(WriterThread, nullptr) != 0)
        FatalError(-1, "Error: cannot start the probe log's thread\n");
}

void ResumeProbeLog()
{
    std::lock_guard<std::mutex> guard(*QueueLock);
    Finishing = 0;
    WriterDone = 0;
    // Under the queue's lock, where a fatal end (which finishes the log) cannot be taken: the
    // monitor goes on and says the log stopped.
    if (!WriterRunning) {
        WriterRunning = StartThread(WriterThread, nullptr) == 0;
        if (!WriterRunning)
            SetErrorText("Log: cannot start its thread again; %s gets no more lines\n", LogPath);
    }
}

static void SummaryLine(int h)
{
    static char line[LineBytes];
    HostTally* t = &HostTallies[h];
    WindowFigures f;
    static double* scratch = new double[RingSize];
    ComputeWindowFigures(&HostStatsArray[h], WindowColumns(), scratch, &f);
    int n = snprintf(line, sizeof line, "# summary,");
    n += FormatCsvField(HostTarget(h), line + n, (int)sizeof line - n - 512);
    n += snprintf(line + n, sizeof line - (size_t)n,
        ",sent=%llu,ok=%llu,lost=%llu,send-failed=%llu,window_replies=%d,min_ms=%.3f,avg_ms=%.3f,max_ms=%.3f,"
        "p50_ms=%.3f,p95_ms=%.3f,p99_ms=%.3f,jitter_ms=%.3f\n",
        (unsigned long long)ProbesSent(h), (unsigned long long)t->replies.load(), (unsigned long long)t->lost.load(),
        (unsigned long long)t->sendFailed.load(), f.replies, f.min * 1000, f.avg * 1000, f.max * 1000,
        f.p50 * 1000, f.p95 * 1000, f.p99 * 1000, f.jitter * 1000);
    Enqueue(line, n);
}

void FinishProbeLog()
{
    for (int h = 0; h < HostCount; h++)
        SummaryLine(h);
    std::unique_lock<std::mutex> guard(*QueueLock);
    NoteDroppedLines();
    Finishing = 1;
    if (OnWriterThread) {
        // The end came from the writer itself (a fatal error on its way): nobody else writes.
        guard.unlock();
        WriteQueued(&WriterFailing);
        guard.lock();
        WriterDone = 1;
        return;
    }
    QueueWake->notify_all();
    QueueWake->wait_for(guard, std::chrono::milliseconds(FinishWaitMs), [] { return WriterDone != 0; });
}
