#pragma once
// The frame drawn so far, read back as the s key's pictures read it and written as a binary
// PPM (rows top-down), for the harnesses whose pictures the tests compare. False when the file
// cannot be written.
#include <cstdio>
#include <cstdlib>

#include "gfx/gfx.h"

inline bool WriteFramePpm(const char* path, int width, int height)
{
    unsigned char* rows = (unsigned char*)malloc((size_t)width * height * 4);
    if (rows == nullptr)
        return false;
    GfxReadFrame((int16_t)width, (int16_t)height, rows);
    FILE* out = fopen(path, "wb");
    bool written = out != nullptr;
    if (written) {
        fprintf(out, "P6\n%d %d\n255\n", width, height);
        for (int y = height - 1; y >= 0; y--) // GL's rows come bottom-up
            for (int x = 0; x < width; x++)
                fwrite(rows + ((size_t)y * width + x) * 4, 1, 3, out);
        written = fclose(out) == 0;
    }
    free(rows);
    return written;
}
