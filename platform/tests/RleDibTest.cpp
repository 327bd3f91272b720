// Run-length DIBs (BI_RLE8, BI_RLE4) through StretchDIBits,
// SetDIBitsToDevice and the DIB records of metafiles: runs, absolute runs,
// end of line and bitmap, delta, skipped pixels left alone, and damaged run
// data that ends the picture without reading past its block.
#include <cstring>
#include <string>
#include <vector>

#include "GdiFixture.h"
#include "platform/metafiles.h"

namespace {

// Draws a table of small run-length pictures by each route and compares the pixels with rows of
// letters. Info builds the header and colours, Fill paints the target blue, the picture is drawn
// directly or by playing a metafile, and Expect reads the result back through Shown. Fill has to
// run before each draw, because skipped pixels keep whatever was there. Further tests assemble
// metafile records by hand, offer headers that must be refused, and turn a packed DIB into a
// bitmap.
constexpr int kWidth = 4, kHeight = 3;
const COLORREF kTable[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0)};
// Blue is not in kTable, so an untouched pixel cannot be mistaken for one drawn with index 0,
// which is black.
const COLORREF kBackground = RGB(0, 0, 255);

// Stores v low byte first, as DIB headers hold it; b must already reach at + 4 bytes.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Header and the four-colour table of a 4x3 run-length DIB.
std::vector<uint8_t> Info(int bitCount, size_t sizeImage, int height = kHeight) {
    // The zero fill supplies the header fields not written below and the high bytes of the 16-bit
    // plane and bit counts.
    std::vector<uint8_t> b(40 + 16, 0);
    Put32(b, 0, 40);
    Put32(b, 4, kWidth);
    // A negative height is stored in two's complement, -3 as 0xFFFFFFFD, which marks a top-down
    // DIB.
    Put32(b, 8, static_cast<uint32_t>(height));
    b[12] = 1;
    b[14] = static_cast<uint8_t>(bitCount);
    Put32(b, 16, bitCount == 8 ? BI_RLE8 : BI_RLE4);
    Put32(b, 20, static_cast<uint32_t>(sizeImage));
    // The count of colours used. Left at 0, an 8-bit DIB would mean 256 entries, and a packed
    // DIB's runs would be expected far beyond these 16 table bytes.
    Put32(b, 32, 4);
    for (int i = 0; i < 4; ++i) {
        // Table entries run blue, green, red, unused; a COLORREF has red in its lowest byte.
        b[40 + 4 * i] = GetBValue(kTable[i]);
        b[41 + 4 * i] = GetGValue(kTable[i]);
        b[42 + 4 * i] = GetRValue(kTable[i]);
    }
    return b;
}

struct Case {
    const char* what;
    int bitCount;
    std::vector<uint8_t> runs;
    const char* rows[kHeight];  // top row first: k w r g by colour, - untouched
    size_t sizeImage = 0;       // 0: the size of runs
};

// Rows fill from the bottom up, so the first run of a case lands in rows[2]. A nonzero first byte
// is a repeat count; a zero one starts an escape: 0 ends the line, 1 the bitmap, 2 is a delta, and
// 3 or more counts absolute pixels.
const std::vector<Case>& Cases() {
    // The delta case, traced: 1,2 puts red at x 0 of the bottom row and leaves x at 1; 0,2,2,1
    // moves two right and one up; 1,3 then puts green at x 3 of the middle row.
    static const std::vector<Case> cases = {
        {"runs and end of line", 8, {3, 2, 1, 3, 0, 0, 4, 1, 0, 0, 2, 0, 0, 1}, {"kk--", "wwww", "rrrg"}},
        {"absolute runs padded to a word",
         8,
         {0, 3, 2, 3, 1, 0, 0, 0, 0, 4, 0, 1, 2, 3, 0, 1},
         {"----", "kwrg", "rgw-"}},
        {"delta skips pixels and rows", 8, {1, 2, 0, 2, 2, 1, 1, 3, 0, 1}, {"----", "---g", "r---"}},
        {"runs past the right edge are cut", 8, {6, 2, 1, 3, 0, 0, 1, 3, 0, 1}, {"----", "g---", "rrrr"}},
        {"no end of bitmap", 8, {2, 3}, {"----", "----", "gg--"}},
        {"absolute run cut short", 8, {1, 2, 0, 5, 1, 1}, {"----", "----", "r---"}},
        {"delta cut short", 8, {1, 2, 0, 2, 1}, {"----", "----", "r---"}},
        {"odd byte at the end", 8, {1, 2, 0, 0, 3}, {"----", "----", "r---"}},
        {"delta beyond the top", 8, {0, 2, 0, 5, 4, 2}, {"----", "----", "----"}},
        {"lines beyond the top", 8, {0, 0, 0, 0, 0, 0, 0, 0, 4, 2}, {"----", "----", "----"}},
        {"runs read no further than biSizeImage", 8, {2, 3, 0, 0, 2, 2}, {"----", "----", "gg--"}, 2},
        {"rle4 runs alternate and absolute nibbles",
         4,
         {4, 0x23, 0, 0, 0, 3, 0x12, 0x30, 0, 0, 3, 0x10, 0, 1},
         {"wkw-", "wrg-", "rgrg"}},
        {"rle4 absolute run cut short", 4, {2, 0x11, 0, 5, 0x12}, {"----", "----", "ww--"}},
    };
    return cases;
}

}  // namespace

