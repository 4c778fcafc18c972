// Reading the drawn frame back, for the pictures the s key saves.
#include "gfx/gfx.h"
#include "gfx/gl_program.h"
#include "platform/gl.h"

void GfxReadFrame(int16_t width, int16_t height, unsigned char* rgba)
{
    GfxFlush();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
