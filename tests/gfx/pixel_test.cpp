// The kit's primitives drawn in a real window (Xvfb with Mesa's software GL) and read back
// with glReadPixels: exactly which pixels change, and to what.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "font/stroke_font.h"
#include "gfx/gfx.h"
#include "gfx/gl_program.h"

namespace {

// The pixel arrays, the expected coordinates and the row flip in Read all use this size, so main
// refuses to run the tests when the window's client area differs.
const int W = 64, H = 48; // the test window's client size
// Colour words hold red, green, blue and alpha from the highest byte to the lowest: this is black
// with alpha 0xFF.
const uint32_t Black = 0x000000FF;

typedef std::set<std::pair<int, int>> PixelSet; // (x, y), y downwards

// Stored row first, while at() takes x first. At 48 * 64 * 4 = 12288 bytes, the tests keep theirs
// static rather than on the stack, and each Read overwrites the whole of it.
struct Picture {
    unsigned char rgba[H][W][4]; // rows top-down
    const unsigned char* at(int x, int y) const { return rgba[y][x]; }
};

void StartFrame(uint32_t back)
{
    // Quads still pending outlive a clear, so they are drawn now, into the old picture that the
    // clear then wipes. Without this, leftovers of one case would appear in the next case's
    // picture.
    GfxFlush();
    GfxBackColor = back;
    GfxClearFrame();
}

// Draws what is pending and reads the back buffer; glReadPixels gives the rows bottom-up.
void Read(Picture* picture)
{
    // Primitives wait in the batch until a flush, so reading without it would miss the latest
    // ones. Nothing is cleared or swapped here, so a test can draw more and read the same frame
    // again.
    GfxFlush();
    glFinish();
    static unsigned char rows[H][W][4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    // Picture row y comes from GL row H - 1 - y: the top row 0 is GL row 47.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 4; c++)
                picture->rgba[y][x][c] = rows[H - 1 - y][x][c];
}

// Gives the pixels whose red, green or blue differs from the background by even one step. Alpha is
// not looked at, and something drawn in exactly the background's colour counts as unchanged. For
// 0x000080FF the unchanged pixel is (0, 0, 128).
PixelSet Changed(const Picture& p, uint32_t back)
{
    PixelSet set;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (p.at(x, y)[0] != (back >> 24) || p.at(x, y)[1] != (back >> 16 & 0xFF) || p.at(x, y)[2] != (back >> 8 & 0xFF))
                set.insert({x, y});
    return set;
}

// Both corners belong to the box, unlike in GfxRect: a rectangle from (0,0) to (10,10) is expected
// to fill Box(0, 0, 9, 9), which is 100 pixels.
PixelSet Box(int x0, int y0, int x1, int y1) // inclusive
{
    PixelSet set;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            set.insert({x, y});
    return set;
}

// The set is ordered by x and then y, so equal sets give equal strings; the atlas test relies on
// this when it compares the strings instead of the sets.
std::string Show(const PixelSet& set)
{
    std::string s;
    // Appended piece by piece: gcc 12 at -O2 takes "(" + to_string(...) + ... for an overlapping
    // copy (a false -Wrestrict).
    for (auto& p : set) {
        s += '(';
        s += std::to_string(p.first);
        s += ',';
        s += std::to_string(p.second);
        s += ')';
    }
    return s;
}

} // namespace

TEST(Pixels, PrimitivesFillExactlyTheirPixels)
{
    // A Point case uses only x1 and y1. A Segment is expected to include both its end pixels, but
    // to draw nothing at zero length; a Rect leaves out its right and bottom edges, whichever
    // corners it is given by.
    enum Kind { Point, Segment, Rect };
    struct Case {
        const char* name;
        Kind kind;
        int16_t x1, y1, x2, y2;
        PixelSet expected;
    } cases[] = {
        {"point (5,7)", Point, 5, 7, 0, 0, {{5, 7}}},
        {"point at the corner (0,0)", Point, 0, 0, 0, 0, {{0, 0}}},
        {"point at the far corner", Point, W - 1, H - 1, 0, 0, {{W - 1, H - 1}}},
        {"horizontal (10,5)-(20,5)", Segment, 10, 5, 20, 5, Box(10, 5, 20, 5)},
        {"vertical (3,0)-(3,9)", Segment, 3, 0, 3, 9, Box(3, 0, 3, 9)},
        {"vertical drawn upwards (3,9)-(3,0)", Segment, 3, 9, 3, 0, Box(3, 0, 3, 9)},
        {"zero-length segment", Segment, 30, 30, 30, 30, {}},
        {"rect (0,0)-(10,10)", Rect, 0, 0, 10, 10, Box(0, 0, 9, 9)},
        {"rect mirrored (10,10)-(0,0)", Rect, 10, 10, 0, 0, Box(0, 0, 9, 9)},
        {"rect given top-right to bottom-left", Rect, 10, 0, 0, 10, Box(0, 0, 9, 9)},
        {"empty rect", Rect, 20, 20, 20, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFrame(Black);
        GfxColor = 0xFFFFFFFF;
        if (c.kind == Point)
            GfxPoint(c.x1, c.y1);
        else if (c.kind == Segment)
            GfxSegment(c.x1, c.y1, c.x2, c.y2);
        else
            GfxRect(c.x1, c.y1, c.x2, c.y2);
        static Picture p;
        Read(&p);
        PixelSet changed = Changed(p, Black);
        EXPECT_EQ(changed, c.expected) << "drawn: " << Show(changed);
        // No channel exceeds 255, so a sum of 765 means all three are full: the pixel is opaque
        // white, not an edge blended with the background.
        for (auto& px : changed)
            EXPECT_EQ(p.at(px.first, px.second)[0] + p.at(px.first, px.second)[1] + p.at(px.first, px.second)[2], 3 * 255);
    }
}

TEST(Pixels, ColourWordsAndBlending)
{
    struct Case {
        const char* name;
        uint32_t back, colour;
        // Worked for red at alpha 0x80 over (0, 0, 128): red is 255 * 128/255 = 128, and blue
        // keeps 128 * 127/255, about 64. The tolerance of 1 leaves room for rounding in the blend.
        int r, g, b; // expected, each within 1
    } cases[] = {
        {"opaque red", Black, 0xFF0000FF, 255, 0, 0},
        {"opaque green", Black, 0x00FF00FF, 0, 255, 0},
        {"opaque blue over white", 0xFFFFFFFF, 0x0000FFFF, 0, 0, 255},
        {"white at alpha 0x80 over black: about half", Black, 0xFFFFFF80, 128, 128, 128},
        {"red at alpha 0x80 over the dark blue", 0x000080FF, 0xFF000080, 128, 0, 64},
        {"colour word 0 draws nothing visible", 0x000080FF, 0, 0, 0, 128},
        {"bytes in order: 0x11223344 at full alpha", Black, 0x112233FF, 0x11, 0x22, 0x33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFrame(c.back);
        GfxColor = c.colour;
        // Covers x and y from 2 to 5, so the sample at (4,4) lies inside and the one at (10,10)
        // well outside.
        GfxRect(2, 2, 6, 6);
        static Picture p;
        Read(&p);
        const unsigned char* px = p.at(4, 4);
        EXPECT_NEAR(px[0], c.r, 1);
        EXPECT_NEAR(px[1], c.g, 1);
        EXPECT_NEAR(px[2], c.b, 1);
        // Outside the rectangle the background stays.
        EXPECT_EQ(p.at(10, 10)[0], c.back >> 24);
        EXPECT_EQ(p.at(10, 10)[2], c.back >> 8 & 0xFF);
    }
}

TEST(Pixels, BackgroundIsClearedToTheBackColour)
{
    StartFrame(0x000080FF);
    static Picture p;
    Read(&p);
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 5) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(p.at(x, y)[0], 0);
            EXPECT_EQ(p.at(x, y)[1], 0);
            EXPECT_EQ(p.at(x, y)[2], 128);
        }
}

// Overlapping translucent squares: the picture depends on the order in which they land.
static void DrawManyQuads(int quads, bool flushEach, int* countAfter1366th)
{
    for (int i = 0; i < quads; i++) {
        // The unsigned product wraps and scatters the colours over the quads. Setting the bits of
        // 0x60 in the alpha byte keeps alpha at 0x60 or above, so no quad is invisible.
        GfxColor = (uint32_t)(i * 0x9E3779B1u) | 0x60;
        // The remainders keep x below 60 and y below 44, so every 4 by 4 square lies wholly in the
        // window.
        int16_t x = (int16_t)(i * 7 % (W - 4)), y = (int16_t)(i * 3 % (H - 4));
        GfxRect(x, y, x + 4, y + 4);
        // Index 1365 is the 1366th quad. The count is taken before the flush below, which would
        // empty the batch.
        if (i == 1365 && countAfter1366th != nullptr)
            *countAfter1366th = GfxBatchCount;
        if (flushEach)
            GfxFlush();
    }
}

TEST(Pixels, FullBatchFlushesAndThePictureEqualsOneQuadAtATime)
{
    // Two full batches of 1365 quads and one more, 2731 in all, so the batch overflows twice and
    // the last quad is left for Read to flush.
    const int quads = 2 * 1365 + 1;
    StartFrame(Black);
    int count = -1;
    DrawManyQuads(quads, false, &count);
    // Six vertices are one quad: the batch held only the newest one.
    EXPECT_EQ(count, 6) << "the 1366th quad sent the 1365 before it";
    static Picture batched, single;
    Read(&batched);
    StartFrame(Black);
    DrawManyQuads(quads, true, nullptr);
    Read(&single);
    int differing = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++)
                differing += batched.at(x, y)[c] != single.at(x, y)[c];
    // Exact equality is meant: both runs blend the same squares in the same order, so a quad lost,
    // repeated or moved at a batch boundary would leave different colours.
    EXPECT_EQ(differing, 0);
    // Two blank pictures would also be equal, so this makes sure that much of the 3072 pixels was
    // drawn on.
    EXPECT_GT(Changed(batched, Black).size(), 1000u);
}