class RleDibTest : public GdiTest {
protected:
    void Fill() {
        RECT all{0, 0, 8, 8};
        HBRUSH blue = CreateSolidBrush(kBackground);
        FillRect(dc, &all, blue);
        DeleteObject(blue);
    }
    // Reads row y back as letters; a colour outside both the table and the background stays '?',
    // so it fails the comparison visibly.
    std::string Shown(int y) const {
        std::string s;
        for (int x = 0; x < kWidth; ++x) {
            COLORREF c = At(x, y);
            char ch = '?';
            for (int i = 0; i < 4; ++i) {
                if (c == kTable[i]) ch = "kwrg"[i];
            }
            if (c == kBackground) {
                ch = '-';
            }
            s += ch;
        }
        return s;
    }
    // Checks the picture and also the rest of the 8x8 area that Fill painted, so a run spilling
    // past the right or bottom edge is noticed.
    void Expect(const Case& c, const char* how) {
        for (int y = 0; y < kHeight; ++y) EXPECT_EQ(Shown(y), c.rows[y]) << c.what << ", " << how << ", row " << y;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (x >= kWidth || y >= kHeight) {
                    EXPECT_EQ(At(x, y), kBackground) << c.what << ", " << how;
                }
            }
        }
    }
};

TEST_F(RleDibTest, RunsDrawThroughEveryDibPath) {
    for (const Case& c : Cases()) {
        // Only the biSizeImage case sets its own size: it declares 2 of its 6 bytes, so the red
        // run after the first pair must not appear.
        auto info = Info(c.bitCount, c.sizeImage ? c.sizeImage : c.runs.size());
        const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
        // An exact-size copy, so that a read past the runs is caught.
        std::vector<uint8_t> runs(c.runs);

        Fill();
        // The full height is expected even for damaged runs: the picture ends early, but the call
        // still succeeds.
        EXPECT_EQ(StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, runs.data(), bmi, DIB_RGB_COLORS,
                                SRCCOPY),
                  kHeight)
            << c.what;
        Expect(c, "StretchDIBits");

        Fill();
        EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, runs.data(), bmi, DIB_RGB_COLORS),
                  kHeight)
            << c.what;
        Expect(c, "SetDIBitsToDevice");

        // Both calls recorded, stored, read back and played.
        for (int call = 0; call < 2; ++call) {
            // A null name keeps the metafile in memory.
            HDC rec = CreateMetaFileA(nullptr);
            if (call == 0)
                StretchDIBits(rec, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, runs.data(), bmi, DIB_RGB_COLORS,
                              SRCCOPY);
            else
                SetDIBitsToDevice(rec, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, runs.data(), bmi, DIB_RGB_COLORS);
            HMETAFILE recorded = CloseMetaFile(rec);
            // The first call, with no buffer, only asks for the size that the second one fills.
            std::vector<uint8_t> bytes(GetMetaFileBitsEx(recorded, 0, nullptr));
            GetMetaFileBitsEx(recorded, static_cast<UINT>(bytes.size()), bytes.data());
            // The recording is gone before playback, so what is drawn can come only from the
            // stored bytes.
            DeleteMetaFile(recorded);
            HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
            ASSERT_NE(mf, nullptr) << c.what;
            Fill();
            EXPECT_TRUE(PlayMetaFile(dc, mf));
            Expect(c, call == 0 ? "played StretchDIB record" : "played SetDIBitsToDevice record");
            DeleteMetaFile(mf);
        }
    }
}

