// The kit's window on the platform's: the GL set-up once it is open, and the viewport that
// follows its client size.
#include "gfx/gfx.h"
#include "gfx/gl_program.h"
#include "platform/window.h"

static int16_t LastWidth, LastHeight; // pixels, the size last handed to GfxUpdateViewport

int GfxSetup(const char* title, int width, int height)
{
    WindowOpen(title, width, height);
    GfxSetupGL();
    return 0;
}

void GfxGetSize(int16_t* width, int16_t* height)
{
    WindowClientSize(width, height);
    if (*width != LastWidth || *height != LastHeight) {
        LastWidth = *width;
        LastHeight = *height;
        GfxUpdateViewport(*width, *height);
    }
}
