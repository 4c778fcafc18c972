// The vertex batch and the primitives: every primitive is one quad (two triangles) in pixel
// coordinates, drawn in one call per full batch and at the end of the frame.
#include <cmath>

#include "gfx/gfx.h"
#include "gfx/gl_program.h"
#include "gfx/glyph_atlas.h"
#include "platform/window.h"

float GfxBatchPositions[GfxBatchCapacity][3]; // pixels x, y; z stays 0
uint32_t GfxBatchColors[GfxBatchCapacity]; // colour word of each pending vertex
float GfxBatchTexCoords[GfxBatchCapacity][4]; // atlas point or strip place of each pending vertex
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
        const int32_t programs[3][2] = {
            {GfxFlatProgram, GfxFlatXfrm}, {GfxStripProgram, GfxStripXfrm}, {GfxLayerProgram, GfxLayerXfrm}};
        int kind = GfxQuadKind(GfxBatchTexCoords[0][3]);
        const int32_t* program = programs[kind];
        GfxUseProgram((GLuint)program[0]);
        GfxUniform4f(program[1], 1.0f / GfxViewWidth, -1.0f / GfxViewHeight, -0.5f, 0.5f);
        if (kind == 2) {
            uint32_t c = GfxLayerFace;
            GfxUniform4f(GfxLayerFaceUniform, (c >> 24) / 255.0f, (c >> 16 & 0xFF) / 255.0f, (c >> 8 & 0xFF) / 255.0f,
                (c & 0xFF) / 255.0f);
        }
        // The buffer keeps the three arrays at fixed places; only the pending part is copied.
        const long colors = sizeof GfxBatchPositions, texCoords = colors + sizeof GfxBatchColors;
        GfxBindBuffer(GL_ARRAY_BUFFER, GfxVertexBuffer);
        GfxBufferSubData(GL_ARRAY_BUFFER, 0, GfxBatchCount * (long)sizeof GfxBatchPositions[0], GfxBatchPositions);
        GfxBufferSubData(GL_ARRAY_BUFFER, colors, GfxBatchCount * (long)sizeof GfxBatchColors[0], GfxBatchColors);
        GfxBufferSubData(GL_ARRAY_BUFFER, texCoords, GfxBatchCount * (long)sizeof GfxBatchTexCoords[0], GfxBatchTexCoords);
        GfxVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
        GfxVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, (const void*)colors);
        GfxVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 0, (const void*)texCoords);
        GfxUploadStrips();
        glDrawArrays(GL_TRIANGLES, 0, GfxBatchCount);
    }
    GfxBatchCount = 0;
}

// Appends the two triangles P0 P1 P2 and P2 P1 P3 with atlas points or strip places T0..T3.
void GfxAppendQuad(const float p[4][2], const float t[4][4])
{
    // A batch holds strips only or the rest only: each has its own program.
    if (GfxBatchCount > FlushAbove
        || (GfxBatchCount > 0 && GfxQuadKind(GfxBatchTexCoords[0][3]) != GfxQuadKind(t[0][3])))
        GfxFlush();
    static const int corner[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; i++) {
        int k = GfxBatchCount + i, c = corner[i];
        GfxBatchPositions[k][0] = p[c][0];
        GfxBatchPositions[k][1] = p[c][1];
        for (int j = 0; j < 4; j++)
            GfxBatchTexCoords[k][j] = t[c][j];
        GfxBatchColors[k] = GfxColor;
    }
    GfxBatchCount += 6;
}

// Corners in triangle-strip order: P0-P1 is one edge, P2-P3 the opposite one.
void GfxQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    // The middle of the atlas's one covered texel for plain primitives.
    const float u = (GfxAtlasSolidX + 0.5f) / GfxAtlasWidth, v = (GfxAtlasSolidY + 0.5f) / GfxAtlasHeight;
    const float p[4][2] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    const float t[4][4] = {{u, v, 0, 0}, {u, v, 0, 0}, {u, v, 0, 0}, {u, v, 0, 0}};
    GfxAppendQuad(p, t);
}

void GfxMaskQuad(int32_t x, int32_t y, int width, int height, int atlasX, int atlasY)
{
    float left = (float)x, top = (float)y, right = (float)(x + width), bottom = (float)(y + height);
    float u0 = (float)atlasX / GfxAtlasWidth, u1 = (float)(atlasX + width) / GfxAtlasWidth;
    float v0 = (float)atlasY / GfxAtlasHeight, v1 = (float)(atlasY + height) / GfxAtlasHeight;
    const float p[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    const float t[4][4] = {{u0, v0, 0, 0}, {u1, v0, 0, 0}, {u0, v1, 0, 0}, {u1, v1, 0, 0}};
    GfxAppendQuad(p, t);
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
    int presented = WindowPresent();
    GfxRestartStrips();
    GfxRestartLayers();
    return presented;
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
