#pragma once
// The drawing kit: one window with a GL context, a vertex batch of pixel-space primitives and
// a stroke font. Main thread only.
#include <cstdint>

// Colour words are 0xRRGGBBAA; alpha 0xFF is opaque.
extern uint32_t GfxColor; // colour of every vertex appended from now on
extern uint32_t GfxBackColor; // colour the frame is cleared to
extern int32_t GfxPenX; // text pen: left of the first cell, and where a newline returns
extern int32_t GfxPenY; // text pen: top of the first line
extern float GfxHalfLineWidth; // 0.5: every point and segment is one pixel wide

enum { GfxBatchCapacity = 8192 };
extern float GfxBatchPositions[GfxBatchCapacity][3];
extern uint32_t GfxBatchColors[GfxBatchCapacity];
// Per vertex: glyph atlas point (s, t in 0..1, 0, 0), or for a column strip the pixel from
// its top-left corner and its first row of GfxStripTexels (x, y, row, 1).
extern float GfxBatchTexCoords[GfxBatchCapacity][4];
extern int32_t GfxBatchCount; // pending vertices, a multiple of 6
// Bytes of the vertex buffer: the three arrays one after another.
constexpr long GfxBatchBytes = (long)(sizeof GfxBatchPositions + sizeof GfxBatchColors + sizeof GfxBatchTexCoords);

// Opens the window of platform/window.h and sets up the GL in it; its events come from
// WindowNextEvent.
int GfxSetup(const char* title, int width, int height);
// The client size; the viewport follows it.
void GfxGetSize(int16_t* width, int16_t* height);

// Primitives, batched.
void GfxPoint(int16_t x, int16_t y);
void GfxSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void GfxRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void GfxQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
// The pixels of a width x height box at (x, y) whose texels in the glyph atlas, from (atlasX,
// atlasY), are covered; the others stay as they are.
void GfxMaskQuad(int32_t x, int32_t y, int width, int height, int atlasX, int atlasY);
void GfxFlush();
int GfxSwapBuffers();
void GfxClearFrame();
// Draws what is batched and reads the back buffer, rows bottom-up, 4 bytes RGBA per pixel.
void GfxReadFrame(int16_t width, int16_t height, unsigned char* rgba);

// A column strip: one quad for many one-pixel-wide vertical segments side by side, column i at
// x = left + i; GfxStripColumn (x, y1, y2) draws what GfxSegment (x, y1, x, y2) draws, in
// GfxColor, once per column, columns in any order. The strip reaches the batch, in its place
// among the other primitives, at GfxEndStrip; nothing else may be drawn in between.
void GfxBeginStrip(int16_t left, int count);
void GfxStripColumn(int16_t x, int16_t y1, int16_t y2);
void GfxEndStrip();
// What the strips hold: per column two texels, its colour word and its rows (first in the high
// half, last in the low; first > last: nothing). GfxStripTexelsWidth texels per row.
enum { GfxStripTexelsWidth = 4096, GfxStripTexelsRows = 256 };
extern uint32_t GfxStripTexels[GfxStripTexelsRows][GfxStripTexelsWidth];

// Text in the stroke font at (GfxPenX, GfxPenY), scale pixels per unit.
void GfxText(const char* text, int16_t scale);
// What GfxText draws with the pen moved by -1, 0 and 1 pixel in both directions, all nine at
// once: a text's outline, to be drawn before the text itself.
void GfxTextOutline(const char* text, int16_t scale);
// GfxTextOutline in outline, then GfxText in face; GfxColor is left as it was.
void GfxTextWithOutline(const char* text, int16_t scale, uint32_t outline, uint32_t face);
// A text and its pen, for GfxTexts.
struct GfxPlacedText {
    int32_t penX, penY;
    const char* text;
};
// What GfxText draws for each of the texts in turn, at its own pen, in GfxColor (opaque: where
// texts overlap, which came last does not show); the pen is left as it was.
void GfxTexts(const GfxPlacedText* texts, int count, int16_t scale);
