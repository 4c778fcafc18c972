#pragma once
// The stroke font, laid out without drawing it: the segments and dots that the drawing kit's
// GfxText draws, in the same order, so that other drawing code (Xlib) draws the same picture.
// Below both the kit and the platform: it needs nothing but its tables.
#include <cstdint>

// One stroke in pixels: a segment from (x0, y0) to (x1, y1), or a dot at (x0, y0).
struct GfxStroke {
    int16_t x0, y0, x1, y1;
    bool dot;
};

enum {
    GfxCellAdvance = 3, // units from one cell to the next
    GfxLineAdvance = 6, // units from one line to the next
    GfxTabAdvance = 12, // units a tab moves on
    GfxGlyphPointsMax = 13, // the longest glyph
    GfxGlyphStrokesMax = 13, // a glyph draws at most one stroke per point
};

// Cut to 16 bits as the primitives take it; the running position itself never overflows.
inline int16_t GfxCut16(int64_t v)
{
    return (int16_t)(uint16_t)(uint64_t)v;
}

// The running position of a text.
struct GfxTextCursor {
    int64_t x, y; // pixels, the next cell's top-left corner
    int64_t lineX; // pixels, where a newline returns
    int scale;
};
// Moves past byte c (a tab, a newline or a cell); true when c has a glyph, whose cell is then
// at (*cellX, *cellY).
bool GfxStepText(GfxTextCursor* cursor, unsigned char c, int64_t* cellX, int64_t* cellY);

// The strokes of one glyph with its cell's top-left corner at (x, y) and scale pixels per
// unit, into out (room for GfxGlyphStrokesMax); returns how many. 0 for a code without a glyph.
int GfxLayoutGlyph(unsigned char code, int32_t x, int32_t y, int scale, GfxStroke* out);

// The strokes of a zero-terminated text with the pen at (penX, penY): up to capacity of them
// into out; returns how many the whole text has (more than capacity when out was too small).
int GfxLayoutText(const char* text, int32_t penX, int32_t penY, int scale, GfxStroke* out, int capacity);

// The size in pixels of the cells the text covers at the scale: the widest line's advance
// (the gap column of its last cell included) and 6 units per line.
void GfxMeasureText(const char* text, int scale, int32_t* width, int32_t* height);
