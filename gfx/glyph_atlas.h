#pragma once
// The glyph atlas: every glyph of the stroke font at the scales the program draws, as the
// pixels its segment and dot quads cover, and the same grown by one pixel on every side (the
// outline, which the nine shifted copies of a text used to draw). One 8-bit alpha texture: 255
// where covered, 0 elsewhere, and one covered texel that plain primitives sample.
#include <cstdint>

constexpr int GfxAtlasWidth = 1024;
constexpr int GfxAtlasHeight = 512;
constexpr int GfxAtlasScaleMax = 4; // larger scales are drawn stroke by stroke
constexpr int GfxAtlasSolidX = GfxAtlasWidth - 1; // the covered texel of plain primitives
constexpr int GfxAtlasSolidY = GfxAtlasHeight - 1;

// Where one glyph's mask lies: a box of width x height texels at (atlasX, atlasY), to be drawn
// with its top-left corner at (cell x - 1, cell y - 1).
struct GfxAtlasGlyph {
    int atlasX, atlasY;
    int width, height;
};

// The mask of the code at the scale, face or outline; false when the code has no glyph, the
// scale is outside 1..GfxAtlasScaleMax or the glyph reaches beyond the cell (then it is drawn
// stroke by stroke).
bool GfxAtlasPlace(unsigned char code, int scale, bool outline, GfxAtlasGlyph* out);

// The GfxAtlasWidth x GfxAtlasHeight alpha texels (rows top-down, as uploaded), built from the
// glyph tables on the first call.
const unsigned char* GfxAtlasTexels();
