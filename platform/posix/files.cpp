/*
 * Opens, writes and closes files through raw descriptors; a failed open, write or close leaves the
 * system's reason as text in the caller's error buffer.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static void ReasonFor(int error, char* out)
{
    snprintf(out, FileErrorSize, "%s", strerror(error));
}

static FileHandle OpenWith(const char* path, int flags, char* error, int* why)
{
    int fd = open(path, flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    *why = fd < 0 ? errno : 0;
    if (fd < 0) {
        ReasonFor(*why, error);
        return FileInvalid;
    }
    return fd;
}

FileHandle FileOpenAppend(const char* path, char* error)
{
    int why;
    return OpenWith(path, O_APPEND, error, &why);
}

FileHandle FileCreateNew(const char* path, char* error, int* exists)
{
    int why;
    // O_EXCL joined with OpenWith's O_CREAT makes open fail with EEXIST when the name is taken, so
    // an existing file is never truncated or reused.
    FileHandle file = OpenWith(path, O_EXCL, error, &why);
    *exists = why == EEXIST;
    return file;
}

FileHandle FileStandardOutput()
{
    return STDOUT_FILENO;
}

int FileWrite(FileHandle file, const void* data, int length, char* error)
{
    const char* p = (const char*)data;
    int done = 0;
    // One write may take only part: of 10 bytes, 6 may go first, then 4 from p + 6. A result below
    // length means failure.
    while (done < length) {
        ssize_t n = write((int)file, p + done, (size_t)(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so ENOSPC stands in.
            ReasonFor(n < 0 ? errno : ENOSPC, error);
            break;
        }
        done += (int)n;
    }
    return done;
}

int FileClose(FileHandle file, char* error)
{
    // Standard output belongs to the whole process and stays open.
    if (file == STDOUT_FILENO)
        return 0;
    if (close((int)file) == 0)
        return 0;
    ReasonFor(errno, error);
    return -1;
}

int FileIsDirectory(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
