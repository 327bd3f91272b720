// Fonts and text: LOGFONT round trip, the fixed-metric font's layout
// figures, tabs, DrawTextA, text alignment, and real faces for Cyrillic.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "GdiFixture.h"
#include "testsupport/TestFolder.h"

namespace {

// Selects a font of the given height into a context for the life of the object.
struct UseFont {
    UseFont(HDC dc, int height, const char* face = "Arial", LONG weight = FW_NORMAL) : dc(dc) {
        LOGFONTA lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfCharSet = RUSSIAN_CHARSET;
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        font = CreateFontIndirectA(&lf);
        old = SelectObject(dc, font);
    }
    ~UseFont() {
        SelectObject(dc, old);
        DeleteObject(font);
    }
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};

// The first and last column holding a black pixel on row y, or -1.
std::pair<int, int> Ink(HDC dc, int y, int width) {
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x)
        if (GetPixel(dc, x, y) == 0) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

}  // namespace

TEST_F(GdiTest, LogFontComesBackByteForByte) {
    LOGFONTA lf;
    std::memset(&lf, 0xA5, sizeof lf);  // every byte set, the name's tail too
    lf.lfHeight = -13;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfUnderline = 0;
    lf.lfStrikeOut = 1;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::memcpy(lf.lfFaceName, "Courier New", 12);
    HFONT font = CreateFontIndirectA(&lf);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    LOGFONTA back;
    std::memset(&back, 0, sizeof back);
    EXPECT_EQ(GetObjectA(font, sizeof back, &back), static_cast<int>(sizeof(LOGFONTA)));
    EXPECT_EQ(std::memcmp(&lf, &back, sizeof lf), 0);
    EXPECT_EQ(GetObjectA(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
    DeleteObject(font);
}

TEST_F(GdiTest, TestFontMetricsAndExtents) {
    UseFont f(dc, -16);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 12);
    EXPECT_EQ(tm.tmDescent, 4);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    EXPECT_EQ(tm.tmInternalLeading, 0);
    SIZE s;
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "ab c", 4, &s));
    EXPECT_EQ(s.cx, 32);
    EXPECT_EQ(s.cy, 16);
    // Under a mapping the figures are logical: twice the logical units here.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 2, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
    GetTextExtentPoint32A(dc, "ab", 2, &s);
    EXPECT_EQ(s.cy, 16);  // 16 logical units: 8 pixels high, 4 wide
    EXPECT_EQ(s.cx, 16);
    TEXTMETRICA small{};
    GetTextMetricsA(dc, &small);
    EXPECT_EQ(small.tmAveCharWidth, 8);
}

TEST_F(GdiTest, TabsStopEveryEightAverageWidthsFromTheOrigin) {
    UseFont f(dc, -16);  // cells of 8 pixels: stops every 64
    struct Case {
        const char* text;
        int stops;
        const int* list;
        int width;
    };
    const int every20[] = {20};
    const int listed[] = {10, 30};
    const Case cases[] = {
        {"a\tb", 0, nullptr, 64 + 8},          // "a", to the stop at 64, "b"
        {"\tb", 0, nullptr, 64 + 8},           // a tab at the origin goes to the first stop
        {"aaaaaaaa\tb", 0, nullptr, 128 + 8},  // exactly on a stop: on to the next
        {"a\tb", 1, every20, 20 + 8},
        {"a\tb\tc", 2, listed, 30 + 8},
        {"a\tb\tc\td", 2, listed, 30 + 8 + 8 + 8},  // past the last stop a tab is a blank
    };
    for (const Case& c : cases) {
        DWORD extent = GetTabbedTextExtentA(dc, c.text, static_cast<int>(std::strlen(c.text)), c.stops, c.list);
        EXPECT_EQ(LOWORD(extent), c.width) << c.text;
        EXPECT_EQ(HIWORD(extent), 16) << c.text;
    }
    // Drawing counts stops from the tab origin: at x = 10 with origin 0 the
    // tab after "a" goes to 64.
    Open(100, 20);
    UseFont g(dc, -16);
    LONG drawn = TabbedTextOutA(dc, 10, 0, "a\tb", 3, 0, nullptr, 0);
    EXPECT_EQ(LOWORD(drawn), 64 + 8 - 10);
    EXPECT_EQ(Ink(dc, 5, 100), std::make_pair(10, 70));  // "b" at 64..71, its last column blank
}

