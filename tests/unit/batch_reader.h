#pragma once
// Reads the kit's pending vertex batch back as quads, for the views' tests: every primitive
// the views draw is one quad of six vertices, so what a view drew is the batch itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx/gfx.h"

struct BatchQuad {
    float left, top, right, bottom; // bounding box of the six vertices, pixel edges
    uint32_t color;
    bool finite; // false for a zero-length segment (no direction: the kit draws nothing)
    bool operator==(const BatchQuad&) const = default;
};

// A column strip's quad as the segments of its columns, left to right: what GfxSegment would
// have appended for each.
inline void ExpandStrip(int q, std::vector<BatchQuad>* quads)
{
    float left = INFINITY, top = INFINITY, right = -INFINITY, column = INFINITY, row = INFINITY;
    for (int v = q; v < q + 6; v++) {
        left = std::fmin(left, GfxBatchPositions[v][0]);
        right = std::fmax(right, GfxBatchPositions[v][0]);
        top = std::fmin(top, GfxBatchPositions[v][1]);
        column = std::fmin(column, GfxBatchTexCoords[v][0]);
        row = std::fmin(row, GfxBatchTexCoords[v][1]);
    }
    int texelRow = (int)GfxBatchTexCoords[q][2];
    for (int i = 0; i < (int)(right - left); i++) {
        int k = 2 * ((int)column + i);
        const uint32_t* texels = &GfxStripTexels[texelRow + k / GfxStripTexelsWidth][k % GfxStripTexelsWidth];
        uint32_t first = texels[1] >> 16, last = texels[1] & 0xFFFF;
        if (first <= last)
            quads->push_back({left + i, top - row + first, left + i + 1, top - row + last + 1, texels[0], true});
    }
}

// The quads pending now, oldest first (a column strip as its columns); empties the batch.
inline std::vector<BatchQuad> DrainBatch()
{
    std::vector<BatchQuad> quads;
    for (int q = 0; q + 6 <= GfxBatchCount; q += 6) {
        if (GfxBatchTexCoords[q][3] == 1) {
            ExpandStrip(q, &quads);
            continue;
        }
        BatchQuad b = {INFINITY, INFINITY, -INFINITY, -INFINITY, GfxBatchColors[q], true};
        for (int v = q; v < q + 6; v++) {
            float x = GfxBatchPositions[v][0], y = GfxBatchPositions[v][1];
            if (!std::isfinite(x) || !std::isfinite(y))
                b.finite = false;
            b.left = std::fmin(b.left, x);
            b.right = std::fmax(b.right, x);
            b.top = std::fmin(b.top, y);
            b.bottom = std::fmax(b.bottom, y);
        }
        if (!b.finite)
            b.left = b.top = b.right = b.bottom = 0;
        quads.push_back(b);
    }
    GfxBatchCount = 0;
    return quads;
}

// A one-pixel-wide segment between two pixels of one column or one row, as the kit draws it:
// both end pixels included.
inline BatchQuad SegmentQuad(int x1, int y1, int x2, int y2, uint32_t color)
{
    return {(float)std::min(x1, x2), (float)std::min(y1, y2), (float)std::max(x1, x2) + 1,
        (float)std::max(y1, y2) + 1, color, true};
}

// The quads GfxText (or GfxTextOutline) makes for text at a pen position, in a colour.
inline std::vector<BatchQuad> TextQuads(const char* text, int x, int y, int16_t scale, uint32_t color,
    bool outline = false)
{
    GfxBatchCount = 0;
    uint32_t color0 = GfxColor;
    int32_t x0 = GfxPenX, y0 = GfxPenY;
    GfxColor = color;
    GfxPenX = x;
    GfxPenY = y;
    if (outline)
        GfxTextOutline(text, scale);
    else
        GfxText(text, scale);
    GfxColor = color0;
    GfxPenX = x0;
    GfxPenY = y0;
    return DrainBatch();
}

inline std::vector<BatchQuad> OutlineQuads(const char* text, int x, int y, int16_t scale, uint32_t color)
{
    return TextQuads(text, x, y, scale, color, true);
}

// Takes the next n quads from a drained batch, moving the reading position.
inline std::vector<BatchQuad> TakeQuads(const std::vector<BatchQuad>& quads, size_t* at, size_t n)
{
    size_t from = *at < quads.size() ? *at : quads.size();
    size_t to = from + n < quads.size() ? from + n : quads.size();
    *at = from + n;
    return std::vector<BatchQuad>(quads.begin() + (long)from, quads.begin() + (long)to);
}
