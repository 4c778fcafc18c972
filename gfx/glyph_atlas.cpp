// The glyph atlas, rasterised here from the same quads GfxSegment and GfxPoint hand the GL:
// a pixel is covered when its centre lies inside a quad. No glyph edge passes near a pixel
// centre (the nearest lie 0.015 px away, for the steepest slopes of the 3 x 6 grid), so the GL
// decides every pixel the same way wherever the glyph sits; a glyph for which that would not
// hold is left to the strokes.
#include "gfx/glyph_atlas.h"

#include <cmath>
#include <cstring>

#include "font/stroke_font.h"
#include "gfx/gfx.h"
#include "font/glyphs.h"

constexpr int GridColumns = 16; // codes per atlas row
constexpr int CellColumns = 2; // the grid's last column and row that glyphs may use
constexpr int CellRows = 5;

static unsigned char Texels[GfxAtlasHeight][GfxAtlasWidth];
static bool Usable[GfxAtlasScaleMax + 1][256]; // drawn from the atlas
static bool Built;

// Slot of one mask at scale s: the cell's pixels plus one on every side.
static int SlotWidth(int s)
{
    return CellColumns * s + 3;
}

static int SlotHeight(int s)
{
    return CellRows * s + 3;
}

static int ScaleBaseX(int s)
{
    int x = 0;
    for (int k = 1; k < s; k++)
        x += 2 * GridColumns * SlotWidth(k);
    return x;
}

static void SlotOrigin(unsigned char code, int s, bool outline, int* x, int* y)
{
    *x = ScaleBaseX(s) + (outline ? GridColumns * SlotWidth(s) : 0) + code % GridColumns * SlotWidth(s);
    *y = code / GridColumns * SlotHeight(s);
}

static double Cross(double ax, double ay, double bx, double by, double px, double py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Covers the pixels of the quad GfxSegment would append; false when a pixel centre lies too
// near an edge to be sure of the GL's answer.
static bool RasteriseSegment(const GfxStroke& st, unsigned char* mask, int w, int h)
{
    // The same single-precision steps as GfxSegment.
    float dx = (float)(st.x1 - st.x0), dy = (float)(st.y1 - st.y0);
    float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f)
        return true;
    float ux = dx / length, uy = dy / length;
    float sx = st.x0 + 0.5f - ux / 2, sy = st.y0 + 0.5f - uy / 2;
    float ex = st.x1 + 0.5f + ux / 2, ey = st.y1 + 0.5f + uy / 2;
    float nx = GfxHalfLineWidth * uy, ny = -GfxHalfLineWidth * ux;
    // Around the quad: S - N, S + N, E + N, E - N.
    double cx[4] = {sx - nx, sx + nx, ex + nx, ex - nx};
    double cy[4] = {sy - ny, sy + ny, ey + ny, ey - ny};
    for (int y = -1; y <= h; y++) {
        for (int x = -1; x <= w; x++) {
            double px = x + 0.5, py = y + 0.5;
            int positive = 0, negative = 0;
            for (int e = 0; e < 4; e++) {
                int n = (e + 1) % 4;
                double c = Cross(cx[e], cy[e], cx[n], cy[n], px, py);
                double edge = std::hypot(cx[n] - cx[e], cy[n] - cy[e]);
                if (std::fabs(c) < 1e-3 * edge)
                    return false;
                (c > 0 ? positive : negative)++;
            }
            if (positive != 4 && negative != 4)
                continue;
            if (x < 0 || y < 0 || x >= w || y >= h)
                return false; // beyond the cell
            mask[y * w + x] = 255;
        }
    }
    return true;
}

// The face mask of one glyph, w x h pixels from the cell's corner; false when not usable.
static bool RasteriseGlyph(unsigned char code, int s, unsigned char* mask, int w, int h)
{
    memset(mask, 0, (size_t)w * h);
    GfxStroke strokes[GfxGlyphStrokesMax];
    int n = GfxLayoutGlyph(code, 0, 0, s, strokes);
    if (n == 0)
        return false;
    for (int i = 0; i < n; i++) {
        const GfxStroke& st = strokes[i];
        if (st.x0 < 0 || st.y0 < 0 || st.x1 < 0 || st.y1 < 0 || st.x0 >= w || st.x1 >= w || st.y0 >= h
            || st.y1 >= h)
            return false; // beyond the cell
        if (st.dot) {
            // GfxPoint with the default line width fills exactly its pixel.
            if (GfxHalfLineWidth != 0.5f)
                return false;
            mask[st.y0 * w + st.x0] = 255;
        } else if (!RasteriseSegment(st, mask, w, h)) {
            return false;
        }
    }
    return true;
}

static void Build()
{
    Built = true;
    static unsigned char face[(CellRows * GfxAtlasScaleMax + 1) * (CellColumns * GfxAtlasScaleMax + 1)];
    for (int s = 1; s <= GfxAtlasScaleMax; s++) {
        int w = CellColumns * s + 1, h = CellRows * s + 1;
        for (int code = 0; code < 256; code++) {
            if (!RasteriseGlyph((unsigned char)code, s, face, w, h))
                continue;
            Usable[s][code] = true;
            int fx, fy, ox, oy;
            SlotOrigin((unsigned char)code, s, false, &fx, &fy);
            SlotOrigin((unsigned char)code, s, true, &ox, &oy);
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    if (face[y * w + x] == 0)
                        continue;
                    Texels[fy + 1 + y][fx + 1 + x] = 255;
                    // The outline: the nine copies shifted by -1..1 in both directions.
                    for (int oy2 = 0; oy2 < 3; oy2++)
                        for (int ox2 = 0; ox2 < 3; ox2++)
                            Texels[oy + y + oy2][ox + x + ox2] = 255;
                }
            }
        }
    }
    Texels[GfxAtlasSolidY][GfxAtlasSolidX] = 255;
}

const unsigned char* GfxAtlasTexels()
{
    if (!Built)
        Build();
    return &Texels[0][0];
}

bool GfxAtlasPlace(unsigned char code, int scale, bool outline, GfxAtlasGlyph* out)
{
    if (scale < 1 || scale > GfxAtlasScaleMax)
        return false;
    if (!Built)
        Build();
    if (!Usable[scale][code])
        return false;
    SlotOrigin(code, scale, outline, &out->atlasX, &out->atlasY);
    out->width = SlotWidth(scale);
    out->height = SlotHeight(scale);
    return true;
}
