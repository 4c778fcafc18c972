// The stroke font's layout on arbitrary bytes: GfxLayoutText, GfxMeasureText and what GfxText
// puts into the vertex batch (no GL: the atlas is laid out in memory and the batch is read
// before it would be drawn).
//   bytes 0-1: pen x, bytes 2-3: pen y (signed 16 bits), byte 4: scale (low 3 bits + 1),
//   byte 5: capacity of the stroke array (0..255); the rest: the text (cut at a zero byte)
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "font/stroke_font.h"
#include "gfx/gfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6 || size > 4096)
        return 0;
    int16_t penX = (int16_t)(data[0] | data[1] << 8), penY = (int16_t)(data[2] | data[3] << 8);
    int scale = (data[4] & 7) + 1;
    int capacity = data[5];
    // The text in an allocation of its own length, so a read past its end is a fault.
    size_t length = strnlen((const char*)data + 6, size - 6);
    char* text = new char[length + 1];
    memcpy(text, data + 6, length);
    text[length] = 0;

    std::vector<GfxStroke> all(GfxGlyphStrokesMax * (length + 1));
    int total = GfxLayoutText(text, penX, penY, scale, all.data(), (int)all.size());
    FUZZ_CHECK(total >= 0 && total <= (int)all.size(), "%d strokes from %zu bytes", total, length);
    // A small array gets the same first strokes and the same total.
    GfxStroke* some = new GfxStroke[capacity ? capacity : 1];
    int again = GfxLayoutText(text, penX, penY, scale, some, capacity);
    FUZZ_CHECK(again == total, "total %d with capacity %d, %d with room for all", again, capacity, total);
    for (int i = 0; i < capacity && i < total; i++) {
        const GfxStroke &a = some[i], &b = all[i];
        FUZZ_CHECK(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.dot == b.dot, "stroke %d differs", i);
    }
    delete[] some;

    // Where nothing wraps at 16 bits, every stroke lies inside the measured cells.
    int32_t width = 0, height = 0;
    GfxMeasureText(text, scale, &width, &height);
    FUZZ_CHECK(width >= 0 && height >= 6 * scale, "measured %d x %d", width, height);
    if ((int64_t)penX + width + 8 * scale < 32767 && (int64_t)penY + height + 8 * scale < 32767) {
        for (int i = 0; i < total; i++) {
            const GfxStroke& s = all[i];
            FUZZ_CHECK(s.x0 >= penX && s.x1 >= penX && s.y0 >= penY && s.y1 >= penY, "stroke %d left of or above the pen", i);
            FUZZ_CHECK(s.x0 <= penX + width && s.x1 <= penX + width && s.y0 <= penY + height && s.y1 <= penY + height,
                "stroke %d (%d,%d)-(%d,%d) outside %d x %d at (%d,%d)", i, s.x0, s.y0, s.x1, s.y1, width, height, penX, penY);
        }
    }

    // GfxText hands the batch one quad per glyph from the atlas, or one per stroke where the
    // atlas has no glyph: whole quads, never more than one per stroke, and some for any stroke.
    GfxFlush();
    GfxPenX = penX;
    GfxPenY = penY;
    if (total * 6 < GfxBatchCapacity - 7) {
        GfxText(text, (int16_t)scale);
        FUZZ_CHECK(GfxBatchCount % 6 == 0 && GfxBatchCount <= 6 * total && (GfxBatchCount == 0) == (total == 0),
            "%d vertices for %d strokes", GfxBatchCount, total);
    } else {
        GfxText(text, (int16_t)scale); // flushes on the way; must stay inside the batch
        FUZZ_CHECK(GfxBatchCount >= 0 && GfxBatchCount < GfxBatchCapacity, "batch count %d", GfxBatchCount);
    }
    delete[] text;
    return 0;
}
