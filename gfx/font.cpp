// Text in the stroke font: glyph points on a 3 x 6 grid, scaled, joined by segments or drawn
// as dots, through the batched primitives.
#include "gfx/font.h"

#include "gfx/gfx.h"
#include "gfx/glyph_atlas.h"
#include "gfx/glyphs.h"

int32_t GfxPenX;
int32_t GfxPenY;

// Cut to 16 bits as the primitives take it; the running position itself never overflows.
static int16_t Cut16(int64_t v)
{
    return (int16_t)(uint16_t)(uint64_t)v;
}

int GfxLayoutGlyph(unsigned char code, int32_t x, int32_t y, int scale, GfxStroke* out)
{
    uint16_t offset = GlyphOffsets[code];
    if (offset == NoGlyph)
        return 0;
    const unsigned char* p = GlyphStrokes + offset;
    int count = 0;
    bool penDown = false;
    int16_t lastX = 0, lastY = 0;
    for (int i = 0; i < GfxGlyphPointsMax; i++) {
        unsigned char b = p[i];
        int16_t px = Cut16(x + (int64_t)scale * (b >> 4 & 7));
        int16_t py = Cut16(y + (int64_t)scale * (b & 7));
        bool lift = (b & 0x08) != 0;
        if (penDown)
            out[count++] = GfxStroke{lastX, lastY, px, py, false};
        else if (lift)
            out[count++] = GfxStroke{px, py, px, py, true};
        penDown = !lift;
        lastX = px, lastY = py;
        if (b & 0x80)
            break;
    }
    return count;
}

// The running position of a text: moves past one byte and tells where its glyph goes.
struct TextCursor {
    int64_t x, y; // pixels, the next cell's top-left corner
    int64_t lineX; // pixels, where a newline returns
    int scale;
};

// Moves past byte c; true when c has a glyph, whose cell is then at (*cellX, *cellY).
static bool StepCursor(TextCursor* cursor, unsigned char c, int64_t* cellX, int64_t* cellY)
{
    int64_t s = cursor->scale;
    if (c == 9) {
        cursor->x += GfxTabAdvance * s;
        return false;
    }
    if (c == 10) {
        cursor->x = cursor->lineX;
        cursor->y += GfxLineAdvance * s;
        return false;
    }
    *cellX = cursor->x, *cellY = cursor->y;
    cursor->x += GfxCellAdvance * s;
    return GlyphOffsets[c] != NoGlyph;
}

int GfxLayoutText(const char* text, int32_t penX, int32_t penY, int scale, GfxStroke* out, int capacity)
{
    TextCursor cursor = {penX, penY, penX, scale};
    int total = 0;
    for (const unsigned char* t = (const unsigned char*)text; *t != 0; t++) {
        int64_t x, y;
        if (!StepCursor(&cursor, *t, &x, &y))
            continue;
        GfxStroke glyph[GfxGlyphStrokesMax];
        int n = GfxLayoutGlyph(*t, Cut16(x), Cut16(y), scale, glyph);
        for (int i = 0; i < n; i++, total++)
            if (total < capacity)
                out[total] = glyph[i];
    }
    return total;
}

void GfxMeasureText(const char* text, int scale, int32_t* width, int32_t* height)
{
    TextCursor cursor = {0, 0, 0, scale};
    int64_t widest = 0;
    for (const unsigned char* t = (const unsigned char*)text; *t != 0; t++) {
        int64_t x, y;
        StepCursor(&cursor, *t, &x, &y);
        if (cursor.x > widest)
            widest = cursor.x;
    }
    *width = (int32_t)widest;
    *height = (int32_t)(cursor.y + GfxLineAdvance * (int64_t)scale);
}

// Cells this far inside the 16-bit range come out of the atlas as their strokes would; nearer
// its ends the strokes' points wrap, and the strokes draw them.
enum { AtlasCellLimit = 32000 };

static void DrawStrokes(unsigned char code, int16_t x, int16_t y, int scale, int shifts)
{
    GfxStroke glyph[GfxGlyphStrokesMax];
    for (int dx = -shifts; dx <= shifts; dx++) {
        for (int dy = -shifts; dy <= shifts; dy++) {
            int n = GfxLayoutGlyph(code, Cut16(x + dx), Cut16(y + dy), scale, glyph);
            for (int i = 0; i < n; i++) {
                const GfxStroke& s = glyph[i];
                if (s.dot)
                    GfxPoint(s.x0, s.y0);
                else
                    GfxSegment(s.x0, s.y0, s.x1, s.y1);
            }
        }
    }
}

// Each glyph as one quad of its atlas mask, or stroke by stroke where the atlas has none;
// outline: the mask grown by a pixel (the nine shifted copies), else the glyph's own.
static void DrawText(const char* text, int16_t scale, bool outline)
{
    TextCursor cursor = {GfxPenX, GfxPenY, GfxPenX, scale};
    for (const unsigned char* t = (const unsigned char*)text; *t != 0; t++) {
        int64_t x, y;
        if (!StepCursor(&cursor, *t, &x, &y))
            continue;
        int16_t cx = Cut16(x), cy = Cut16(y);
        GfxAtlasGlyph mask;
        if (cx > -AtlasCellLimit && cx < AtlasCellLimit && cy > -AtlasCellLimit && cy < AtlasCellLimit
            && GfxAtlasPlace(*t, scale, outline, &mask))
            GfxMaskQuad(cx - 1, cy - 1, mask.width, mask.height, mask.atlasX, mask.atlasY);
        else
            DrawStrokes(*t, cx, cy, scale, outline ? 1 : 0);
    }
}

void GfxText(const char* text, int16_t scale)
{
    DrawText(text, scale, false);
}

void GfxTextOutline(const char* text, int16_t scale)
{
    DrawText(text, scale, true);
}
