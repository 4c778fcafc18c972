// The vertex batch and the primitives: every primitive is one quad (two triangles) in pixel
// coordinates, drawn in one call per full batch and at the end of the frame.
#include <cmath>

#include "gfx/gfx.h"
#include "gfx/gl_program.h"
#include "platform/window.h"

float GfxBatchPositions[GfxBatchCapacity][3]; // pixels x, y; z stays 0
uint32_t GfxBatchColors[GfxBatchCapacity]; // colour word of each pending vertex
int32_t GfxBatchCount; // pending vertices, a multiple of 6
uint32_t GfxColor;
uint32_t GfxBackColor;
float GfxHalfLineWidth = 0.5f;

enum { FlushAbove = GfxBatchCapacity - 7 }; // 8185: room for one more quad is left below it

void GfxFlush()
{
    if (GfxBatchCount == 0)
        return;
    // Before set-up and with an empty client area there is nothing to draw into.
    if (GfxReadyToDraw() && GfxViewWidth > 0 && GfxViewHeight > 0) {
        GfxUseProgram((GLuint)GfxFlatProgram);
        GfxUniform4f(GfxFlatXfrm, 1.0f / GfxViewWidth, -1.0f / GfxViewHeight, -0.5f, 0.5f);
        GfxVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, GfxBatchPositions);
        GfxVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, GfxBatchColors);
        glDrawArrays(GL_TRIANGLES, 0, GfxBatchCount);
    }
    GfxBatchCount = 0;
}

// Corners in triangle-strip order: P0-P1 is one edge, P2-P3 the opposite one.
void GfxQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    if (GfxBatchCount > FlushAbove)
        GfxFlush();
    float (*v)[3] = GfxBatchPositions + GfxBatchCount;
    v[0][0] = x0, v[0][1] = y0;
    v[1][0] = x1, v[1][1] = y1;
    v[2][0] = x2, v[2][1] = y2;
    v[3][0] = x2, v[3][1] = y2;
    v[4][0] = x1, v[4][1] = y1;
    v[5][0] = x3, v[5][1] = y3;
    for (int i = 0; i < 6; i++)
        GfxBatchColors[GfxBatchCount + i] = GfxColor;
    GfxBatchCount += 6;
}

void GfxPoint(int16_t x, int16_t y)
{
    int a = (int)GfxHalfLineWidth;
    int b = (int)(GfxHalfLineWidth + 0.5f);
    float left = (float)(x + 1 - b), right = (float)(x + 1 + a);
    float top = (float)(y + 1 - b), bottom = (float)(y + 1 + a);
    GfxQuad(left, top, right, top, left, bottom, right, bottom);
}

// A rectangle of the line width along the segment, half a pixel past both end pixels' centres.
void GfxSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    float dx = (float)(x2 - x1), dy = (float)(y2 - y1);
    float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f)
        return; // no direction: draws nothing
    float ux = dx / length, uy = dy / length;
    float sx = x1 + 0.5f - ux / 2, sy = y1 + 0.5f - uy / 2;
    float ex = x2 + 0.5f + ux / 2, ey = y2 + 0.5f + uy / 2;
    float nx = GfxHalfLineWidth * uy, ny = -GfxHalfLineWidth * ux;
    GfxQuad(sx - nx, sy - ny, sx + nx, sy + ny, ex - nx, ey - ny, ex + nx, ey + ny);
}

// Fills the pixels whose centres lie between the corners: column x2 and row y2 stay out.
void GfxRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    GfxQuad(x1, y1, x2, y1, x1, y2, x2, y2);
}

int GfxSwapBuffers()
{
    GfxFlush();
    return GfxPresentFrame();
}

// The pending batch is kept: it is drawn over the cleared frame at the next flush.
void GfxClearFrame()
{
    if (!GfxReadyToDraw())
        return;
    uint32_t c = GfxBackColor;
    glClearColor((c >> 24) / 255.0f, (c >> 16 & 0xFF) / 255.0f, (c >> 8 & 0xFF) / 255.0f, (c & 0xFF) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
