// Device-independent bitmaps: parsing, decoding, encoding, and the DIB
// calls of the API.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/byteorder.h"
#include "gdi/Blit.h"
#include "gdi/Dib.h"
#include "gdi/Metafile.h"

namespace platform::gdi {

namespace {

using byte_order::Get16;
using byte_order::Get32;
using byte_order::Put16;
using byte_order::Put32;

// Largest side and picture we accept; keeps every product below in range
// and a stored picture from asking for gigabytes.
constexpr int kMaxSide = 1 << 15;
// The side limit alone would admit 2^30 pixels. This cap stops at 33,554,432, which is 128 MiB at
// four bytes a pixel: 32768 x 1024 just passes, 32768 x 1025 does not.
constexpr long long kMaxPixels = 1LL << 25;

// Position of the lowest set bit. The test for a zero mask ends the loop, which would otherwise
// never stop; a zero mask gives 0.
int Shift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}
// Length of the run of ones that starts at the lowest set bit: 0x03E0 has Shift 5 and Bits 5.
int Bits(uint32_t mask) {
    mask >>= Shift(mask);
    int n = 0;
    while (mask & 1) mask >>= 1, ++n;
    return n;
}
// Extracts one channel and scales it to 0..255, so that full intensity in a 5-bit mask becomes
// full intensity in ARGB. With five bits, 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
uint32_t Channel(uint32_t v, uint32_t mask) {
    if (!mask) return 0;
    uint32_t c = (v & mask) >> Shift(mask);
    int n = Bits(mask);
    // Wider channels lose their low bits: ten bits holding 1023 give 1023 >> 2 = 255.
    if (n >= 8) return c >> (n - 8);
    // Widen by repeating the top bits.
    uint32_t r = c << (8 - n);
    return (r | (r >> n)) & 0xFF;
}

}  // namespace

