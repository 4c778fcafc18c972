#include "core/error_text.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/message_box.h"
#include "platform/process.h"

static char ErrorText[ErrorTextSize]; // last byte always 0
// On the heap and never destroyed: exit from one thread must not tear it down under another.
static std::mutex* ErrorTextLock = new std::mutex;
// Taken by the first fatal path and never given back: one box per process, and a second
// thread that fails meanwhile waits here for the end instead of opening a box of its own.
static std::mutex* FatalLock = new std::mutex;
static std::atomic<void (*)()> FinishBeforeEnd; // WhenFatal's

static void FormatErrorText(const char* format, va_list args)
{
    std::lock_guard<std::mutex> guard(*ErrorTextLock);
    vsnprintf(ErrorText, sizeof ErrorText, format, args);
}

void SetErrorText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatErrorText(format, args);
    va_end(args);
}

void ClearErrorText()
{
    std::lock_guard<std::mutex> guard(*ErrorTextLock);
    ErrorText[0] = 0;
}

void CopyErrorText(char* out)
{
    std::lock_guard<std::mutex> guard(*ErrorTextLock);
    for (int i = 0; i < ErrorTextSize; i++)
        out[i] = ErrorText[i];
}

void ShowErrorTextBox()
{
    char text[ErrorTextSize];
    CopyErrorText(text);
    ShowMessageBox(text, "trovik");
}

[[noreturn]] static void ShowBoxAndEnd(int status)
{
    ShowErrorTextBox();
    if (void (*finish)() = FinishBeforeEnd.load())
        finish();
    EndProcess(status);
}

void WhenFatal(void (*finish)())
{
    FinishBeforeEnd = finish;
}

void ShowFatalAndExit(int status)
{
    FatalLock->lock();
    ShowBoxAndEnd(status);
}

void FatalError(int status, const char* format, ...)
{
    FatalLock->lock();
    va_list args;
    va_start(args, format);
    FormatErrorText(format, args);
    va_end(args);
    ShowBoxAndEnd(status);
}
