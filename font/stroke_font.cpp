// The stroke font's layout: glyph points on a 3 x 6 grid, scaled, joined by segments or drawn
// as dots; the one walk through a text's tabs, newlines and cells.
#include "font/stroke_font.h"

#include "font/glyphs.h"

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
        // Bits 4-6 hold x and bits 0-2 hold y, so 0x25 at scale 2 lands 4 pixels right and 10
        // down. Bit 3 lifts the pen after this point; bit 7 marks the last one.
        unsigned char b = p[i];
        int16_t px = GfxCut16(x + (int64_t)scale * (b >> 4 & 7));
        int16_t py = GfxCut16(y + (int64_t)scale * (b & 7));
        bool lift = (b & 0x08) != 0;
        // A lifting point reached with the pen up has nothing to join, so it becomes a dot; a
        // non-lifting one only starts a segment.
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

bool GfxStepText(GfxTextCursor* cursor, unsigned char c, int64_t* cellX, int64_t* cellY)
{
    int64_t s = cursor->scale;
    // A tab is a plain advance, not a jump to a tab stop: at scale 2, x 5 becomes 29.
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
    // Codes without a glyph advance too, leaving a blank cell.
    cursor->x += GfxCellAdvance * s;
    return GlyphOffsets[c] != NoGlyph;
}

int GfxLayoutText(const char* text, int32_t penX, int32_t penY, int scale, GfxStroke* out, int capacity)
{
    GfxTextCursor cursor = {penX, penY, penX, scale};
    int total = 0;
    for (const unsigned char* t = (const unsigned char*)text; *t != 0; t++) {
        int64_t x, y;
        if (!GfxStepText(&cursor, *t, &x, &y))
            continue;
        GfxStroke glyph[GfxGlyphStrokesMax];
        int n = GfxLayoutGlyph(*t, GfxCut16(x), GfxCut16(y), scale, glyph);
        // Counting goes on past capacity, so a call with capacity 0 writes nothing and yields the
        // size needed.
        for (int i = 0; i < n; i++, total++)
            if (total < capacity)
                out[total] = glyph[i];
    }
    return total;
}

void GfxMeasureText(const char* text, int scale, int32_t* width, int32_t* height)
{
    GfxTextCursor cursor = {0, 0, 0, scale};
    int64_t widest = 0;
    for (const unsigned char* t = (const unsigned char*)text; *t != 0; t++) {
        int64_t x, y;
        GfxStepText(&cursor, *t, &x, &y);
        // Checked after every byte because a newline resets x. Empty text measures 0 wide and one
        // line high.
        if (cursor.x > widest)
            widest = cursor.x;
    }
    *width = (int32_t)widest;
    *height = (int32_t)(cursor.y + GfxLineAdvance * (int64_t)scale);
}
