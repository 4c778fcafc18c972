// Draws one text as the graph panel draws its statistics (white, outlined, scale 2, at (10, 10))
// on the monitor's background and writes the picture as a binary PPM (rows top-down): the
// reference the screen tests compare the real program's window with.
// Usage: text_picture WIDTH HEIGHT OUT.ppm TEXT
#include <cstdio>
#include <cstdlib>

#include "gfx/gfx.h"
#include "platform/gl.h"
#include "views/graph_panel.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: text_picture WIDTH HEIGHT OUT.ppm TEXT\n");
        return 2;
    }
    int w = atoi(argv[1]), h = atoi(argv[2]);
    GfxBackColor = 0x000080FF;
    GfxSetup("trovik text picture", w, h);
    for (int frame = 0; frame < 2; frame++) { // the first may run behind the window's mapping
        GfxClearFrame();
        DrawOutlinedText(argv[4], 0);
        GfxFlush();
        if (frame == 0)
            GfxSwapBuffers();
    }
    glFinish();
    unsigned char* rows = (unsigned char*)malloc((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    FILE* out = fopen(argv[3], "wb");
    if (out == nullptr) {
        free(rows);
        return 2;
    }
    fprintf(out, "P6\n%d %d\n255\n", w, h);
    for (int y = h - 1; y >= 0; y--) // GL's rows come bottom-up
        for (int x = 0; x < w; x++)
            fwrite(rows + ((size_t)y * w + x) * 4, 1, 3, out);
    fclose(out);
    free(rows);
    return 0;
}
