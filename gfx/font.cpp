// Text in the stroke font: glyph points on a 3 x 6 grid, scaled, joined by segments or drawn
// as dots, through the batched primitives.
#include "font/stroke_font.h"
#include "gfx/gfx.h"
#include "gfx/gl_program.h"
#include "gfx/glyph_atlas.h"

int32_t GfxPenX;
int32_t GfxPenY;

// Cells this far inside the 16-bit range come out of the atlas as their strokes would; nearer
// its ends the strokes' points wrap, and the strokes draw them.
enum { AtlasCellLimit = 32000 };

static void DrawStrokes(unsigned char code, int16_t x, int16_t y, int scale, int shifts)
{
    GfxStroke glyph[GfxGlyphStrokesMax];
    for (int dx = -shifts; dx <= shifts; dx++) {
        for (int dy = -shifts; dy <= shifts; dy++) {
            int n = GfxLayoutGlyph(code, GfxCut16(x + dx), GfxCut16(y + dy), scale, glyph);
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

// The glyph's mask for a cell at (x, y), where the atlas has it and the cell lies far enough
// inside the 16-bit range.
static bool AtlasCell(unsigned char code, int16_t x, int16_t y, int scale, bool outline, GfxAtlasGlyph* mask)
{
    return x > -AtlasCellLimit && x < AtlasCellLimit && y > -AtlasCellLimit && y < AtlasCellLimit
        && GfxAtlasPlace(code, scale, outline, mask);
}

// Each glyph as one quad of its atlas mask, or stroke by stroke where the atlas has none;
// outline: the mask grown by a pixel (the nine shifted copies), else the glyph's own.
static void DrawText(const char* text, int16_t scale, bool outline)
{
    GfxTextCursor cursor = {GfxPenX, GfxPenY, GfxPenX, scale};
    for (const unsigned char* t = (const unsigned char*)text; *t != 0; t++) {
        int64_t x, y;
        if (!GfxStepText(&cursor, *t, &x, &y))
            continue;
        int16_t cx = GfxCut16(x), cy = GfxCut16(y);
        GfxAtlasGlyph mask;
        if (AtlasCell(*t, cx, cy, scale, outline, &mask))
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

// The texts' glyph masks into one layer, with their outline (the glyphs grown by a pixel) where
// outlined, cut to the viewport (the GL draws nothing beyond it). False, with nothing drawn,
// where a glyph is not in the atlas or the visible part is larger than a layer.
static bool DrawLayered(const GfxPlacedText* texts, int count, int16_t scale, bool outlined, uint32_t outline,
    uint32_t face)
{
    if (!GfxReadyToDraw() || GfxViewWidth <= 0 || GfxViewHeight <= 0)
        return false;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (int pass = 0; pass < 2; pass++) {
        unsigned char* texels = nullptr;
        if (pass == 1) {
            left = left > 0 ? left : 0, top = top > 0 ? top : 0;
            right = right < GfxViewWidth ? right : GfxViewWidth, bottom = bottom < GfxViewHeight ? bottom : GfxViewHeight;
            if (left >= right || top >= bottom)
                return true; // nothing of it in view
            if (right - left > GfxLayerWidth || bottom - top > GfxLayerHeight)
                return false;
            texels = GfxLayerTexels((int)(right - left), (int)(bottom - top));
        }
        for (int i = 0; i < count; i++) {
            GfxTextCursor cursor = {texts[i].penX, texts[i].penY, texts[i].penX, scale};
            for (const unsigned char* t = (const unsigned char*)texts[i].text; *t != 0; t++) {
                int64_t x, y;
                if (!GfxStepText(&cursor, *t, &x, &y))
                    continue;
                int16_t cx = GfxCut16(x), cy = GfxCut16(y);
                GfxAtlasGlyph glyph, grown;
                if (!AtlasCell(*t, cx, cy, scale, false, &glyph) || (outlined && !AtlasCell(*t, cx, cy, scale, true, &grown)))
                    return false;
                if (!outlined)
                    grown = glyph; // read, not used
                int64_t x0 = cx - 1, y0 = cy - 1;
                if (pass == 0) {
                    left = x0 < left ? x0 : left, top = y0 < top ? y0 : top;
                    right = x0 + glyph.width > right ? x0 + glyph.width : right;
                    bottom = y0 + glyph.height > bottom ? y0 + glyph.height : bottom;
                    continue;
                }
                const unsigned char* atlas = GfxAtlasTexels();
                for (int gy = 0; gy < glyph.height; gy++) {
                    int64_t ly = y0 + gy - top;
                    if (ly < 0 || ly >= bottom - top)
                        continue;
                    const unsigned char* face = atlas + (glyph.atlasY + gy) * GfxAtlasWidth + glyph.atlasX;
                    const unsigned char* ring = atlas + (grown.atlasY + gy) * GfxAtlasWidth + grown.atlasX;
                    for (int gx = 0; gx < glyph.width; gx++) {
                        int64_t lx = x0 + gx - left;
                        if (lx < 0 || lx >= right - left)
                            continue;
                        unsigned char* texel = texels + (ly * GfxLayerWidth + lx) * 2;
                        texel[0] |= face[gx];
                        if (outlined)
                            texel[1] |= ring[gx];
                    }
                }
            }
        }
    }
    GfxDrawLayer((int32_t)left, (int32_t)top, (int)(right - left), (int)(bottom - top), outlined, outline, face);
    return true;
}

void GfxTextWithOutline(const char* text, int16_t scale, uint32_t outline, uint32_t face)
{
    const GfxPlacedText placed = {GfxPenX, GfxPenY, text};
    if (DrawLayered(&placed, 1, scale, true, outline, face))
        return;
    uint32_t color = GfxColor;
    GfxColor = outline;
    GfxTextOutline(text, scale);
    GfxColor = face;
    GfxText(text, scale);
    GfxColor = color;
}

// A translucent colour would show where glyphs overlap; the layer shows each pixel once, so it
// takes opaque colours only.
void GfxTexts(const GfxPlacedText* texts, int count, int16_t scale)
{
    if (count == 0 || ((GfxColor & 0xFF) == 0xFF && DrawLayered(texts, count, scale, false, 0, GfxColor)))
        return;
    int32_t x = GfxPenX, y = GfxPenY;
    for (int i = 0; i < count; i++) {
        GfxPenX = texts[i].penX;
        GfxPenY = texts[i].penY;
        GfxText(texts[i].text, scale);
    }
    GfxPenX = x;
    GfxPenY = y;
}
