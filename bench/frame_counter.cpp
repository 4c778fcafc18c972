// Preloaded into the real program by frame_cost.sh: counts presented frames (glXSwapBuffers),
// draw calls and vertices (glDrawArrays), and writes the three counts to the file named by
// FRAME_COUNTER_FILE after every frame, for the script to read at the start and the end of its
// window. Passes every call on to the GL.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

static long Frames, Draws, Vertices;
static int Out = -2; // -2: not opened yet, -1: no file

extern "C" void glDrawArrays(unsigned mode, int first, int count)
{
    static void (*real)(unsigned, int, int) = (void (*)(unsigned, int, int))dlsym(RTLD_NEXT, "glDrawArrays");
    Draws++;
    Vertices += count;
    real(mode, first, count);
}

extern "C" void glXSwapBuffers(void* display, unsigned long drawable)
{
    static void (*real)(void*, unsigned long) = (void (*)(void*, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
    real(display, drawable);
    Frames++;
    if (Out == -2) {
        const char* path = getenv("FRAME_COUNTER_FILE");
        Out = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    }
    if (Out < 0)
        return;
    char line[80];
    int n = snprintf(line, sizeof line, "%ld %ld %ld\n", Frames, Draws, Vertices);
    if (pwrite(Out, line, (size_t)n, 0) < 0)
        Out = -1;
}