TEST_F(RleDibTest, RecordsWhoseRunsClaimMoreThanTheyHoldDrawWhatIsThere) {
    // Stored bytes from elsewhere: biSizeImage says 4000 bytes, the record
    // holds four. The runs are read to the record's end and no further.
    for (uint16_t function : {uint16_t(META_STRETCHDIB), uint16_t(META_SETDIBTODEV)}) {
        auto dib = Info(8, 4000);
        dib.insert(dib.end(), {2, 3, 1, 2});
        std::vector<uint16_t> words;
        // Parameters are stored last to first. The raster operation leads, low word first: 0x0020,
        // 0x00CC is SRCCOPY, 0x00CC0020.
        if (function == META_STRETCHDIB)
            words = {0x0020, 0x00CC, DIB_RGB_COLORS, kHeight, kWidth, 0, 0, kHeight, kWidth, 0, 0};
        else
            words = {DIB_RGB_COLORS, kHeight, 0, 0, 0, kHeight, kWidth, 0, 0};
        // The DIB has 56 + 4 = 60 bytes, an even number, so dib[i + 1] stays inside it.
        for (size_t i = 0; i < dib.size(); i += 2) words.push_back(static_cast<uint16_t>(dib[i] | (dib[i + 1] << 8)));
        // A record's size is in words and counts its own three-word head: 3 + 11 + 30 = 44 for the
        // stretch record, 3 + 9 + 30 = 42 for the other.
        uint32_t record = static_cast<uint32_t>(3 + words.size());
        // The nine-word file header; word 3 is filled in below and word 6 is the largest record's
        // size.
        std::vector<uint16_t> all = {1, 9, 0x300, 0, 0, 0, static_cast<uint16_t>(record), 0, 0};
        all.insert(all.end(), {static_cast<uint16_t>(record), static_cast<uint16_t>(record >> 16), function});
        all.insert(all.end(), words.begin(), words.end());
        // The closing record: three words long, function 0.
        all.insert(all.end(), {3, 0, 0});
        // The file's length in words is known only now: 9 + 44 + 3 = 56 for the stretch record.
        all[3] = static_cast<uint16_t>(all.size());
        std::vector<uint8_t> bytes;
        for (uint16_t w : all) bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
        ASSERT_NE(mf, nullptr);
        Fill();
        EXPECT_TRUE(PlayMetaFile(dc, mf));
        // 2,3 gives two green pixels and 1,2 one red; the fourth pixel has no data and stays blue.
        EXPECT_EQ(Shown(2), "ggr-") << function;
        EXPECT_EQ(Shown(1), "----") << function;
        DeleteMetaFile(mf);
    }
}

TEST_F(RleDibTest, RunHeadersThatCannotHoldRunsAreRefused) {
    // Sound 8-bit runs that would turn the bottom row white, so a header accepted by mistake shows
    // in the pixels.
    std::vector<uint8_t> runs = {4, 1, 0, 1};
    struct Bad {
        const char* what;
        int bitCount;
        uint32_t compression;
        int height;
        size_t sizeImage;
    } bad[] = {
        {"rle8 with 4 bits", 4, BI_RLE8, kHeight, 4},
        {"rle4 with 8 bits", 8, BI_RLE4, kHeight, 4},
        {"top-down runs", 8, BI_RLE8, -kHeight, 4},
        {"no biSizeImage", 8, BI_RLE8, kHeight, 0},
    };
    for (const Bad& b : bad) {
        auto info = Info(b.bitCount, b.sizeImage, b.height);
        // Info picks the compression that fits the bit count; this overwrites it to make the
        // mismatched pairs.
        Put32(info, 16, b.compression);
        Fill();
        EXPECT_EQ(StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, runs.data(),
                                reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY),
                  0)
            << b.what;
        EXPECT_EQ(Shown(2), "----") << b.what;
    }
}

TEST_F(RleDibTest, PackedRunDibsBecomeBitmapsWithSkippedPixelsInColourZero) {
    auto dib = Info(8, 6);
    dib.insert(dib.end(), {1, 2, 0, 2, 1, 0});  // one red pixel, then a delta, then the block ends
    // 40 header bytes, 16 of colours and 6 of runs make 62; one byte fewer cannot hold the
    // declared runs, and the size is then 0.
    EXPECT_EQ(platform::gdi::DibSize(dib.data(), dib.size()), dib.size());
    EXPECT_EQ(platform::gdi::DibSize(dib.data(), dib.size() - 1), 0u);
    HBITMAP b = platform::gdi::BitmapFromDib(dib.data(), dib.size());
    ASSERT_NE(b, nullptr);
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ kept = SelectObject(src, b);
    EXPECT_EQ(GetPixel(src, 0, 2), kTable[2]);
    // A new bitmap has no earlier picture to show through, so skipped pixels take table entry 0,
    // black.
    EXPECT_EQ(GetPixel(src, 1, 2), kTable[0]);
    EXPECT_EQ(GetPixel(src, 3, 0), kTable[0]);
    // The bitmap has to leave the context before it can be deleted.
    SelectObject(src, kept);
    DeleteDC(src);
    DeleteObject(b);
}
