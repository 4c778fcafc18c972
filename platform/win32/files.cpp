/*
 * Wraps Win32 file calls so that failures come back as a result plus text in the caller's error
 * buffer. The open functions go through OpenWith, and ReasonFor words the errors, so error must
 * have room for FileErrorSize bytes.
 */
#include "platform/files.h"

#include <cstdio>
#include <windows.h>

#include "platform/win32/system_text.h"

static void ReasonFor(DWORD error, char* out)
{
    if (!SystemErrorText(error, out, FileErrorSize))
        snprintf(out, FileErrorSize, "system error %lu", (unsigned long)error);
}

static FileHandle OpenWith(const char* path, DWORD access, DWORD disposition, char* error, DWORD* why)
{
    // Others may read and write the file while it is open, but not delete or rename it, as
    // FILE_SHARE_DELETE is not given.
    HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    *why = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h == INVALID_HANDLE_VALUE) {
        ReasonFor(*why, error);
        return FileInvalid;
    }
    return (FileHandle)h;
}

FileHandle FileOpenAppend(const char* path, char* error)
{
    DWORD why;
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system put each write at the file's
    // current end.
    return OpenWith(path, FILE_APPEND_DATA, OPEN_ALWAYS, error, &why);
}

FileHandle FileCreateNew(const char* path, char* error, int* exists)
{
    DWORD why;
    // CREATE_NEW tests and creates in one step, so two racing callers cannot both succeed.
    FileHandle file = OpenWith(path, GENERIC_WRITE, CREATE_NEW, error, &why);
    *exists = why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS;
    return file;
}

FileHandle FileStandardOutput()
{
    return (FileHandle)GetStdHandle(STD_OUTPUT_HANDLE);
}

int FileWrite(FileHandle file, const void* data, int length, char* error)
{
    const char* p = (const char*)data;
    int done = 0;
    // A count below length means failure, with the reason in error.
    while (done < length) {
        DWORD n = 0;
        if (!WriteFile((HANDLE)file, p + done, (DWORD)(length - done), &n, nullptr) || n == 0) {
            ReasonFor(GetLastError(), error);
            break;
        }
        done += (int)n;
    }
    return done;
}

int FileClose(FileHandle file, char* error)
{
    if ((HANDLE)file == GetStdHandle(STD_OUTPUT_HANDLE))
        return 0;
    if (CloseHandle((HANDLE)file))
        return 0;
    ReasonFor(GetLastError(), error);
    return -1;
}

int FileIsDirectory(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory test alone would accept a missing
    // path.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
