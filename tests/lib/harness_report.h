#pragma once
// What the harnesses that drive the real probers (tests/fault, tests/net, bench) print their
// figures with, one "key=value" line or field at a time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// Entries in a folder (/proc/self/fd, /proc/self/task); -1 where there is no such folder (a
// Windows build under Wine).
inline int CountEntries(const char* folder)
{
    std::error_code error;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error))
        n++;
    return error ? -1 : n;
}

// A figure of /proc/self/status in KiB (key with its colon: "VmRSS:"); -1 where there is none.
inline long StatusKib(const char* key)
{
    FILE* f = fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long kib = -1;
    size_t length = strlen(key);
    while (fgets(line, sizeof line, f) != nullptr)
        if (strncmp(line, key, length) == 0)
            kib = atol(line + length);
    fclose(f);
    return kib;
}

// label, then text on one line, its line breaks written as \n; the line is not ended.
inline void PrintEscaped(const char* label, const char* text)
{
    fputs(label, stdout);
    for (const char* c = text; *c; c++)
        if (*c == '\n')
            fputs("\\n", stdout);
        else
            putchar(*c);
}
