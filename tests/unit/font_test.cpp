// The stroke font: glyph tables, text layout and what GfxText hands to the batch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "batch_reader.h"
#include "font/stroke_font.h"
#include "gfx/gfx.h"
#include "gfx/glyph_atlas.h"
#include "font/glyphs.h"

namespace {

std::vector<GfxStroke> Layout(const char* text, int32_t x, int32_t y, int scale)
{
    GfxStroke out[512];
    int n = GfxLayoutText(text, x, y, scale, out, 512);
    EXPECT_LE(n, 512);
    return std::vector<GfxStroke>(out, out + (n < 512 ? n : 512));
}

// Strokes written "x,y-x,y" for a segment and "x,y" for a dot, joined by blanks.
std::string Describe(const std::vector<GfxStroke>& strokes)
{
    std::string s;
    for (const GfxStroke& k : strokes) {
        if (!s.empty())
            s += ' ';
        s += std::to_string(k.x0) + ',' + std::to_string(k.y0);
        if (!k.dot)
            s += '-' + std::to_string(k.x1) + ',' + std::to_string(k.y1);
    }
    return s;
}

int GlyphLength(int code)
{
    const unsigned char* p = GlyphStrokes + GlyphOffsets[code];
    int n = 1;
    while (n <= 13 && (p[n - 1] & 0x80) == 0)
        n++;
    return n;
}

bool HasGlyph(int code)
{
    return (code >= 1 && code <= 8) || code == 11 || code == 12 || (code >= 14 && code <= 31)
        || (code >= 33 && code <= 127) || (code >= 161 && code <= 255);
}

} // namespace