// Fills f step by step, so after a false return it may hold a mixture of old and new values. Use f
// only after true; the decoding and packing functions below rely on the limits checked here.
bool ParseDib(const void* info, size_t size, UINT usage, const Dc* dc, DibFormat& f) {
    const auto* p = static_cast<const uint8_t*>(info);
    if (!p || size < 4) return false;
    uint32_t headerSize = Get32(p);
    // The 12-byte header stores unsigned 16-bit sides and has no compression or colour count, so
    // those keep their defaults of BI_RGB and 0.
    bool core = headerSize == 12;
    if (!core && (headerSize < 40 || headerSize > 124)) return false;
    // Must come before the field reads below, which reach as far as byte 35 of a long header.
    if (size < headerSize) return false;
    int planes, bitCount;
    uint32_t compression = BI_RGB, used = 0;
    // 64 bits, so that negating the most negative 32-bit height and multiplying the two sides
    // cannot overflow.
    long long width, height;
    if (core) {
        width = Get16(p + 4);
        height = Get16(p + 6);
        planes = Get16(p + 8);
        bitCount = Get16(p + 10);
    } else {
        width = static_cast<int32_t>(Get32(p + 4));
        height = static_cast<int32_t>(Get32(p + 8));
        planes = Get16(p + 12);
        bitCount = Get16(p + 14);
        compression = Get32(p + 16);
        used = Get32(p + 32);
    }
    // Taken from the sign before the height is made positive; afterwards topDown is the only
    // record of the row order.
    f.topDown = height < 0;
    f.rle = false;
    f.sizeImage = 0;
    if (height < 0) height = -height;
    // The side limits are tested before the product, and zero sides are refused, so stride is
    // never 0 when DecodeDib divides by it.
    if (planes != 1 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        width * height > kMaxPixels)
        return false;
    switch (bitCount) {
        case 4:
        case 8:
            // Run data is stored bottom-up only.
            if (compression == (bitCount == 8 ? BI_RLE8 : BI_RLE4)) {
                // height is already positive here, so a difference from the stored value means
                // that it was negative, that is, top-down.
                if (height != static_cast<int32_t>(Get32(p + 8))) return false;
                f.rle = true;
                f.sizeImage = Get32(p + 20);
                // The length of run data cannot be worked out from width and height, so the header
                // has to state it.
                if (f.sizeImage == 0) return false;
                break;
            }
            // Uncompressed 4 and 8 bit pictures pass the same BI_RGB test as 1 and 24 bit ones.
            [[fallthrough]];
        case 1:
        case 24:
            if (compression != BI_RGB) return false;
            break;
        case 16:
        case 32:
            if (compression != BI_RGB && compression != BI_BITFIELDS) return false;
            break;
        default: return false;
    }
    if (core && (bitCount == 16 || bitCount == 32)) return false;
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(height);
    f.bitCount = bitCount;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    f.stride = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
    size_t at = headerSize;
    if (compression == BI_BITFIELDS) {
        // The masks follow a 40-byte header and sit inside the longer ones.
        if (size < 52) return false;
        for (int i = 0; i < 3; ++i) f.masks[i] = Get32(p + 40 + 4 * i);
        // Moves the start of the colour table behind the three masks; with a longer header they
        // are already counted in headerSize.
        if (headerSize == 40) at += 12;
    } else if (bitCount == 16) {
        // Without explicit masks, 16 bits mean five bits a channel with the top bit unused.
        f.masks[0] = 0x7C00, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;
    } else if (bitCount == 32) {
        f.masks[0] = 0xFF0000, f.masks[1] = 0xFF00, f.masks[2] = 0xFF;
    }
    size_t entries = 0;
    if (bitCount <= 8) {
        size_t full = size_t(1) << bitCount;
        // A table with more entries than a pixel can address is refused. A count of 0 stands for
        // the full table, 256 entries at 8 bits.
        if (used > full) return false;
        entries = used ? used : full;
    } else if (!core) {
        // An optional table of a true-colour DIB: skipped.
        if (used > 256) return false;
        // These entries are never loaded into colours, but they still count towards infoSize,
        // since the pixels come after them.
        entries = used;
    }
    // Palette tables hold 16-bit indices, core tables three bytes of colour, the others four.
    size_t entrySize = usage == DIB_PAL_COLORS ? 2 : core ? 3 : 4;
    // Dividing what is left avoids an overflowing product, and the test against at keeps the
    // subtraction from wrapping. A plain 8-bit DIB with a full table needs 40 + 256 * 4 = 1064
    // bytes.
    if (size != kUnknownSize && (size < at || (size - at) / entrySize < entries)) return false;
    f.colours.clear();
    if (bitCount <= 8) {
        f.colours.resize(entries);
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* e = p + at + i * entrySize;
            if (usage == DIB_PAL_COLORS) {
                // Indices are resolved to colours now, against the palette dc has at this moment.
                // With no dc every entry becomes black.
                f.colours[i] = dc ? dc->Ink(PALETTEINDEX(Get16(e))) : kBlack;
            } else {
                // Entries are stored blue, green, red. The alpha is forced to 255 because
                // DecodeDib takes alpha 0 to mean a pixel that no run has touched.
                f.colours[i] = 0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
            }
        }
    }
    // Also the offset of the pixels when they follow the header directly, which is how
    // BitmapFromDib finds them and PackDib lays them out.
    f.infoSize = at + entries * entrySize;
    return true;
}

