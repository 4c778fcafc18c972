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
extern int32_t GfxBatchCount; // pending vertices, a multiple of 6

// Window and context (the window lives under platform/).
int GfxSetup(const char* title, int width, int height);
void GfxGetSize(int16_t* width, int16_t* height);
int GfxPumpEvents();

// Primitives, batched.
void GfxPoint(int16_t x, int16_t y);
void GfxSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void GfxRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void GfxQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
void GfxFlush();
int GfxSwapBuffers();
void GfxClearFrame();

// Text in the stroke font at (GfxPenX, GfxPenY), scale pixels per unit.
void GfxText(const char* text, int16_t scale);