TEST(Pixels, ClearFrameKeepsPendingQuadsForTheNextFlush)
{
    StartFrame(Black);
    GfxColor = 0xFFFFFFFF;
    GfxRect(1, 1, 3, 3);
    GfxBackColor = 0x000080FF;
    // The rectangle was queued before this clear and must still appear on top of the new
    // background. StartFrame flushes first because of this behaviour.
    GfxClearFrame();
    static Picture p;
    Read(&p);
    EXPECT_EQ(Changed(p, 0x000080FF), Box(1, 1, 2, 2));
}

TEST(Pixels, TextCellsAtScaleTwo)
{
    StartFrame(Black);
    GfxColor = 0xFFFFFFFF;
    GfxPenX = 10;
    GfxPenY = 20;
    GfxText("12:34", 2);
    static Picture p;
    Read(&p);
    PixelSet changed = Changed(p, Black);
    int perCell[5] = {};
    for (auto& px : changed) {
        // Cells are 6 pixels apart at scale 2: x = 24 gives 14 / 6 = cell 2, column 2. Division
        // rounds towards zero, so x = 9 would also give cell 0; the check below therefore tests x
        // >= 10 itself, and cell < 5 before perCell is indexed.
        int cell = (px.first - 10) / 6;
        ASSERT_TRUE(px.first >= 10 && cell < 5 && px.first - 10 - cell * 6 <= 4 && px.second >= 20 && px.second <= 28)
            << "stray pixel " << px.first << "," << px.second;
        perCell[cell]++;
    }
    EXPECT_GT(perCell[0], 0);
    EXPECT_EQ(perCell[2], 2) << "the colon is two dots";
    EXPECT_TRUE(changed.count({24, 22}) && changed.count({24, 26}));
    // The base of the 1 is a full row of 5 pixels.
    for (int x = 10; x <= 14; x++)
        EXPECT_TRUE(changed.count({x, 28})) << x;
}