TEST_F(GdiTest, DrawTextWrapsAtBlanksAndKeepsLongWordsWhole) {
    Open(200, 100);
    UseFont f(dc, -16);
    RECT r{0, 0, 56, 0};  // seven cells
    int h = DrawTextA(dc, "aaa bbb ccc", -1, &r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(h, 32);  // "aaa bbb" and "ccc"
    EXPECT_EQ(r.bottom, 32);
    EXPECT_EQ(r.right, 56);
    r = RECT{0, 0, 48, 0};  // six cells
    h = DrawTextA(dc, "xxxxxxxxxxxx yy  zz", -1, &r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(h, 32);        // the long word alone, then "yy  zz"
    EXPECT_EQ(r.right, 96);  // the long word overhangs
    r = RECT{0, 0, 200, 0};
    h = DrawTextA(dc, "one\r\ntwo\nthree", -1, &r, DT_CALCRECT);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(r.right, 40);
    r = RECT{0, 0, 200, 0};
    DrawTextA(dc, "a&&b&c", -1, &r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.right, 32);  // "a&bc"
    DrawTextA(dc, "a&&b&c", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(r.right, 48);
}

TEST_F(GdiTest, DrawTextAlignsAndUnderlinesThePrefixedCharacter) {
    Open(100, 40);
    UseFont f(dc, -16);
    SetBkMode(dc, TRANSPARENT);
    RECT r{0, 0, 100, 40};
    // Centred and centred vertically: "ab" is 16 wide, so it starts at 42;
    // 16 high in 40, so its cell starts at 12.
    int answer = DrawTextA(dc, "ab", 2, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    EXPECT_EQ(answer, 28);
    EXPECT_EQ(Ink(dc, 14, 100), std::make_pair(42, 56));
    EXPECT_EQ(Ink(dc, 12, 100), std::make_pair(-1, -1));  // the glyph boxes leave their first row

    Open(100, 40);
    UseFont g(dc, -16);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, "x&yz", -1, &r, DT_RIGHT | DT_SINGLELINE);
    EXPECT_EQ(Ink(dc, 5, 100), std::make_pair(76, 98));  // "xyz" ends at the right edge
    // The underline (one below the baseline at 12) runs under "y" only,
    // across the blank last column of its cell too.
    EXPECT_EQ(At(91, 13), 0u);
    EXPECT_EQ(At(91, 5), 0xFFFFFFu);
    EXPECT_EQ(At(83, 13), 0xFFFFFFu);
    EXPECT_EQ(At(99, 13), 0xFFFFFFu);
}

TEST_F(GdiTest, TextAlignWithCurrentPositionRunsOnAndOpaqueFillsTheCell) {
    Open(100, 20);
    UseFont f(dc, -16);
    SetTextAlign(dc, TA_UPDATECP);
    MoveToEx(dc, 4, 0, nullptr);
    SetBkColor(dc, RGB(255, 0, 0));
    TextOutA(dc, 0, 0, "[ ", 2);  // draws at the current position, not at 0
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 0, 0, "t", 1);
    POINT p;
    GetCurrentPositionEx(dc, &p);
    EXPECT_EQ(p.x, 4 + 24);
    EXPECT_EQ(At(0, 5), 0xFFFFFFu);
    EXPECT_EQ(At(13, 0), RGB(255, 0, 0));  // opaque: the blank's cell is filled
    EXPECT_EQ(At(4, 5), 0u);
    EXPECT_EQ(At(20, 5), 0u);         // "t" at 20
    EXPECT_EQ(At(20, 0), 0xFFFFFFu);  // transparent: its first row stays
    // Right-aligned at the current position: drawn to the left of it.
    SetTextAlign(dc, TA_UPDATECP | TA_RIGHT);
    TextOutA(dc, 0, 0, "u", 1);
    GetCurrentPositionEx(dc, &p);
    EXPECT_EQ(p.x, 20);
}

// A stored picture may ask for a font far taller than any target: its
// glyphs keep their advances but no image is made of them.
TEST_F(GdiTest, FontsFarTallerThanAnyTargetShowNothing) {
    for (bool testFont : {true, false}) {
        SCOPED_TRACE(testFont);
        platform::gdi::SetTestFont(testFont);
        Open(16, 16);
        UseFont f(dc, -30000);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(dc, "WW", 2, &size));
        EXPECT_GT(size.cx, 16);
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, -2000, -20000, "WW", 2);
        for (int y = 0; y < 16; ++y) EXPECT_EQ(Row(y, 0, 16), std::string(16, '.'));
    }
}

