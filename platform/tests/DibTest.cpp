// Device-independent bitmaps: the formats in and out, source rows counted
// from the bottom, and damaged headers refused.
#include <cstring>
#include <vector>

#include "GdiFixture.h"

namespace {

// A DIB block: 40-byte header (or 12-byte core header), colour table, bits.
struct Dib {
    // Info and Bits point into this buffer, so they hold only until it is resized or destroyed.
    // The caller of Bits passes the size of header plus colour table.
    std::vector<uint8_t> bytes;
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
    const uint8_t* Bits(size_t infoSize) const { return bytes.data() + infoSize; }
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Low byte first, as the headers store their fields. The four bytes from at must already
    // exist.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 3x2 test picture, top row first, as colour indices into kColours.
const COLORREF kColours[4] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
// No two rows or columns are alike, so a picture drawn upside down or mirrored fails the
// comparison.
const int kPicture[2][3] = {{0, 1, 2}, {3, 0, 1}};

// The picture as a bottom-up DIB of bitCount bits per pixel.
Dib MakeDib(int bitCount, bool core = false) {
    // A full table for the indexed depths (2, 16 or 256 entries) and none for 24 bits, where the
    // pixels carry their own colours.
    int entries = bitCount <= 8 ? 1 << bitCount : 0;
    size_t header = core ? 12 : 40, entry = core ? 3 : 4;
    // Rows are padded to whole 32-bit words. Three pixels at 24 bits are 72 bits: (72 + 31) / 32 =
    // 3 words, or 12 bytes for 9 bytes of data. The indexed depths all fit in 4 bytes.
    size_t stride = ((3 * bitCount + 31) / 32) * 4;
    Dib d;
    // The zero fill matters: the 1-bit and 4-bit cases below OR their pixels in, and header fields
    // not set here must read as uncompressed with a full colour table.
    d.bytes.assign(header + entries * entry + 2 * stride, 0);
    auto& b = d.bytes;
    if (core) {
        // The core header keeps width, height, planes and depth as 16-bit values. They are small
        // enough for the low byte alone, the high bytes staying zero.
        b[0] = 12;
        b[4] = 3;
        b[6] = 2;
        b[8] = 1;
        b[10] = static_cast<uint8_t>(bitCount);
    } else {
        Put32(b, 0, 40);
        Put32(b, 4, 3);
        // A positive height means that the rows are stored bottom-up.
        Put32(b, 8, 2);
        b[12] = 1;
        b[14] = static_cast<uint8_t>(bitCount);
    }
    // At 1 bit there are only two entries, so just red and green get in. Entries are stored blue,
    // green, red.
    for (int i = 0; i < entries && i < 4; ++i) {
        size_t at = header + i * entry;
        b[at] = GetBValue(kColours[i]);
        b[at + 1] = GetGValue(kColours[i]);
        b[at + 2] = GetRValue(kColours[i]);
    }
    uint8_t* bits = b.data() + header + entries * entry;
    for (int row = 0; row < 2; ++row) {
        uint8_t* r = bits + (1 - row) * stride;  // bottom row first
        for (int x = 0; x < 3; ++x) {
            int index = kPicture[row][x];
            COLORREF c = kColours[index];
            switch (bitCount) {
                // The leftmost pixel is the highest bit, and only the index's low bit is kept: the
                // row {3, 0, 1} becomes 1, 0, 1, or 0xA0.
                case 1: r[0] |= static_cast<uint8_t>((index & 1) << (7 - x)); break;
                // The left pixel of each pair takes the high half of the byte, so {0, 1, 2} is
                // stored as 0x01, 0x20.
                case 4: r[x / 2] |= static_cast<uint8_t>(index << (x % 2 ? 0 : 4)); break;
                case 8: r[x] = static_cast<uint8_t>(index); break;
                case 24:
                    r[3 * x] = GetBValue(c);
                    r[3 * x + 1] = GetGValue(c);
                    r[3 * x + 2] = GetRValue(c);
                    break;
            }
        }
    }
    return d;
}

COLORREF Expected(int bitCount, int x, int y) {
    int index = kPicture[y][x];
    // Follows what MakeDib keeps at 1 bit: index 2 turns into 0 (red) and index 3 into 1 (green).
    return kColours[bitCount == 1 ? index & 1 : index];
}

}  // namespace

TEST_F(GdiTest, DibFormatsDrawAndReadBack) {
    for (int bitCount : {1, 4, 8, 24}) {
        for (bool core : {false, true}) {
            Open(3, 2);
            Dib d = MakeDib(bitCount, core);
            // Must agree with the layout in MakeDib, as it is where the pixels start: at 8 bits 40
            // + 256 * 4 = 1064, or 12 + 256 * 3 = 780 with the core header.
            size_t info = (core ? 12 : 40) + (bitCount <= 8 ? (1u << bitCount) * (core ? 3 : 4) : 0);
            ASSERT_EQ(StretchDIBits(dc, 0, 0, 3, 2, 0, 0, 3, 2, d.Bits(info), d.Info(), DIB_RGB_COLORS, SRCCOPY), 2)
                << bitCount;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) EXPECT_EQ(At(x, y), Expected(bitCount, x, y)) << bitCount << core << x << y;
        }
        // And out again at the same depth: the same colours through the table written.
        Close();
        Open(3, 2);
        // The source is 24-bit whatever the depth under test, so every read-back starts from the
        // full colours.
        Dib d = MakeDib(24);
        StretchDIBits(dc, 0, 0, 3, 2, 0, 0, 3, 2, d.Bits(40), d.Info(), DIB_RGB_COLORS, SRCCOPY);
        // GetDIBits needs a bitmap that is not selected into a device context. The end of the loop
        // selects it again and refreshes old.
        SelectObject(dc, old);
        // Room for the header and the largest table. The 0xEE filling makes a table entry that was
        // used but never written show up as a wrong colour.
        std::vector<uint8_t> out(40 + 256 * 4 + 64, 0xEE);
        auto* bi = reinterpret_cast<BITMAPINFO*>(out.data());
        std::memset(out.data(), 0, 40);
        // Width and height stay zero, so the 3 and 2 checked later can only have come from
        // GetDIBits.
        bi->bmiHeader.biSize = 40;
        bi->bmiHeader.biBitCount = static_cast<WORD>(bitCount);
        bi->bmiHeader.biPlanes = 1;
        std::vector<uint8_t> bits(64, 0);
        // 4 and 8 bits take the context's palette as their colour table.
        std::vector<uint8_t> pal(4 + 4 * 4, 0);
        pal[1] = 3;  // version 0x300
        pal[2] = 4;  // entries
        for (int i = 0; i < 4; ++i) {
            // Palette entries run red, green, blue, flags, the reverse of the blue-first order in
            // a DIB's table.
            pal[4 + 4 * i] = GetRValue(kColours[i]);
            pal[5 + 4 * i] = GetGValue(kColours[i]);
            pal[6 + 4 * i] = GetBValue(kColours[i]);
        }
        HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(pal.data()));
        HPALETTE previous = SelectPalette(dc, palette, FALSE);
        ASSERT_EQ(GetDIBits(dc, bitmap, 0, 2, bits.data(), bi, DIB_RGB_COLORS), 2);
        // The palette has to leave the context before it is deleted.
        SelectPalette(dc, previous, FALSE);
        DeleteObject(palette);
        EXPECT_EQ(bi->bmiHeader.biWidth, 3);
        EXPECT_EQ(bi->bmiHeader.biHeight, 2);
        HBITMAP back = CreateBitmap(3, 2, 1, 32, nullptr);
        HDC check = CreateCompatibleDC(nullptr);
        HGDIOBJ prev = SelectObject(check, back);
        // Drawing with the header, table and bits just written tests them together: a wrong index
        // or a wrong entry gives a wrong pixel.
        StretchDIBits(check, 0, 0, 3, 2, 0, 0, 3, 2, bits.data(), bi, DIB_RGB_COLORS, SRCCOPY);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                COLORREF want = Expected(24, x, y), got = GetPixel(check, x, y);
                // One bit leaves black or white, split at half of the largest sum, 765. Red and
                // blue give 255 and green 128, so only the white pixel stays white.
                if (bitCount == 1)
                    EXPECT_EQ(got, (GetRValue(want) + GetGValue(want) + GetBValue(want)) >= 383 ? 0xFFFFFFu : 0u);
                else
                    EXPECT_EQ(got, want) << bitCount << " " << x << "," << y;
            }
        SelectObject(check, prev);
        DeleteDC(check);
        DeleteObject(back);
        old = SelectObject(dc, bitmap);
    }
}

