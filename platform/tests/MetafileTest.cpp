// Metafiles: recording, the bytes out and in again, scaled playback, and
// stored bytes that lie about their sizes.
#include <cstring>
#include <vector>

#include "GdiFixture.h"
#include "platform/metafiles.h"

namespace {

std::vector<uint8_t> BytesOf(HMETAFILE mf) {
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    EXPECT_EQ(GetMetaFileBitsEx(mf, static_cast<UINT>(bytes.size()), bytes.data()), bytes.size());
    return bytes;
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// A metafile by hand: the header and the given records (function and
// parameter words), then the end record.
std::vector<uint8_t> Build(const std::vector<std::pair<uint16_t, std::vector<int>>>& records) {
    std::vector<uint16_t> words;
    for (const auto& [function, params] : records) {
        uint32_t size = static_cast<uint32_t>(3 + params.size());
        words.push_back(static_cast<uint16_t>(size));
        words.push_back(static_cast<uint16_t>(size >> 16));
        words.push_back(function);
        for (int p : params) words.push_back(static_cast<uint16_t>(p));
    }
    words.insert(words.end(), {3, 0, 0});
    uint32_t total = static_cast<uint32_t>(9 + words.size());
    std::vector<uint16_t> all = {1, 9, 0x300, static_cast<uint16_t>(total), static_cast<uint16_t>(total >> 16), 0,
                                 3, 0, 0};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<uint8_t> bytes;
    for (uint16_t w : all) bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    return bytes;
}

HMETAFILE Load(const std::vector<uint8_t>& bytes) {
    return SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
}

}  // namespace

TEST_F(GdiTest, StretchedDibRecordedWrittenReadAndPlayedScaled) {
    // A 4x4 24-bit DIB: pixel (x, y) from the top is RGB(x * 60, y * 60, 7).
    std::vector<uint8_t> dib(40 + 4 * 12, 0);
    BITMAPINFOHEADER h{40, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(dib.data(), &h, 40);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = dib.data() + 40 + (3 - y) * 12 + 3 * x;
            p[0] = 7;
            p[1] = static_cast<uint8_t>(y * 60);
            p[2] = static_cast<uint8_t>(x * 60);
        }
    HDC rec = CreateMetaFileA(nullptr);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(GetObjectType(rec), static_cast<DWORD>(OBJ_METADC));
    SetMapMode(rec, MM_ANISOTROPIC);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    SetWindowExtEx(rec, 4, 4, nullptr);
    SetStretchBltMode(rec, COLORONCOLOR);
    StretchDIBits(rec, 0, 0, 4, 4, 0, 0, 4, 4, dib.data() + 40, reinterpret_cast<const BITMAPINFO*>(dib.data()),
                  DIB_RGB_COLORS, SRCCOPY);
    HMETAFILE mf = CloseMetaFile(rec);
    ASSERT_NE(mf, nullptr);
    std::vector<uint8_t> bytes = BytesOf(mf);
    DeleteMetaFile(mf);
    // The header: in memory, 9 words, version 0x300, the size in words.
    EXPECT_EQ(U16(bytes, 0), 1);
    EXPECT_EQ(U16(bytes, 2), 9);
    EXPECT_EQ(U16(bytes, 4), 0x300);
    EXPECT_EQ(U16(bytes, 6) | (U16(bytes, 8) << 16), static_cast<int>(bytes.size() / 2));
    EXPECT_EQ(U16(bytes, 18 + 4), META_SETMAPMODE);  // the first record

    HMETAFILE again = Load(bytes);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(BytesOf(again), bytes);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 8, 8, nullptr);
    ASSERT_TRUE(PlayMetaFile(dc, again));
    DeleteMetaFile(again);
    SetMapMode(dc, MM_TEXT);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(At(x, y), RGB(x / 2 * 60, y / 2 * 60, 7)) << x << "," << y;
}

