// Opens the kit's window and reports on standard output what reaches the program, one line
// each, for the window tests (Linux and Wine):
//   ready W H        set-up done; GfxGetSize's answer
//   size W H VW VH   GfxGetSize answered a size other than the call before; VW VH is the GL
//                    viewport after the call
//   key K D          HandleKey(K, D)
// Usage: window_probe TITLE WIDTH HEIGHT. Draws a frame every 20 ms until the window closes
// (the kit then ends the process) or 120 s pass (status 3).
#include <cstdio>
#include <cstdlib>

#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/gl.h"
#include "platform/process.h"

void HandleKey(int key, int isDown)
{
    printf("key %d %d\n", key, isDown);
    fflush(stdout);
}

// The window's close ends the program through this, as in the monitor.
[[noreturn]] void EndProgram()
{
    EndProcess(0);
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
        GfxPumpEvents();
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
