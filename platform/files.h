#pragma once
// Files written by the recorders: the probe log and the pictures. Every call returns at once
// with an error text rather than raising anything; a write blocks only its caller.
#include <cstdint>

typedef intptr_t FileHandle;
const FileHandle FileInvalid = -1;

enum { FileErrorSize = 256 };

// Opens path for appending, creating it when missing. FileInvalid on failure, with the
// system's reason in error (FileErrorSize bytes).
FileHandle FileOpenAppend(const char* path, char* error);
// Creates path, which must not exist yet: an existing file is never touched. FileInvalid on
// failure, with *exists 1 when something is already there.
FileHandle FileCreateNew(const char* path, char* error, int* exists);
// The process's standard output, as a file to write.
FileHandle FileStandardOutput();
// Writes all length bytes. Returns the bytes written; fewer means failure, reason in error.
int FileWrite(FileHandle file, const void* data, int length, char* error);
// Closes the file (never the standard output); nonzero on failure, with the reason.
int FileClose(FileHandle file, char* error);
// 1 when path names a directory.
int FileIsDirectory(const char* path);