TEST_F(GdiTest, DibSourceRowsCountFromTheBottom) {
    Dib d = MakeDib(24);  // bottom row: white, red, green
    // Source rectangle (0, 0, 3, 1) is the bottom row.
    StretchDIBits(dc, 0, 0, 3, 1, 0, 0, 3, 1, d.Bits(40), d.Info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(At(0, 0), kColours[3]);
    EXPECT_EQ(At(1, 0), kColours[0]);
    // Stretched: each pixel becomes 2x2.
    StretchDIBits(dc, 0, 2, 6, 4, 0, 0, 3, 2, d.Bits(40), d.Info(), DIB_RGB_COLORS, SRCCOPY);
    // The picture now covers (0, 2) to (5, 5). Source pixel (1, 0) fills x 2-3, y 2-3, and (2, 1)
    // fills x 4-5, y 4-5; both are green.
    EXPECT_EQ(At(2, 2), kColours[1]);
    EXPECT_EQ(At(3, 3), kColours[1]);
    EXPECT_EQ(At(5, 5), kColours[1]);
    // A band of rows: only the bottom row is given (first row 0, one row).
    Open(8, 8);
    // The band is placed within the full height of two rows, so the bottom row lands at y = 1. Its
    // white first pixel looks like the background; the green one at x = 2 shows that it was drawn.
    SetDIBitsToDevice(dc, 0, 0, 3, 2, 0, 0, 0, 1, d.Bits(40), d.Info(), DIB_RGB_COLORS);
    EXPECT_EQ(At(0, 1), kColours[3]);
    EXPECT_EQ(At(0, 0), 0xFFFFFFu);  // the top row was not given: untouched
    EXPECT_EQ(At(2, 1), kColours[1]);
    // A top-down DIB: its first stored row is the top.
    Dib top = MakeDib(24);
    // A negative height reverses the meaning of the same stored rows, so white, red, green now
    // comes out on top.
    Put32(top.bytes, 8, static_cast<uint32_t>(-2));
    StretchDIBits(dc, 0, 4, 3, 2, 0, 0, 3, 2, top.Bits(40), top.Info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(At(0, 4), kColours[3]);
    EXPECT_EQ(At(0, 5), kColours[0]);
}

TEST_F(GdiTest, GetDibitsAnswersTheFormatWhenAsked) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    // A zero bit count with no bits buffer asks for the bitmap's own format instead of its pixels.
    ASSERT_NE(GetDIBits(dc, bitmap, 0, 0, nullptr, &bi, DIB_RGB_COLORS), 0);  // still selected: header only
    EXPECT_EQ(bi.bmiHeader.biWidth, 8);
    EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
    EXPECT_EQ(bi.bmiHeader.biSizeImage, 8u * 8 * 4);
}

TEST_F(GdiTest, DamagedDibsAreRefused) {
    Dib good = MakeDib(8);
    size_t size = good.bytes.size();
    // The undamaged block must pass first, or the refusals below would prove nothing. Its size is
    // 40 + 1024 + 2 * 4 = 1072.
    ASSERT_EQ(platform::gdi::DibSize(good.bytes.data(), size), size);
    HBITMAP made = platform::gdi::BitmapFromDib(good.bytes.data(), size);
    ASSERT_NE(made, nullptr);
    DeleteObject(made);
    // Each case alters one header field, the length offered, or both. Offsets are those of the
    // 40-byte header: 4 width, 8 height, 12 planes, 14 depth, 16 compression, 32 colours used. A
    // height of 0x80000000 is the one negative value whose opposite does not fit in 32 bits.
    struct Case {
        const char* what;
        size_t at;       // byte changed, or SIZE_MAX for none
        uint32_t value;  // 32-bit value put there
        size_t length;   // bytes offered
    } cases[] = {
        {"short block", SIZE_MAX, 0, size - 1},
        {"header only", SIZE_MAX, 0, 40},
        {"no header", SIZE_MAX, 0, 3},
        {"bad header size", 0, 39, size},
        {"header past the block", 0, 124, 60},
        {"two planes", 12, 0x00080002, size},
        {"seven bits", 14, 7, size},
        {"run-length", 16, 1, size},
        {"too many colours", 32, 257, size},
        {"colour table past the end", 32, 255, 40 + 255 * 4},
        {"zero width", 4, 0, size},
        {"huge width", 4, 0x7FFFFFFF, size},
        {"huge height", 8, 0x80000000, size},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good.bytes;
        if (c.at != SIZE_MAX) {
            // Planes and depth are 16-bit fields; four bytes written at 14 would spill into the
            // compression field and damage two things at once.
            if (c.at == 12 || c.at == 14) {
                bad[c.at] = static_cast<uint8_t>(c.value);
                bad[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
            } else {
                Put32(bad, c.at, c.value);
            }
        }
        // Only the length passed is shortened, while the buffer keeps its full size, so the
        // refusal has to come from checking that length.
        EXPECT_EQ(platform::gdi::DibSize(bad.data(), c.length), 0u) << c.what;
        EXPECT_EQ(platform::gdi::BitmapFromDib(bad.data(), c.length), nullptr) << c.what;
    }
}
