#pragma once
// Laying out text in the stroke font without drawing it: the segments and dots that GfxText
// draws, in the same order, so that other drawing code (Xlib) can draw the same picture.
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

// The strokes of one glyph with its cell's top-left corner at (x, y) and scale pixels per
// unit, into out (room for GfxGlyphStrokesMax); returns how many. 0 for a code without a glyph.
int GfxLayoutGlyph(unsigned char code, int32_t x, int32_t y, int scale, GfxStroke* out);

// The strokes of a zero-terminated text with the pen at (penX, penY): up to capacity of them
// into out; returns how many the whole text has (more than capacity when out was too small).
int GfxLayoutText(const char* text, int32_t penX, int32_t penY, int scale, GfxStroke* out, int capacity);

// The size in pixels of the cells the text covers at the scale: the widest line's advance
// (the gap column of its last cell included) and 6 units per line.
void GfxMeasureText(const char* text, int scale, int32_t* width, int32_t* height);
