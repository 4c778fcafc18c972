// The vertex batch and the primitives' geometry, read from GfxBatchPositions before any flush.
// No GL context here: a flush empties the batch without drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/gfx.h"

namespace {

struct Corners {
    float x0, y0, x1, y1, x2, y2, x3, y3;
};

// The quad of vertices first..first+5: triangle P0 P1 P2, then P2 P1 P3.
void ExpectQuad(int first, const Corners& c)
{
    const float want[6][2] = {{c.x0, c.y0}, {c.x1, c.y1}, {c.x2, c.y2}, {c.x2, c.y2}, {c.x1, c.y1}, {c.x3, c.y3}};
    for (int v = 0; v < 6; v++) {
        SCOPED_TRACE(testing::Message() << "vertex " << first + v);
        EXPECT_FLOAT_EQ(GfxBatchPositions[first + v][0], want[v][0]);
        EXPECT_FLOAT_EQ(GfxBatchPositions[first + v][1], want[v][1]);
        EXPECT_EQ(GfxBatchPositions[first + v][2], 0.0f);
    }
}

void EmptyBatch()
{
    GfxFlush();
    ASSERT_EQ(GfxBatchCount, 0);
}

} // namespace

TEST(Batch, PrimitiveGeometry)
{
    enum Kind { Point, Segment, Rect };
    struct Case {
        const char* name;
        Kind kind;
        int16_t x1, y1, x2, y2;
        Corners quad;
    } cases[] = {
        // a point fills the square of its pixel
        {"point (5, 7)", Point, 5, 7, 0, 0, {5, 7, 6, 7, 5, 8, 6, 8}},
        {"point (0, 0)", Point, 0, 0, 0, 0, {0, 0, 1, 0, 0, 1, 1, 1}},
        {"point (-3, 2)", Point, -3, 2, 0, 0, {-3, 2, -2, 2, -3, 3, -2, 3}},
        // segments reach half a pixel past both end pixels' centres, one pixel wide
        {"horizontal (10,5)-(20,5)", Segment, 10, 5, 20, 5, {10, 6, 10, 5, 21, 6, 21, 5}},
        {"vertical (3,0)-(3,9)", Segment, 3, 0, 3, 9, {3, 0, 4, 0, 3, 10, 4, 10}},
        {"leftward (20,5)-(10,5)", Segment, 20, 5, 10, 5, {21, 5, 21, 6, 10, 5, 10, 6}},
        {"one-pixel step (0,0)-(1,0)", Segment, 0, 0, 1, 0, {0, 1, 0, 0, 2, 1, 2, 0}},
        // no half-pixel shift: column x2 and row y2 are outside
        {"rect (0,0)-(10,10)", Rect, 0, 0, 10, 10, {0, 0, 10, 0, 0, 10, 10, 10}},
        {"rect mirrored (10,10)-(0,0)", Rect, 10, 10, 0, 0, {10, 10, 0, 10, 10, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyBatch();
        if (c.kind == Point)
            GfxPoint(c.x1, c.y1);
        else if (c.kind == Segment)
            GfxSegment(c.x1, c.y1, c.x2, c.y2);
        else
            GfxRect(c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(GfxBatchCount, 6);
        ExpectQuad(0, c.quad);
    }
}

TEST(Batch, DiagonalSegmentIsOnePixelWideAndReachesHalfAPixelPast)
{
    EmptyBatch();
    GfxSegment(0, 0, 3, 4); // length 5, direction (0.6, 0.8)
    ASSERT_EQ(GfxBatchCount, 6);
    // S = centre of (0,0) minus half the direction, E = centre of (3,4) plus half of it.
    float sx = 0.5f - 0.3f, sy = 0.5f - 0.4f, ex = 3.5f + 0.3f, ey = 4.5f + 0.4f;
    float nx = 0.5f * 0.8f, ny = -0.5f * 0.6f;
    ExpectQuad(0, {sx - nx, sy - ny, sx + nx, sy + ny, ex - nx, ey - ny, ex + nx, ey + ny});
    float side = std::hypot(GfxBatchPositions[1][0] - GfxBatchPositions[0][0],
        GfxBatchPositions[1][1] - GfxBatchPositions[0][1]);
    EXPECT_NEAR(side, 1.0f, 1e-6);
}

TEST(Batch, ZeroLengthSegmentAppendsNothing)
{
    EmptyBatch();
    GfxSegment(7, 7, 7, 7);
    GfxSegment(-32768, 0, -32768, 0);
    EXPECT_EQ(GfxBatchCount, 0);
}

TEST(Batch, ColourIsTakenWhenAppendedAndLaterChangesDoNotReachIt)
{
    EmptyBatch();
    GfxColor = 0xFF0000FF;
    GfxPoint(1, 1);
    GfxColor = 0x00FF0080;
    GfxRect(0, 0, 2, 2);
    GfxColor = 0x12345678; // a change alone appends nothing
    ASSERT_EQ(GfxBatchCount, 12);
    for (int v = 0; v < 12; v++) {
        SCOPED_TRACE(v);
        EXPECT_EQ(GfxBatchColors[v], v < 6 ? 0xFF0000FFu : 0x00FF0080u);
    }
    GfxColor = 0;
}

TEST(Batch, The1366thQuadSendsTheFull1365First)
{
    EmptyBatch();
    for (int i = 0; i < 1365; i++)
        GfxPoint((int16_t)i, 0);
    EXPECT_EQ(GfxBatchCount, 8190); // the last two slots are never filled
    ExpectQuad(8184, {1364, 0, 1365, 0, 1364, 1, 1365, 1});
    GfxPoint(100, 200);
    EXPECT_EQ(GfxBatchCount, 6);
    ExpectQuad(0, {100, 200, 101, 200, 100, 201, 101, 201});
}

TEST(Batch, ClearFrameKeepsPendingVerticesAndEmptyFlushIsHarmless)
{
    EmptyBatch();
    GfxFlush();
    EXPECT_EQ(GfxBatchCount, 0);
    GfxRect(1, 2, 3, 4);
    GfxClearFrame();
    EXPECT_EQ(GfxBatchCount, 6);
    ExpectQuad(0, {1, 2, 3, 2, 1, 4, 3, 4});
}