TEST(Font, TellingGlyphsDecodeToTheirStrokes)
{
    struct Case {
        const char* text;
        const char* strokes;
    } cases[] = {
        {"0", "0,0-2,0 2,0-2,4 2,4-0,4 0,4-0,0 1,2"},
        {"1", "0,1-1,0 1,0-1,4 0,4-2,4"},
        {"A", "0,4-0,1 0,1-1,0 1,0-2,1 2,1-2,4 0,2-2,2"},
        {"M", "0,4-0,0 0,0-1,1 1,1-2,0 2,0-2,4"},
        {"i", "1,1 1,2-1,4"},
        {"y", "0,2-0,3 0,3-1,4 2,2-2,3 2,3-0,5"},
        {".", "1,4"},
        {":", "1,1 1,3"},
        {"%", "0,0-0,1 2,3-2,4 0,4-0,3 0,3-2,1 2,1-2,0"},
        // e with the acute above it, y with the diaeresis
        {"\xE9", "2,4-0,4 0,4-0,2 0,2-2,2 2,2-2,3 2,3-1,3 1,1-2,0"},
        {"\xFF", "0,2-0,3 0,3-1,4 2,2-2,3 2,3-0,5 0,1 2,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Describe(Layout(c.text, 0, 0, 1)), c.strokes);
    }
}

TEST(Font, TwelveColonThirtyFourAtScaleTwoLandsInItsCells)
{
    std::vector<GfxStroke> strokes = Layout("12:34", 10, 20, 2);
    // Each cell's points, in order of the text: x ranges 6 pixels apart, y 20-28.
    const int cellLeft[5] = {10, 16, 22, 28, 34};
    int seen[5] = {};
    for (const GfxStroke& s : strokes) {
        for (int end = 0; end < 2; end++) {
            int x = end ? s.x1 : s.x0, y = end ? s.y1 : s.y0;
            int cell = (x - 10) / 6;
            ASSERT_GE(cell, 0);
            ASSERT_LT(cell, 5);
            EXPECT_GE(x, cellLeft[cell]);
            EXPECT_LE(x, cellLeft[cell] + 4);
            EXPECT_GE(y, 20);
            EXPECT_LE(y, 28);
            EXPECT_EQ((x - 10) % 2, 0) << "grid points are 2 pixels apart";
            seen[cell]++;
        }
    }
    for (int cell = 0; cell < 5; cell++)
        EXPECT_GT(seen[cell], 0) << "cell " << cell;
    // The colon's two dots, and the 1 ending in its base.
    EXPECT_NE(Describe(strokes).find("24,22 24,26"), std::string::npos) << Describe(strokes);
    EXPECT_NE(Describe(strokes).find("16,28-20,28"), std::string::npos) << Describe(strokes);
}

TEST(Font, TabsNewlinesBlanksAndTheEnd)
{
    // A full stop is one dot at (1, 4) of its cell: where it lands tells where the cell is.
    struct Case {
        const char* name;
        const char* text;
        int scale;
        const char* strokes;
    } cases[] = {
        {"tab moves 12 units", "\t.", 1, "13,4"},
        {"tab after a cell: no tab stops", ".\t.", 1, "1,4 16,4"},
        {"tab at scale 2", "\t.", 2, "26,8"},
        {"newline returns to the pen, one line down", "..\n.", 1, "1,4 4,4 1,10"},
        {"newline at scale 3", "\n\n.", 3, "3,48"},
        {"blank", " .", 1, "4,4"},
        {"carriage return is a blank cell", "\r.", 1, "4,4"},
        {"128 is a blank cell", "\x80.", 1, "4,4"},
        {"159 is a blank cell", "\x9F.", 1, "4,4"},
        {"160 is a blank cell", "\xA0.", 1, "4,4"},
        {"empty text", "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(Layout(c.text, 0, 0, c.scale)), c.strokes);
    }
    // Byte 0 ends the text.
    const char stopped[] = {'.', 0, '.', 0};
    EXPECT_EQ(Describe(Layout(stopped, 0, 0, 1)), "1,4");
    // Lines start at the pen wherever it is.
    EXPECT_EQ(Describe(Layout(".\n.", 100, -7, 1)), "101,-3 101,3");
}

TEST(Font, TableCoversTheCodesInOrderAndEveryGlyphStaysInItsCell)
{
    int glyphs = 0;
    int expectedOffset = 0;
    for (int code = 0; code < 256; code++) {
        SCOPED_TRACE(code);
        ASSERT_EQ(GlyphOffsets[code] != NoGlyph, HasGlyph(code));
        if (!HasGlyph(code))
            continue;
        glyphs++;
        // One after another in code order, code 1 first.
        EXPECT_EQ(GlyphOffsets[code], expectedOffset);
        int length = GlyphLength(code);
        ASSERT_LE(length, 13) << "no last-point bit within 13 bytes";
        const unsigned char* p = GlyphStrokes + GlyphOffsets[code];
        for (int i = 0; i < length; i++) {
            EXPECT_LE(p[i] >> 4 & 7, 2) << "column of point " << i;
            EXPECT_LE(p[i] & 7, 5) << "row of point " << i;
        }
        expectedOffset += length;
        GfxStroke strokes[GfxGlyphStrokesMax];
        EXPECT_GT(GfxLayoutGlyph((unsigned char)code, 0, 0, 1, strokes), 0) << "draws something";
    }
    EXPECT_EQ(glyphs, 218);
    EXPECT_EQ(GlyphOffsets[1], 0);
}

// Beyond the atlas's scales the text goes to the batch stroke by stroke, as laid out; within
// them one quad per glyph, from a pixel left of and above its cell. The pen stays.
TEST(Font, TextDrawsTheLayoutThroughTheBatchAndLeavesThePen)
{
    const char* text = "Loss: 12.5%\n\xE9t\xE9 \xFF";
    GfxFlush();
    GfxPenX = 40;
    GfxPenY = 50;
    GfxText(text, 5);
    int drawn = GfxBatchCount;
    std::vector<float> fromText(&GfxBatchPositions[0][0], &GfxBatchPositions[0][0] + drawn * 3);
    EXPECT_EQ(GfxPenX, 40);
    EXPECT_EQ(GfxPenY, 50);

    GfxFlush();
    for (const GfxStroke& s : Layout(text, 40, 50, 5)) {
        if (s.dot)
            GfxPoint(s.x0, s.y0);
        else
            GfxSegment(s.x0, s.y0, s.x1, s.y1);
    }
    ASSERT_EQ(GfxBatchCount, drawn);
    EXPECT_EQ(std::vector<float>(&GfxBatchPositions[0][0], &GfxBatchPositions[0][0] + drawn * 3), fromText);
    GfxFlush();

    std::vector<BatchQuad> quads = TextQuads("A.\n\tb", 40, 50, 2, 0xFFFFFFFF);
    std::vector<BatchQuad> want = {{39, 49, 46, 62, 0xFFFFFFFF, true}, {45, 49, 52, 62, 0xFFFFFFFF, true},
        {63, 61, 70, 74, 0xFFFFFFFF, true}};
    EXPECT_EQ(quads, want);
    quads = OutlineQuads("A", 40, 50, 2, 0x000000FF);
    EXPECT_EQ(quads, std::vector<BatchQuad>({{39, 49, 46, 62, 0x000000FF, true}}));
}

TEST(Font, LayoutReportsWhatDidNotFitAndMeasures)
{
    GfxStroke few[2];
    EXPECT_EQ(GfxLayoutText("0", 0, 0, 1, few, 2), 5);
    EXPECT_EQ(Describe(std::vector<GfxStroke>(few, few + 2)), "0,0-2,0 2,0-2,4");
    struct Case {
        const char* text;
        int scale;
        int32_t width, height;
    } cases[] = {
        {"", 1, 0, 6},
        {"OK", 2, 12, 12},
        {"ab\nc", 1, 6, 12},
        {"\tx", 1, 15, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t w = -1, h = -1;
        GfxMeasureText(c.text, c.scale, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

// Every glyph of the font is in the atlas at the scales it holds, so that no text the program
// draws goes stroke by stroke; codes without a glyph have no place there.
TEST(Font, AtlasHoldsEveryGlyph)
{
    for (int scale = 0; scale <= GfxAtlasScaleMax + 1; scale++)
        for (int code = 0; code < 256; code++) {
            GfxAtlasGlyph g;
            bool expected = scale >= 1 && scale <= GfxAtlasScaleMax && GlyphOffsets[code] != NoGlyph;
            EXPECT_EQ(GfxAtlasPlace((unsigned char)code, scale, false, &g), expected) << code << " at " << scale;
            EXPECT_EQ(GfxAtlasPlace((unsigned char)code, scale, true, &g), expected) << code << " at " << scale;
        }
}