TEST(Pixels, EmptyClientAreaDrawsNothingAndFailsNothing)
{
    StartFrame(Black);
    // Takes out errors recorded earlier, so that the check after the drawing sees only its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    GfxUpdateViewport(0, 0);
    GfxColor = 0xFFFFFFFF;
    GfxRect(0, 0, 10, 10);
    GfxText("0x0", 3);
    GfxFlush();
    EXPECT_EQ(GfxBatchCount, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // The size must be put back before reading, and for the tests that run later in the same
    // window.
    GfxUpdateViewport(W, H);
    static Picture p;
    Read(&p);
    EXPECT_TRUE(Changed(p, Black).empty());
    GfxPoint(5, 5);
    // The frame was not cleared since the empty area was tried, so this also shows that drawing
    // works again and that nothing from then turns up late.
    Read(&p);
    EXPECT_EQ(Changed(p, Black), PixelSet({{5, 5}}));
}

// Every glyph at every scale of the atlas, at a few positions: the quad from the atlas covers
// exactly the pixels its strokes cover, and the outline exactly those of the nine copies.
TEST(Pixels, AtlasGlyphsCoverWhatTheirStrokesCover)
{
    const uint32_t back = 0x000080FF;
    const struct { int x, y; } at[] = {{3, 2}, {20, 17}, {41, 6}};
    int compared = 0;
    for (int scale = 1; scale <= 4; scale++) {
        // Code 0 is left out because it would end the string.
        for (int code = 1; code < 256; code++) {
            char text[2] = {(char)code, 0};
            for (const auto& p : at) {
                for (int outline = 0; outline <= 1; outline++) {
                    SCOPED_TRACE(testing::Message() << "code " << code << " scale " << scale << " at " << p.x << ","
                                                    << p.y << (outline ? " outline" : ""));
                    GfxColor = 0xFFFFFFFF;
                    StartFrame(back);
                    // Without outline this runs once, at offset (0,0); with it, over the nine
                    // offsets from -1 to 1 in each direction.
                    for (int dx = -outline; dx <= outline; dx++)
                        for (int dy = -outline; dy <= outline; dy++) {
                            GfxStroke strokes[GfxGlyphStrokesMax];
                            int n = GfxLayoutGlyph((unsigned char)code, p.x + dx, p.y + dy, scale, strokes);
                            for (int i = 0; i < n; i++) {
                                if (strokes[i].dot)
                                    GfxPoint(strokes[i].x0, strokes[i].y0);
                                else
                                    GfxSegment(strokes[i].x0, strokes[i].y0, strokes[i].x1, strokes[i].y1);
                            }
                        }
                    static Picture strokes, quads;
                    Read(&strokes);
                    StartFrame(back);
                    GfxPenX = p.x;
                    GfxPenY = p.y;
                    if (outline)
                        GfxTextOutline(text, (int16_t)scale);
                    else
                        GfxText(text, (int16_t)scale);
                    Read(&quads);
                    PixelSet want = Changed(strokes, back), got = Changed(quads, back);
                    // Only the covered pixels are compared, not their colours. The first mismatch
                    // ends the test, with both pixel lists in the message.
                    ASSERT_EQ(Show(got), Show(want));
                    compared++;
                }
            }
        }
    }
    EXPECT_EQ(compared, 4 * 255 * 3 * 2);
}

// Several texts at once come out as each drawn in turn: where they overlap, where they reach
// past the window's edges, and in a translucent colour, whose overlaps show twice.
TEST(Pixels, PlacedTextsAsEachInTurn)
{
    const uint32_t back = 0x000080FF;
    const struct {
        const char* name;
        uint32_t color;
        GfxPlacedText texts[3];
        // How many of the three texts are used; the entries beyond it are ignored, as in the last
        // case, which passes a text but a count of 0.
        int count;
    } cases[] = {
        {"overlapping", 0xFFFFFFFF, {{2, 2, "12ms\n3.4"}, {6, 5, "88"}, {3, 20, "\t0.5ms"}}, 3},
        {"past the edges", 0x8080FFFF, {{-5, -7, "1234"}, {40, 30, "12345678"}, {-9, 40, "9\n9"}}, 3},
        {"translucent", 0xFF000080, {{2, 2, "12ms"}, {5, 3, "88"}, {0, 0, ""}}, 2},
        {"none", 0xFFFFFFFF, {{2, 2, "1"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GfxColor = c.color;
        StartFrame(back);
        for (int i = 0; i < c.count; i++) {
            GfxPenX = c.texts[i].penX;
            GfxPenY = c.texts[i].penY;
            GfxText(c.texts[i].text, 2);
        }
        static Picture each, together;
        Read(&each);
        StartFrame(back);
        // A pen position that none of the texts uses, to show that GfxTexts leaves the pen where
        // it was.
        GfxPenX = 7;
        GfxPenY = 9;
        GfxTexts(c.texts, c.count, 2);
        EXPECT_EQ(GfxPenX, 7);
        EXPECT_EQ(GfxPenY, 9);
        Read(&together);
        // Guards the comparison below against two blank pictures: something must be drawn exactly
        // when there are texts.
        EXPECT_EQ(Changed(each, back).empty(), c.count == 0);
        // Picture holds only bytes, with no padding, so this compares every channel, alpha
        // included.
        EXPECT_EQ(memcmp(&each, &together, sizeof each), 0);
    }
    GfxColor = 0xFFFFFFFF;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // All the tests draw in this one window, so it must exist before any of them runs.
    GfxSetup("trovik pixel test", W, H);
    int16_t w, h;
    GfxGetSize(&w, &h);
    if (w != W || h != H) {
        fprintf(stderr, "client area %dx%d, wanted %dx%d\n", w, h, W, H);
        return 1;
    }
    if (GfxFlatProgram == -1) {
        fprintf(stderr, "the flat-colour program did not build\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