TEST_F(GdiTest, RecordedShapesTextAndObjectsPlayBack) {
    HDC rec = CreateMetaFileA(nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ prev = SelectObject(rec, red);
    SelectObject(rec, GetStockObject(NULL_PEN));
    Rectangle(rec, 0, 0, 5, 3);
    SelectObject(rec, GetStockObject(BLACK_PEN));
    MoveToEx(rec, 0, 6, nullptr);
    LineTo(rec, 4, 6);
    SelectObject(rec, prev);
    DeleteObject(red);
    HMETAFILE mf = CloseMetaFile(rec);
    ASSERT_NE(mf, nullptr);
    ASSERT_TRUE(PlayMetaFile(dc, mf));
    EXPECT_EQ(At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(At(3, 1), RGB(255, 0, 0));
    EXPECT_EQ(At(4, 2), 0xFFFFFFu);  // a null pen leaves one pixel more out
    EXPECT_EQ(Row(6, 0, 8), "####....");
    // Playing restores the context: its own pen and brush are back.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    DeleteMetaFile(mf);
}

TEST_F(GdiTest, UnknownAndShortRecordsAreSkipped) {
    auto bytes = Build({
        {0x0999, {1, 2, 3}},             // unknown: skipped by its size
        {META_RECTANGLE, {3, 3}},        // too few parameters: skipped
        {META_SETBKCOLOR, {0x00FF, 0}},  // red
        {META_SETBKMODE, {OPAQUE}},
        {META_PATBLT, {0x0021, 0x00F0, 2, 2, 0, 0}},  // PATCOPY with the white brush
        {META_SELECTOBJECT, {7}},                     // no such object: skipped
        {META_POLYLINE, {200, 0, 0}},                 // more points claimed than given
        {META_MOVETO, {1, 4}},                        // y, x
        {META_LINETO, {1, 7}},
    });
    HMETAFILE mf = Load(bytes);
    ASSERT_NE(mf, nullptr);
    PlayMetaFile(dc, mf);
    EXPECT_EQ(Row(1, 0, 8), "....###.");
    DeleteMetaFile(mf);
}

TEST_F(GdiTest, StoredBytesThatLieAboutSizesAreRefused) {
    auto good = Build({{META_MOVETO, {1, 1}}, {META_LINETO, {1, 5}}});
    HMETAFILE ok = Load(good);
    ASSERT_NE(ok, nullptr);
    DeleteMetaFile(ok);
    // Every shorter block is refused.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(n), good.data()), nullptr) << n;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
    } cases[] = {
        {"record longer than the file", 18, 0x7FFF},
        {"record size below its header", 18, 2},
        {"record size huge", 20, 0x8000},
        {"header size", 2, 8},
        {"type", 0, 3},
        {"version", 4, 0x200},
        {"total size past the block", 6, static_cast<uint16_t>(good.size() / 2 + 1)},
    };
    for (const Case& c : cases) {
        auto bad = good;
        bad[c.at] = static_cast<uint8_t>(c.value);
        bad[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
        EXPECT_EQ(Load(bad), nullptr) << c.what;
    }
    // A DIB record whose header claims more than the record holds draws nothing.
    std::vector<int> params = {0x0020, 0x00CC, 0, 2, 2, 0, 0, 2, 2, 0, 0};  // SRCCOPY, usage, sizes...
    const int header[20] = {40, 0, 200, 0, 200, 0, 1, 24};                  // 200x200 24-bit: far more bits than follow
    params.insert(params.end(), header, header + 20);
    params.insert(params.end(), {0x00FF, 0x00FF});
    auto lying = Build({{META_STRETCHDIB, params}});
    HMETAFILE mf = Load(lying);
    ASSERT_NE(mf, nullptr);
    EXPECT_TRUE(PlayMetaFile(dc, mf));
    EXPECT_EQ(Row(0, 0, 8), "........");
    DeleteMetaFile(mf);
}

TEST_F(GdiTest, DocumentFiguresPlayedAtTwiceTheSizeMatchThemDrawnAtThatSize) {
    // A 4x3 RLE8 picture: a run, an absolute run and ends of line; the top
    // row has one pixel and leaves the rest.
    std::vector<uint8_t> dib(40 + 8, 0);
    BITMAPINFOHEADER h{40, 4, 3, 1, 8, BI_RLE8, 0, 0, 0, 2, 0};
    const uint8_t runs[] = {3, 1, 0, 0, 0, 4, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    h.biSizeImage = sizeof runs;
    std::memcpy(dib.data(), &h, 40);
    dib[40 + 4] = dib[40 + 5] = 0xC0;  // entry 0 black, entry 1 dark cyan
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    HBRUSH hatch = CreateSolidBrush(RGB(200, 0, 0));
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    // The figures at scale k.
    auto figures = [&](HDC d, int k) {
        HGDIOBJ keptBrush = SelectObject(d, hatch), keptPen = SelectObject(d, red);
        Arc(d, 1 * k, 1 * k, 11 * k, 9 * k, 12 * k, 2 * k, 1 * k, 8 * k);
        Pie(d, 12 * k, 1 * k, 23 * k, 11 * k, 23 * k, 6 * k, 17 * k, 11 * k);
        Chord(d, 1 * k, 12 * k, 11 * k, 23 * k, 11 * k, 13 * k, 1 * k, 17 * k);
        RoundRect(d, 12 * k, 12 * k, 23 * k, 22 * k, 5 * k, 4 * k);
        StretchDIBits(d, 13 * k, 13 * k, 4 * k, 3 * k, 0, 0, 4, 3, runs, info, DIB_RGB_COLORS, SRCCOPY);
        SelectObject(d, keptBrush);
        SelectObject(d, keptPen);
    };
    HDC rec = CreateMetaFileA(nullptr);
    figures(rec, 1);
    HMETAFILE recorded = CloseMetaFile(rec);
    auto bytes = BytesOf(recorded);
    DeleteMetaFile(recorded);
    for (uint16_t function : {uint16_t(META_ARC), uint16_t(META_PIE), uint16_t(META_CHORD), uint16_t(META_ROUNDRECT),
                              uint16_t(META_STRETCHDIB)}) {
        bool found = false;
        for (size_t at = 18; at + 6 <= bytes.size() && !found;) {
            found = U16(bytes, at + 4) == function;
            uint32_t words = U16(bytes, at) | (uint32_t(U16(bytes, at + 2)) << 16);
            if (words < 3) break;
            at += 2 * static_cast<size_t>(words);
        }
        EXPECT_TRUE(found) << std::hex << function;
    }
    HMETAFILE mf = Load(bytes);
    ASSERT_NE(mf, nullptr);

    Open(48, 48);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 24, 24, nullptr);
    SetViewportExtEx(dc, 48, 48, nullptr);
    EXPECT_TRUE(PlayMetaFile(dc, mf));
    SetMapMode(dc, MM_TEXT);
    std::vector<COLORREF> played;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) played.push_back(At(x, y));

    Open(48, 48);
    figures(dc, 2);
    int inked = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            EXPECT_EQ(played[static_cast<size_t>(y * 48 + x)], At(x, y)) << x << "," << y;
            inked += At(x, y) != RGB(255, 255, 255);
        }
    EXPECT_GT(inked, 300);
    // The picture lies on the rounded rectangle's brush, which shows
    // where the runs skip pixels.
    EXPECT_EQ(At(26, 26), RGB(0, 0, 0));
    EXPECT_EQ(At(30, 27), RGB(200, 0, 0));
    EXPECT_EQ(At(26, 28), RGB(0, 0xC0, 0xC0));
    DeleteMetaFile(mf);
    DeleteObject(hatch);
    DeleteObject(red);
}
