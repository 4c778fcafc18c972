#pragma once
// The window's client size that every panel lays itself out in.
#include <cstdint>

extern int16_t WindowWidth; // client width in pixels, fetched at the start of every frame
extern int16_t WindowHeight; // client height in pixels, fetched the same way