namespace {

// Run-length data: pairs of (count, index) runs and escapes (0, 0) end of
// line, (0, 1) end of bitmap, (0, 2, dx, dy) delta and (0, n) n indices
// stored as they are, padded to a word. Rows count from the bottom. Runs
// past the right edge are cut; data that ends early or breaks off in an
// escape ends the picture there.
void DecodeRle(const DibFormat& f, const uint8_t* in, size_t size, Bitmap& out) {
    const bool four = f.bitCount == 4;
    const int width = f.width, height = f.height;
    int x = 0, y = 0;
    // Writes one pixel and advances. An index beyond the table draws black, and x stops at width,
    // so surplus pixels of a run are dropped and do not wrap into the next row.
    auto put = [&](int index) {
        if (x < width && y < height) {
            size_t i = static_cast<size_t>(index);
            out.Row(height - 1 - y)[x] = i < f.colours.size() ? f.colours[i] : kBlack;
        }
        if (x < width) ++x;
    };
    size_t at = 0;
    // at never passes size, so the subtraction cannot wrap. A single leftover byte ends the
    // picture.
    while (y < height && size - at >= 2) {
        int count = in[at], value = in[at + 1];
        at += 2;
        if (count > 0) {
            // A 4-bit run alternates the two halves of its byte, high half first: count 3 with
            // value 0x2A draws 2, 10, 2.
            for (int i = 0; i < count && x < width; ++i) put(four ? (i & 1 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (size - at < 2) return;
            // A delta moves without drawing, so the pixels it passes keep alpha 0. x is held at
            // width; a y past the top ends the outer loop.
            x = std::min(x + in[at], width);
            y += in[at + 1];
            at += 2;
        } else {
            // Two 4-bit indices share a byte, and the total is then rounded up to an even count:
            // five indices take 3 bytes and occupy 4.
            size_t bytes = four ? (static_cast<size_t>(value) + 1) / 2 : static_cast<size_t>(value);
            bytes = (bytes + 1) & ~size_t(1);
            // A literal block that is cut short draws nothing at all, not even the part that is
            // present.
            if (size - at < bytes) return;
            for (int i = 0; i < value; ++i)
                put(four ? (i & 1 ? in[at + i / 2] & 15 : in[at + i / 2] >> 4) : in[at + i]);
            // Skips the padding too; otherwise the next pair would be read one byte off.
            at += bytes;
        }
    }
}

}  // namespace

// For plain rows the first one in data belongs to the band itself, and the flip below is made
// about rows, not f.height, so a partial band comes out as a bitmap of its own.
std::unique_ptr<Bitmap> DecodeDib(const DibFormat& f, const void* data, size_t size, int rows, bool holes) {
    if (!data || rows < 0 || rows > f.height) return nullptr;
    if (f.rle) {
        // Runs cover the whole picture, whatever part of it was asked for.
        auto out = std::make_unique<Bitmap>(f.width, f.height, 0);
        // The pixels start as 0, with alpha 0. With kUnknownSize the minimum is sizeImage, so that
        // field alone bounds the reading.
        DecodeRle(f, static_cast<const uint8_t*>(data), std::min(size, f.sizeImage), *out);
        if (!holes) {
            // Untouched pixels are recognised by their zero alpha and given the first table
            // colour.
            uint32_t zero = f.colours.empty() ? kBlack : f.colours[0];
            for (int y = 0; y < f.height; ++y)
                for (uint32_t* p = out->Row(y); p != out->Row(y) + f.width; ++p)
                    if (!(*p >> 24)) *p = zero;
        }
        return out;
    }
    // Compares whole rows available with rows wanted, by division so that no product can overflow.
    if (size != kUnknownSize && size / f.stride < static_cast<size_t>(rows)) return nullptr;
    auto out = std::make_unique<Bitmap>(f.width, rows, kBlack);
    const auto* bits = static_cast<const uint8_t*>(data);
    // A table may be shorter than the index range, for example 20 entries at 8 bits; indices past
    // its end read as black.
    auto colour = [&](size_t index) { return index < f.colours.size() ? f.colours[index] : kBlack; };
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = bits + static_cast<size_t>(r) * f.stride;
        // A bottom-up DIB stores its lowest row first, so with 3 rows stored row 0 goes to output
        // row 2.
        uint32_t* dst = out->Row(f.topDown ? r : rows - 1 - r);
        for (int x = 0; x < f.width; ++x) {
            switch (f.bitCount) {
                // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 and shifts it
                // right by 5.
                case 1: dst[x] = colour((row[x >> 3] >> (7 - (x & 7))) & 1); break;
                case 4: dst[x] = colour((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
                case 8: dst[x] = colour(row[x]); break;
                case 16: {
                    uint32_t v = Get16(row + 2 * x);
                    dst[x] = 0xFF000000u | (Channel(v, f.masks[0]) << 16) | (Channel(v, f.masks[1]) << 8) |
                             Channel(v, f.masks[2]);
                    break;
                }
                case 24:
                    dst[x] =
                        0xFF000000u | (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
                    break;
                case 32: {
                    uint32_t v = Get32(row + 4 * x);
                    dst[x] = 0xFF000000u | (Channel(v, f.masks[0]) << 16) | (Channel(v, f.masks[1]) << 8) |
                             Channel(v, f.masks[2]);
                    break;
                }
            }
        }
    }
    return out;
}

// The part asked for is first clipped to the bitmap. If nothing is left, the block has a header
// with zero sides and no pixel bytes.
std::vector<uint8_t> PackBitmap(const Bitmap& bitmap, const RECT& rect, bool mono) {
    RECT r = gdi::Intersection(rect, bitmap.Bounds());
    int w = std::max<int>(r.right - r.left, 0), h = std::max<int>(r.bottom - r.top, 0);
    int bitCount = mono ? 1 : 24;
    size_t stride = ((static_cast<size_t>(w) * bitCount + 31) / 32) * 4;
    size_t table = mono ? 8 : 0;
    // The zero fill supplies what is not written below: BI_RGB as compression, black as table
    // entry 0, and the padding of each row. The 1-bit case also depends on it, since it only sets
    // bits.
    std::vector<uint8_t> out(40 + table + stride * h, 0);
    uint8_t* p = out.data();
    Put32(p, 40);
    Put32(p + 4, static_cast<uint32_t>(w));
    Put32(p + 8, static_cast<uint32_t>(h));
    Put16(p + 12, 1);
    Put16(p + 14, static_cast<uint32_t>(bitCount));
    Put32(p + 20, static_cast<uint32_t>(stride * h));
    if (mono) {
        Put32(p + 32, 2);
        Put32(p + 44, 0x00FFFFFF);  // entry 0 black, entry 1 white
    }
    uint8_t* bits = p + 40 + table;
    for (int y = 0; y < h; ++y) {
        // The header height is positive, so the top row of the part must be stored last.
        uint8_t* row = bits + static_cast<size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            uint32_t px = bitmap.Pixel(r.left + x, r.top + y);
            if (mono) {
                // No threshold is applied: every colour other than pure black becomes a white bit.
                if (px & 0xFFFFFF) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                row[3 * x] = static_cast<uint8_t>(px);
                row[3 * x + 1] = static_cast<uint8_t>(px >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(px >> 16);
            }
        }
    }
    return out;
}

// Does no checking of its own. f must come from ParseDib on this same info, and bits must hold the
// computed number of bytes. For run data rows is ignored, as the runs cannot be split.
std::vector<uint8_t> PackDib(const DibFormat& f, const void* info, const void* bits, int rows) {
    size_t bytes = f.rle ? f.sizeImage : f.stride * static_cast<size_t>(std::max(rows, 0));
    std::vector<uint8_t> out(f.infoSize + bytes);
    std::memcpy(out.data(), info, f.infoSize);
    if (bytes) std::memcpy(out.data() + f.infoSize, bits, bytes);
    return out;
}

// Returns the bytes the DIB really occupies, which may be less than size, or 0 if it is invalid or
// its pixels are incomplete.
size_t DibSize(const void* data, size_t size) {
    DibFormat f;
    if (!ParseDib(data, size, DIB_RGB_COLORS, nullptr, f)) return 0;
    size_t need = f.infoSize + f.BitsSize();
    return need <= size ? need : 0;
}

HBITMAP BitmapFromDib(const void* data, size_t size) {
    DibFormat f;
    // DibSize proves that the pixels are all there, but keeps its parsed format to itself, hence
    // the second parse to fill f.
    if (!DibSize(data, size) || !ParseDib(data, size, DIB_RGB_COLORS, nullptr, f)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Leaves holes at its default, so pixels skipped by runs become colour 0 and the new bitmap
    // has no transparent gaps.
    auto pixels = DecodeDib(f, static_cast<const uint8_t*>(data) + f.infoSize, size - f.infoSize, f.height);
    if (!pixels) return nullptr;
    auto b = std::make_shared<BitmapObject>(f.width, f.height, false);
    b->pixels = std::shared_ptr<Bitmap>(std::move(pixels));
    return static_cast<HBITMAP>(AddObject(std::move(b)));
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path) {
    auto b = Find<BitmapObject>(bitmap, OBJ_BITMAP);
    // A handle that names no bitmap yields false before pixels is touched.
    return b && b->pixels->SavePng(path, b->pixels->Bounds());
}

namespace {

// The colour table GetDIBits writes for 4 and 8 bits without a palette.
std::vector<uint32_t> FixedTable(int bitCount) {
    std::vector<uint32_t> t;
    if (bitCount == 4) {
        static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        for (uint32_t c : vga) t.push_back(0xFF000000u | c);
        return t;
    }
    // A 6x6x6 colour cube and a grey ramp.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) t.push_back(0xFF000000u | (r * 51u << 16) | (g * 51u << 8) | (b * 51u));
    // The cube fills 216 entries, so the ramp adds 40 greys, from 8 up to 8 + 39 * 6 = 242.
    for (int i = 0; t.size() < 256; ++i) {
        uint32_t v = static_cast<uint32_t>(8 + i * 6);
        t.push_back(0xFF000000u | (v << 16) | (v << 8) | v);
    }
    return t;
}

// Maps a colour to the index of the table entry with the smallest squared RGB distance. Results
// are remembered, since pictures repeat colours and a full search may visit 256 entries.
class Nearest {
public:
    explicit Nearest(const std::vector<uint32_t>& table) : table_(table) {}
    size_t operator()(uint32_t argb) {
        // Dropping the alpha makes equal colours share one cache entry.
        argb &= 0xFFFFFF;
        auto it = cache_.find(argb);
        if (it != cache_.end()) return it->second;
        size_t best = 0;
        // A negative distance marks that nothing has been compared yet. An empty table therefore
        // gives index 0.
        long bestD = -1;
        for (size_t i = 0; i < table_.size(); ++i) {
            long dr = long((table_[i] >> 16) & 0xFF) - long((argb >> 16) & 0xFF);
            long dg = long((table_[i] >> 8) & 0xFF) - long((argb >> 8) & 0xFF);
            long db = long(table_[i] & 0xFF) - long(argb & 0xFF);
            long d = dr * dr + dg * dg + db * db;
            // The strict comparison lets the lowest index win among equally close or duplicate
            // entries.
            if (bestD < 0 || d < bestD) bestD = d, best = i;
        }
        cache_[argb] = best;
        return best;
    }

private:
    // Held by reference: the table must outlive this object and stay unchanged, or remembered
    // indices would no longer fit it.
    const std::vector<uint32_t>& table_;
    std::unordered_map<uint32_t, size_t> cache_;
};

int RowsDrawn(const DibFormat& f, int rows) { return std::min(rows, f.height); }

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

// Either records the call or draws it. The whole picture is decoded first and Blit then picks and
// scales the source part.
int StretchDIBits(HDC handle, int x, int y, int width, int height, int xSource, int ySource, int widthSource,
                  int heightSource, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    DibFormat f;
    if (!bits || !ParseDib(info, kUnknownSize, usage, dc, f)) return Fail(0, ERROR_INVALID_PARAMETER);
    if (dc->recorder) {
        // The record gets its own copy of header and pixels, so the caller may free or change them
        // afterwards.
        std::vector<uint8_t> dib = PackDib(f, info, bits, f.height);
        Params p;
        // Parameters are recorded in reverse order of the call's arguments, from rop back to x,
        // followed by the DIB.
        p.Long(rop).Short(static_cast<int>(usage)).Short(heightSource).Short(widthSource).Short(ySource);
        p.Short(xSource).Short(height).Short(width).Short(y).Short(x).Bytes(dib.data(), dib.size());
        dc->recorder->Add(META_STRETCHDIB, p);
        return f.height;
    }
    // Cannot be null here: bits was checked, all rows are requested and the size is unknown. Holes
    // are kept so that Blit can leave the destination visible there.
    auto pixels = DecodeDib(f, bits, kUnknownSize, f.height, true);
    BlitSource src;
    src.pixels = pixels.get();
    src.colours = BlitSource::Colours::Fixed;
    src.holes = f.rle;
    // Source rows count from the bottom of a bottom-up DIB.
    int top = f.topDown ? ySource : f.height - ySource - heightSource;
    // Both corners are converted, so the differences carry the mapping's scale and turn negative
    // when it mirrors an axis.
    POINT a = dc->ToDevice(x, y), b = dc->ToDevice(x + width, y + height);
    // For a bottom-up DIB of height 10 with ySource 2 and heightSource 3, top is 10 - 2 - 3 = 5:
    // rows 5 to 7 from the top are rows 4 to 2 from the bottom.
    Blit(*dc, a.x, a.y, b.x - a.x, b.y - a.y, &src, xSource, top, widthSource, heightSource, rop);
    return std::abs(heightSource);
}

int SetDIBitsToDevice(HDC handle, int x, int y, DWORD width, DWORD height, int xSource, int ySource, UINT firstRow,
                      UINT rows, const void* bits, const BITMAPINFO* info, UINT usage) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    DibFormat f;
    if (!bits || !ParseDib(info, kUnknownSize, usage, dc, f) || width > 0x7FFF || height > 0x7FFF)
        return Fail(0, ERROR_INVALID_PARAMETER);
    // The count is clamped while still unsigned, so a huge value cannot turn negative in the
    // conversion to int.
    int n = RowsDrawn(f, static_cast<int>(std::min<UINT>(rows, 0x7FFF)));
    // Runs hold the whole picture in one band.
    if (f.rle) n = f.height;
    // In these two cases the data is taken to begin with its own first row.
    if (f.topDown || f.rle) firstRow = 0;
    if (dc->recorder) {
        std::vector<uint8_t> dib = PackDib(f, info, bits, n);
        Params p;
        p.Short(static_cast<int>(usage)).Short(n).Short(static_cast<int>(firstRow)).Short(ySource).Short(xSource);
        p.Short(static_cast<int>(height))
            .Short(static_cast<int>(width))
            .Short(y)
            .Short(x)
            .Bytes(dib.data(), dib.size());
        dc->recorder->Add(META_SETDIBTODEV, p);
        return n;
    }
    // The band is decoded as a picture of n rows, with the format otherwise unchanged.
    DibFormat band = f;
    band.height = n;
    auto pixels = DecodeDib(band, bits, kUnknownSize, n, true);
    if (!pixels) return 0;
    BlitSource src;
    src.pixels = pixels.get();
    src.colours = BlitSource::Colours::Fixed;
    src.holes = f.rle;
    int w = static_cast<int>(width), h = static_cast<int>(height);
    // Only the position goes through the mapping; width and height are used as device pixels,
    // unlike in StretchDIBits.
    POINT at = dc->ToDevice(x, y);
    if (f.topDown) {
        Blit(*dc, at.x, at.y, w, h, &src, xSource, ySource, w, h, SRCCOPY);
        return n;
    }
    // Rows are counted from the bottom: the band holds rows firstRow ..
    // firstRow + n - 1 of the whole picture.
    int lo = std::max<int>(ySource, static_cast<int>(firstRow));
    // lo and hi bound the rows that are both requested and present in the band, hi excluded.
    int hi = std::min<int>(ySource + h, static_cast<int>(firstRow) + n);
    // Example: rows 2 to 5 wanted (ySource 2, h 4), band rows 4 to 6 (firstRow 4, n 3). lo is 4
    // and hi is 6, so two rows go to offset 2 + 4 - 6 = 0, taken from band row 3 - 6 + 4 = 1,
    // since band row 0 is picture row 6.
    if (lo < hi)
        Blit(*dc, at.x, at.y + ySource + h - hi, w, hi - lo, &src, xSource, n - hi + static_cast<int>(firstRow), w,
             hi - lo, SRCCOPY);
    return n;
}

// Works in stages: with no bit count it only describes the bitmap, with null bits it fills in
// header and colour table, and otherwise it converts the rows as well.
int GetDIBits(HDC handle, HBITMAP bitmap, UINT firstRow, UINT rows, void* bits, BITMAPINFO* info, UINT usage) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    auto b = Find<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!b) return Fail(0);
    if (!info || info->bmiHeader.biSize < 40) return Fail(0, ERROR_INVALID_PARAMETER);
    BITMAPINFOHEADER& h = info->bmiHeader;
    const Bitmap& px = *b->pixels;
    int w = px.Width(), height = px.Height();
    if (h.biBitCount == 0) {
        h.biWidth = w;
        h.biHeight = height;
        h.biPlanes = 1;
        // Suggests the format: 1 bit for a monochrome bitmap, 8 on a palette display, 32
        // otherwise.
        h.biBitCount = static_cast<WORD>(b->mono ? 1 : PaletteDisplay() ? 8 : 32);
        h.biCompression = BI_RGB;
        h.biClrUsed = 0;
        h.biSizeImage = static_cast<DWORD>(((w * h.biBitCount + 31) / 32) * 4 * height);
        return height;
    }
    int bitCount = h.biBitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return Fail(0, ERROR_INVALID_PARAMETER);
    // The sign must be read before biHeight is overwritten; it selects the row order and is kept
    // in the answer.
    bool topDown = h.biHeight < 0;
    h.biWidth = w;
    h.biHeight = topDown ? -height : height;
    h.biPlanes = 1;
    size_t stride = ((static_cast<size_t>(w) * bitCount + 31) / 32) * 4;
    h.biSizeImage = static_cast<DWORD>(stride * height);
    // The colour table.
    std::vector<uint32_t> table;
    if (bitCount == 1) {
        table = {kBlack, kWhite};
    } else if (bitCount <= 8) {
        const auto& pal = dc->state.palette;
        // A palette the caller selected becomes the table; with the default one, the fixed table
        // is used.
        if (pal.object && pal.handle != Stock(DEFAULT_PALETTE)) {
            for (const PALETTEENTRY& e : pal.object->entries)
                table.push_back(0xFF000000u | (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue);
            // Entries that a pixel of this depth could not address are cut: a 256-colour palette
            // keeps 16 at 4 bits.
            table.resize(std::min<size_t>(table.size(), size_t(1) << bitCount));
        } else {
            table = FixedTable(bitCount);
        }
    }
    auto* quads = reinterpret_cast<uint8_t*>(info->bmiColors);
    if (bitCount <= 8) {
        // 0 stands for a full table: 20 entries at 8 bits are reported as 20, 256 entries as 0.
        h.biClrUsed = static_cast<DWORD>(table.size() == (size_t(1) << bitCount) ? 0 : table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            if (usage == DIB_PAL_COLORS) {
                // Entry i simply refers to palette index i, as the pixels are matched against the
                // table in that same order.
                Put16(quads + 2 * i, static_cast<uint32_t>(i));
            } else {
                quads[4 * i] = static_cast<uint8_t>(table[i]);
                quads[4 * i + 1] = static_cast<uint8_t>(table[i] >> 8);
                quads[4 * i + 2] = static_cast<uint8_t>(table[i] >> 16);
                quads[4 * i + 3] = 0;
            }
        }
    } else if (h.biCompression == BI_BITFIELDS) {
        uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (bitCount == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        for (int i = 0; i < 3; ++i) Put32(quads + 4 * i, masks[i]);
    } else {
        h.biCompression = BI_RGB;
    }
    // The header and table are complete at this point, which is all a call without a buffer asks
    // for.
    if (!bits) return height;
    // Without this test the subtraction in the next line would wrap for a firstRow past the end.
    if (firstRow >= static_cast<UINT>(height)) return 0;
    int n = static_cast<int>(std::min<UINT>(rows, static_cast<UINT>(height) - firstRow));
    Nearest nearest(table);
    auto* out = static_cast<uint8_t*>(bits);
    for (int k = 0; k < n; ++k) {
        // Row k of the output is row firstRow + k counted from the bottom
        // (from the top for a top-down DIB).
        int y = topDown ? static_cast<int>(firstRow) + k : height - 1 - (static_cast<int>(firstRow) + k);
        uint8_t* row = out + static_cast<size_t>(k) * stride;
        // The 1 and 4 bit cases merge pixels into shared bytes with OR, so old buffer contents
        // would show through. It also zeroes the padding.
        std::memset(row, 0, stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = px.Pixel(x, y);
            switch (bitCount) {
                case 1:
                    // The table is black and white here, so the index is itself the bit; a colour
                    // equally far from both becomes black.
                    if (nearest(p)) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                    break;
                case 4: row[x >> 1] |= static_cast<uint8_t>(nearest(p) << ((x & 1) ? 0 : 4)); break;
                case 8: row[x] = static_cast<uint8_t>(nearest(p)); break;
                case 16: {
                    // Keeps the top five bits of each channel, matching the default masks:
                    // 0xFF0000 becomes 31 << 10 = 0x7C00.
                    uint32_t v = (((p >> 19) & 31) << 10) | (((p >> 11) & 31) << 5) | ((p >> 3) & 31);
                    Put16(row + 2 * x, v);
                    break;
                }
                case 24:
                    row[3 * x] = static_cast<uint8_t>(p);
                    row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
                    row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
                    break;
                case 32: Put32(row + 4 * x, p & 0xFFFFFF); break;
            }
        }
    }
    return n;
}
