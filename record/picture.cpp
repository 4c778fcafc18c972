#include "record/picture.h"

#include <cstdio>
#include <cstring>

#include "core/error_text.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/files.h"

// stb's PNG writer, without its stdio variants: the bytes go through the platform's files.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

enum { PathSize = 1024 };

static const char* PictureDirectory; // nullptr = current directory
// Main thread: presses of s not yet saved. One picture a frame, so that a burst of presses
// costs no frame more than one picture's time; a key held down adds at most this many.
static int PicturesRequested;
enum { MostPicturesWaiting = 8 };

struct PngOutput {
    FileHandle file;
    int failed; // a write fell short
    char error[FileErrorSize];
};

void SetPictureDirectory(const char* directory)
{
    PictureDirectory = directory;
}

void RequestPicture()
{
    if (PicturesRequested < MostPicturesWaiting)
        PicturesRequested++;
}

int FormatPictureName(const int f[6], int number, char* out, int size)
{
    if (number <= 1)
        return snprintf(out, (size_t)size, "trovik-%04d%02d%02d-%02d%02d%02d.png", f[0], f[1], f[2], f[3], f[4], f[5]);
    return snprintf(out, (size_t)size, "trovik-%04d%02d%02d-%02d%02d%02d-%d.png", f[0], f[1], f[2], f[3], f[4], f[5],
        number);
}

static void WritePngBytes(void* context, void* data, int size)
{
    PngOutput* out = (PngOutput*)context;
    if (!out->failed && FileWrite(out->file, data, size, out->error) < size)
        out->failed = 1;
}

// Creates the picture's file under the first name of this second that is free: names already
// there, another program's too, are never overwritten. Returns 0 with the status text set when
// no file could be made.
static int CreatePictureFile(PngOutput* out, char* path)
{
    int fields[6];
    LocalDateTimeNow(fields);
    const char* dir = PictureDirectory != nullptr ? PictureDirectory : "";
    size_t d = strlen(dir);
    const char* joint = d == 0 || dir[d - 1] == '/' || dir[d - 1] == '\\' ? "" : "/";
    for (int number = 1; number < 100; number++) {
        char name[64];
        FormatPictureName(fields, number, name, sizeof name);
        if (snprintf(path, PathSize, "%s%s%s", dir, joint, name) >= PathSize)
            break;
        int exists;
        out->file = FileCreateNew(path, out->error, &exists);
        if (out->file != FileInvalid)
            return 1;
        if (!exists) {
            SetErrorText("Picture: cannot write %s: %s\n", path, out->error);
            return 0;
        }
    }
    SetErrorText("Picture: no free file name in %s\n", PictureDirectory != nullptr ? PictureDirectory : ".");
    return 0;
}

static void SavePicture(int width, int height)
{
    char path[PathSize];
    PngOutput out{};
    if (!CreatePictureFile(&out, path))
        return;
    unsigned char* rgba = new unsigned char[(size_t)width * height * 4];
    GfxReadFrame((int16_t)width, (int16_t)height, rgba);
    // GL rows come bottom-up; a PNG's run top-down. The alpha channel is always opaque.
    unsigned char* rgb = new unsigned char[(size_t)width * height * 3];
    for (int y = 0; y < height; y++) {
        const unsigned char* from = rgba + (size_t)(height - 1 - y) * width * 4;
        unsigned char* to = rgb + (size_t)y * width * 3;
        for (int x = 0; x < width; x++)
            memcpy(to + x * 3, from + x * 4, 3);
    }
    delete[] rgba;
    int ok = stbi_write_png_to_func(WritePngBytes, &out, width, height, 3, rgb, width * 3);
    char closeError[FileErrorSize];
    if (FileClose(out.file, closeError) != 0 && !out.failed) {
        out.failed = 1;
        snprintf(out.error, sizeof out.error, "%s", closeError);
    }
    if (!ok)
        SetErrorText("Picture: cannot encode %s\n", path);
    else if (out.failed)
        SetErrorText("Picture: cannot write %s: %s\n", path, out.error);
    else
        SetErrorText("Picture saved to %s\n", path);
    delete[] rgb;
}

void SaveRequestedPicture(int width, int height)
{
    if (PicturesRequested == 0)
        return;
    PicturesRequested--;
    if (width <= 0 || height <= 0) {
        SetErrorText("Picture: the window has no area\n");
        return;
    }
    SavePicture(width, height);
}
