// Draws one text as the graph panel draws its statistics (white, outlined, scale 2, at (10, 10))
// on the monitor's background and writes the picture as a binary PPM (rows top-down): the
// reference the screen tests compare the real program's window with.
// Usage: text_picture WIDTH HEIGHT OUT.ppm TEXT
#include <cstdio>
#include <cstdlib>

#include "gfx/gfx.h"
#include "tests/lib/frame_ppm.h"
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
    return WriteFramePpm(argv[3], w, h) ? 0 : 2;
}
