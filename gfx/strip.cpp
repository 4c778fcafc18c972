// Column strips: the graph's bars, one pixel column each, drawn as a few quads per strip. Each
// column's colour and rows go to a texture; the fragment stage keeps a pixel where its row lies
// within its column's rows, which are exactly the pixels the column's GfxSegment would fill.
#include "gfx/gfx.h"
#include "gfx/gl_program.h"

uint32_t GfxStripTexels[GfxStripTexelsRows][GfxStripTexelsWidth];

enum {
    StripTextureCount = 4, // used in turn after each draw, so that none is rewritten under a draw
    EmptyRows = 0xFFFF0000, // first 65535, last 0: nothing
};

constexpr int GroupColumns = 32; // columns per quad

static GLuint StripTextures[StripTextureCount];
static int CurrentTexture; // the one the pending strips' rows go to
static bool CurrentDrawn; // a draw has used the current texture: the next strip takes another
static int NextRow; // first free row of the current texture
static int UploadFrom; // first row written since the last upload
static int UploadWidth; // texels: the widest of those rows' strips

static int16_t StripLeft;
static int StripCount; // columns
static int StripRow; // first texture row of the strip
static int32_t StripTop, StripBottom; // pixels: its rows so far (bottom exclusive)

static int RowsFor(int count)
{
    return (2 * count + GfxStripTexelsWidth - 1) / GfxStripTexelsWidth;
}

static uint32_t* ColumnTexels(int i)
{
    int k = 2 * i;
    return &GfxStripTexels[StripRow + k / GfxStripTexelsWidth][k % GfxStripTexelsWidth];
}

void GfxBeginStrip(int16_t left, int count)
{
    int rows = RowsFor(count); // at most 16: count is a 16-bit width
    // The strip's quad must go into the batch that draws from its texture: no flush may come
    // between here and GfxEndStrip.
    int quads = (count + GroupColumns - 1) / GroupColumns;
    if (GfxBatchCount + 6 * (quads - 1) > GfxBatchCapacity - 7 || NextRow + rows > GfxStripTexelsRows
        || (GfxBatchCount > 0 && GfxQuadKind(GfxBatchTexCoords[0][3]) != 1))
        GfxFlush();
    if (CurrentDrawn || NextRow + rows > GfxStripTexelsRows) {
        CurrentTexture = (CurrentTexture + 1) % StripTextureCount;
        CurrentDrawn = false;
        NextRow = UploadFrom = UploadWidth = 0;
    }
    StripLeft = left;
    StripCount = count;
    StripRow = NextRow;
    NextRow += rows;
    int width = rows > 1 ? GfxStripTexelsWidth : 2 * count;
    if (width > UploadWidth)
        UploadWidth = width;
    StripTop = INT32_MAX;
    StripBottom = INT32_MIN;
    for (int i = 0; i < count; i++)
        ColumnTexels(i)[1] = EmptyRows;
}

void GfxStripColumn(int16_t x, int16_t y1, int16_t y2)
{
    int i = x - StripLeft;
    if (i < 0 || i >= StripCount || y1 == y2)
        return; // a segment without length draws nothing
    int32_t first = y1 < y2 ? y1 : y2, last = y1 < y2 ? y2 : y1;
    uint32_t* texels = ColumnTexels(i);
    texels[0] = GfxColor;
    // Absolute rows for now, offset to be positive; GfxEndStrip makes them the quad's.
    texels[1] = (uint32_t)(first + 32768) << 16 | (uint32_t)(last + 32768);
    if (first < StripTop)
        StripTop = first;
    if (last + 1 > StripBottom)
        StripBottom = last + 1;
}

void GfxEndStrip()
{
    if (StripTop >= StripBottom)
        return; // no column drawn
    uint32_t offset = (uint32_t)(StripTop + 32768);
    for (int i = 0; i < StripCount; i++) {
        uint32_t* rows = &ColumnTexels(i)[1];
        if (*rows != EmptyRows)
            *rows = ((*rows >> 16) - offset) << 16 | ((*rows & 0xFFFF) - offset);
    }
    // A quad per group of columns, from the group's highest row to its lowest: the pixels above
    // short bars are not shaded only to be left out.
    float row = (float)StripRow;
    for (int g = 0; g < StripCount; g += GroupColumns) {
        int n = StripCount - g < GroupColumns ? StripCount - g : GroupColumns;
        uint32_t first = 0xFFFF, last = 0;
        for (int i = g; i < g + n; i++) {
            uint32_t rows = ColumnTexels(i)[1];
            if (rows == EmptyRows)
                continue;
            first = (rows >> 16) < first ? rows >> 16 : first;
            last = (rows & 0xFFFF) > last ? rows & 0xFFFF : last;
        }
        if (first > last)
            continue;
        float x0 = (float)(StripLeft + g), x1 = x0 + (float)n, u0 = (float)g, u1 = (float)(g + n);
        float y0 = (float)(StripTop + (int32_t)first), y1 = (float)(StripTop + (int32_t)last + 1);
        float v0 = (float)first, v1 = (float)(last + 1);
        const float p[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        const float t[4][4] = {{u0, v0, row, 1}, {u1, v0, row, 1}, {u0, v1, row, 1}, {u1, v1, row, 1}};
        GfxAppendQuad(p, t);
    }
}

void GfxSetupStrips()
{
    GfxCreateTextures(GL_TEXTURE1, StripTextureCount, StripTextures, GL_RGBA, GfxStripTexelsWidth, GfxStripTexelsRows);
}

// Every strip of the pending batch has its rows in the current texture, written since the last
// upload.
void GfxUploadStrips()
{
    if (NextRow == UploadFrom)
        return;
    GfxActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, StripTextures[CurrentTexture]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GfxStripTexelsWidth);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, UploadFrom, UploadWidth, NextRow - UploadFrom, GL_RGBA, GL_UNSIGNED_BYTE,
        GfxStripTexels[UploadFrom]);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GfxActiveTexture(GL_TEXTURE0);
    UploadFrom = NextRow;
    UploadWidth = 0;
    CurrentDrawn = true;
}

void GfxRestartStrips()
{
    CurrentTexture = 0;
    CurrentDrawn = false;
    NextRow = UploadFrom = UploadWidth = 0;
}
