// Outlined text as two quads: the text's glyph masks are put together here, the outline (the
// glyphs grown by a pixel) in one channel and the glyphs in the other, over the part of the text
// that lies in the viewport; one quad draws the outline in its colour, the next the glyphs in
// theirs, as the glyph quads would one by one. Plain texts of one colour, several at once, take
// the glyph channel alone and one quad. Each text has a texture of its own from a ring,
// so that one being drawn is not rewritten.
#include <cstring>

#include "gfx/gfx.h"
#include "gfx/gl_program.h"

constexpr int LayerCount = 16;
constexpr float FaceLayer = 2; // a2.w of the quads: the glyph channel
constexpr float OutlineLayer = 3; // the outline channel
constexpr float BothLayers = 4; // the glyphs in GfxLayerFace, the rest of the outline in the quad's colour

static unsigned char Texels[GfxLayerHeight][GfxLayerWidth][2]; // glyph, outline: 0 or 255
static GLuint LayerTextures[LayerCount];
static int NextLayer;
uint32_t GfxLayerFace; // the glyphs' colour of the pending BothLayers quad

void GfxSetupLayers()
{
    GfxCreateTextures(GL_TEXTURE2, LayerCount, LayerTextures, GL_LUMINANCE_ALPHA, GfxLayerWidth, GfxLayerHeight);
}

unsigned char* GfxLayerTexels(int width, int height)
{
    for (int y = 0; y < height; y++)
        memset(Texels[y], 0, (size_t)width * 2);
    return &Texels[0][0][0];
}

void GfxDrawLayer(int32_t x, int32_t y, int width, int height, bool outlined, uint32_t outline, uint32_t face)
{
    GfxFlush(); // a batch of layers draws one text: the texture bound is its
    GLuint texture = LayerTextures[NextLayer];
    NextLayer = (NextLayer + 1) % LayerCount;
    GfxActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GfxLayerWidth);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, Texels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GfxActiveTexture(GL_TEXTURE0);
    float left = (float)x, top = (float)y, right = (float)(x + width), bottom = (float)(y + height);
    float u = (float)width / (float)GfxLayerWidth, v = (float)height / (float)GfxLayerHeight;
    const float p[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    const float layers[2] = {OutlineLayer, FaceLayer};
    const uint32_t colors[2] = {outline, face};
    uint32_t color = GfxColor;
    // Both opaque: the glyphs would cover the outline under them whatever it is, so one quad
    // draws both, each pixel once.
    bool opaque = (outline & 0xFF) == 0xFF && (face & 0xFF) == 0xFF;
    if (!outlined) {
        const float t[4][4] = {{0, 0, 0, FaceLayer}, {u, 0, 0, FaceLayer}, {0, v, 0, FaceLayer}, {u, v, 0, FaceLayer}};
        GfxColor = face;
        GfxAppendQuad(p, t);
    } else if (opaque) {
        const float t[4][4] = {{0, 0, 0, BothLayers}, {u, 0, 0, BothLayers}, {0, v, 0, BothLayers}, {u, v, 0, BothLayers}};
        GfxColor = outline;
        GfxLayerFace = face;
        GfxAppendQuad(p, t);
    }
    for (int i = 0; i < 2 && outlined && !opaque; i++) {
        const float t[4][4] = {{0, 0, 0, layers[i]}, {u, 0, 0, layers[i]}, {0, v, 0, layers[i]}, {u, v, 0, layers[i]}};
        GfxColor = colors[i];
        GfxAppendQuad(p, t);
    }
    GfxColor = color;
}

void GfxRestartLayers()
{
    NextLayer = 0;
}
