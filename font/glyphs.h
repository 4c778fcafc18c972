#pragma once
// Constant glyph tables of the stroke font: cells 3 units wide, 6 high.
#include <cstdint>

enum : uint16_t { NoGlyph = 0xFFFF };
extern const unsigned char GlyphStrokes[];
// Offset of each code's first point byte in GlyphStrokes, or NoGlyph.
extern const uint16_t GlyphOffsets[256];
