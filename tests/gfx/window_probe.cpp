// Opens the kit's window and reports on standard output what reaches the program, one line
// each, for the window tests (Linux and Wine):
//   ready W H        set-up done; GfxGetSize's answer
//   size W H VW VH   GfxGetSize answered a size other than the call before; VW VH is the GL
//                    viewport after the call
//   key K D          a key event: K its code, D 1 for down and 0 for up
// Usage: window_probe TITLE WIDTH HEIGHT. Draws a frame every 20 ms until the window closes
// (status 0, as the monitor's) or 120 s pass (status 3).
#include <cstdio>
#include <cstdlib>

#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/gl.h"
#include "platform/process.h"
#include "platform/window.h"

static void HandleEvents()
{
    int key = 0, kind;
    while ((kind = WindowNextEvent(&key)) != WindowNoEvent) {
        if (kind == WindowClosed)
            EndProcess(0);
        printf("key %d %d\n", key, kind == WindowKeyDown ? 1 : 0);
        fflush(stdout);
    }
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: window_probe TITLE WIDTH HEIGHT\n");
        return 2;
    }
    GfxBackColor = 0x000080FF;
    GfxSetup(argv[1], atoi(argv[2]), atoi(argv[3]));
    int16_t width, height;
    GfxGetSize(&width, &height);
    printf("ready %d %d\n", width, height);
    fflush(stdout);
    double end = NowSeconds() + 120;
    while (NowSeconds() < end) {
        HandleEvents();
        GfxClearFrame();
        int16_t w, h;
        GfxGetSize(&w, &h);
        if (w != width || h != height) {
            GLint viewport[4] = {};
            glGetIntegerv(GL_VIEWPORT, viewport);
            printf("size %d %d %d %d\n", w, h, viewport[2], viewport[3]);
            fflush(stdout);
            width = w, height = h;
        }
        GfxColor = 0xFFFFFFFF;
        GfxRect(10, 10, 20, 20);
        GfxPenX = 30, GfxPenY = 10;
        GfxText("window", 2);
        GfxSwapBuffers();
        SleepMilliseconds(20);
    }
    return 3;
}
