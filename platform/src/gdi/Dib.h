// Reading and writing device-independent bitmaps (layout in bitmaps.h).
// Every size read from a header is checked against the bytes the caller
// says are there before anything is read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/Dc.h"

namespace platform::gdi {

constexpr size_t kUnknownSize = SIZE_MAX;  // a block from an API caller, trusted

struct DibFormat {
    int width = 0;
    int height = 0;        // rows, always positive
    bool topDown = false;  // the first stored row is the top one
    int bitCount = 0;
    uint32_t masks[3] = {};         // red, green, blue for 16 and 32 bits
    std::vector<uint32_t> colours;  // ARGB of the colour table
    size_t infoSize = 0;            // header, masks and colour table, in bytes
    size_t stride = 0;              // bytes per row
    bool rle = false;               // BI_RLE8 or BI_RLE4 run data
    size_t sizeImage = 0;           // bytes of run data (biSizeImage)
    size_t BitsSize() const { return rle ? sizeImage : stride * static_cast<size_t>(height); }
};

// Parses header and colour table of a DIB whose block has size bytes (or
// kUnknownSize). DIB_PAL_COLORS tables are looked up in dc's palette.
// False for a damaged, unsupported or short header.
bool ParseDib(const void* info, size_t size, UINT usage, const Dc* dc, DibFormat& out);
// rows rows of bits (size bytes, or kUnknownSize) as a top-down bitmap;
// null when the bits are short. Run data is read up to the smaller of size
// and its own biSizeImage; damaged runs end the picture where they break.
// Pixels the runs skip (delta, early end of line or bitmap) are left with
// alpha 0 when holes is set, so that a blit leaves the destination there,
// and take colour 0 otherwise.
std::unique_ptr<Bitmap> DecodeDib(const DibFormat& format, const void* bits, size_t size, int rows,
                                  bool holes = false);
// A 24-bit (or, for monochrome, 1-bit black and white) bottom-up DIB of
// the part r of a bitmap: header, colour table and bits in one block.
std::vector<uint8_t> PackBitmap(const Bitmap& bitmap, const RECT& r, bool mono);
// The header, table and bits of a DIB given as info + bits, in one block
// (rows rows of bits).
std::vector<uint8_t> PackDib(const DibFormat& format, const void* info, const void* bits, int rows);

}  // namespace platform::gdi
