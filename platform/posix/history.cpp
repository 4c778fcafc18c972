#include "platform/history.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

enum { PathSize = 4096 };

// Creates one directory unless it is already there.
static bool MakeDirectory(const char* path)
{
    if (mkdir(path, 0700) == 0 || errno == EEXIST) {
        struct stat info;
        return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

// Creates every missing directory on the way to path.
static bool MakeDirectories(char* path)
{
    for (char* p = path + 1; *p != 0; p++) {
        if (*p != '/')
            continue;
        *p = 0;
        bool made = MakeDirectory(path);
        *p = '/';
        if (!made)
            return false;
    }
    return MakeDirectory(path);
}

// The file's directory, created when missing, into directory; the file's path into file.
static bool OpenHistoryDirectory(char directory[PathSize], char file[PathSize])
{
    // A relative XDG_CONFIG_HOME is invalid and is ignored, as for any XDG variable.
    const char* base = getenv("XDG_CONFIG_HOME");
    int n;
    if (base != nullptr && base[0] == '/') {
        n = snprintf(directory, PathSize, "%s/trovik", base);
    } else {
        const char* home = getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return false;
        n = snprintf(directory, PathSize, "%s/.config/trovik", home);
    }
    if (n < 0 || n >= PathSize - 16)
        return false;
    memcpy(file, directory, (size_t)n);
    memcpy(file + n, "/history", 9);
    return MakeDirectories(directory);
}

static bool WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text += written;
        length -= (size_t)written;
    }
    return true;
}

// A new file beside the old one, renamed over it: the old text stays whole until the new one
// is complete, a link in its place is replaced, never followed, and nothing here can block.
// Anything in the file's place but a regular file or a link (a fifo, a directory) is the
// user's, and is left alone.
static void WriteHistory(const char* directory, const char* buffer, uint32_t size)
{
    int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    struct stat info;
    if (fstatat(dir, "history", &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        close(dir);
        return;
    }
    char name[64];
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; attempt++) {
        snprintf(name, sizeof name, ".history-%ld-%d", (long)getpid(), attempt);
        fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        close(dir);
        return;
    }
    // The file holds the text alone, without the terminating zero.
    bool written = WriteAll(fd, buffer, strnlen(buffer, size)) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || renameat(dir, name, dir, "history") != 0)
        unlinkat(dir, name, 0);
    close(dir);
}

static int ReadHistory(const char* file, char* buffer, uint32_t size)
{
    if (size == 0)
        return HistoryReadFailed;
    // Non-blocking open: a fifo in the file's place must not hang the dialog.
    int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return HistoryReadFailed;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return HistoryReadFailed;
    }
    // The text and its terminating zero must fit the buffer, as with the registry value.
    uint32_t total = 0;
    for (;;) {
        ssize_t got = read(fd, buffer + total, size - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return HistoryReadFailed;
        }
        if (got == 0)
            break;
        total += (uint32_t)got;
        if (total == size) {
            close(fd);
            return HistoryReadFailed;
        }
    }
    close(fd);
    buffer[total] = 0;
    return 0;
}

int AccessHistory(int write, char* buffer, uint32_t size)
{
    char directory[PathSize];
    char file[PathSize];
    if (!OpenHistoryDirectory(directory, file))
        return HistoryOpenFailed;
    if (write) {
        WriteHistory(directory, buffer, size);
        return 0;
    }
    return ReadHistory(file, buffer, size);
}
