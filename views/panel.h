#pragma once
// What the graph and histogram panels share.
#include <cstdint>

// Colour words of both panels.
constexpr uint32_t White = 0xFFFFFFFF, Black = 0x000000FF;

// A pixel coordinate cut to the kit's 16 bits, as the primitives take it.
inline int16_t Pixel(int64_t v)
{
    return (int16_t)v;
}