TEST_F(GdiTest, WindowsFacesMapToInstalledFacesAndCyrillicHasGlyphs) {
    platform::gdi::SetTestFont(false);
    Open(240, 40);
    struct Case {
        const char* face;
        BYTE pitch;
        const char* liberation;
        const char* dejavu;
    } cases[] = {
        {"Arial", 0, "Liberation Sans", "DejaVu Sans"},
        {"Arial Cyr", 0, "Liberation Sans", "DejaVu Sans"},
        {"Times New Roman", 0, "Liberation Serif", "DejaVu Serif"},
        {"Courier New", 0, "Liberation Mono", "DejaVu Sans Mono"},
        {"No Such Face", FIXED_PITCH, "Liberation Mono", "DejaVu Sans Mono"},
        {"No Such Face", FF_ROMAN, "Liberation Serif", "DejaVu Serif"},
    };
    for (const Case& c : cases) {
        LOGFONTA lf{};
        lf.lfHeight = -16;
        lf.lfPitchAndFamily = c.pitch;
        std::strncpy(lf.lfFaceName, c.face, LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ prev = SelectObject(dc, font);
        char face[LF_FACESIZE] = {};
        int n = GetTextFaceA(dc, sizeof face, face);
        EXPECT_EQ(n, static_cast<int>(std::strlen(face)));
        if (std::strcmp(face, c.liberation) != 0) {
            EXPECT_STREQ(face, c.dejavu) << c.face;
        }
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_GE(tm.tmHeight, 16);
        SelectObject(dc, prev);
        DeleteObject(font);
    }

    // "Привет" in Windows-1251: every letter draws ink, letters differ, and
    // none is the box of a missing glyph (as the unassigned byte 0x98 gets).
    UseFont f(dc, -20, "Arial");
    const char word[] = "\xCF\xF0\xE8\xE2\xE5\xF2";
    SIZE s;
    GetTextExtentPoint32A(dc, word, 6, &s);
    EXPECT_GT(s.cx, 40);
    int missing = 0;
    GetCharWidthA(dc, 0x98, 0x98, &missing);
    std::vector<std::string> shapes;
    for (int i = 0; i < 6; ++i) {
        Open(40, 40);
        UseFont g(dc, -20, "Arial");
        TextOutA(dc, 5, 5, word + i, 1);
        std::string shape;
        int inked = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                bool dark = GetRValue(At(x, y)) < 128;
                shape += dark ? '#' : '.';
                inked += dark;
            }
        EXPECT_GT(inked, 10) << "letter " << i;
        shapes.push_back(shape);
    }
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j) EXPECT_NE(shapes[i], shapes[j]) << i << " " << j;
    Open(40, 40);
    UseFont g(dc, -20, "Arial");
    TextOutA(dc, 5, 5, "\x98", 1);
    std::string box;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) box += GetRValue(At(x, y)) < 128 ? '#' : '.';
    for (const std::string& shape : shapes) EXPECT_NE(shape, box);

    // The whole word, kept as a picture of the run.
    Open(160, 40);
    UseFont h(dc, -20, "Arial");
    TextOutA(dc, 4, 8, word, 6);
    TestFolder dir;
    EXPECT_TRUE(platform::gdi::SaveBitmapPng(bitmap, dir.HostPath("cyrillic.png").string()));
    EXPECT_GT(std::filesystem::file_size(dir.HostPath("cyrillic.png")), 100u);
}
