#pragma once
// The packaged 48 x 48 icon as 0xAARRGGBB words, rows from the top; the source that defines
// them is generated at build time from packaging/trovik-48.png.
#include <cstdint>

extern const int TrovikIconWidth, TrovikIconHeight;
extern const uint32_t TrovikIconArgb[];
