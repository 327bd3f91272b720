// Arcs, pies, chords and rounded rectangles: the part of the ellipse each
// keeps, pen on the edge and brush inside, and the Win32 rules the other
// shapes keep (right and bottom outside, a null pen one pixel smaller).
#include <string>
#include <vector>

#include "GdiFixture.h"

class ShapesTest : public GdiTest {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        Open(12, 12);
        grey = CreateSolidBrush(RGB(128, 128, 128));
        keptBrush = SelectObject(dc, grey);
    }
    void TearDown() override {
        SelectObject(dc, keptBrush);
        DeleteObject(grey);
        GdiTest::TearDown();
    }
    // The picture, top row first: '#' pen (black), 'o' brush (grey), '.' white.
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < 12; ++y) {
            std::string s;
            for (int x = 0; x < 12; ++x) {
                COLORREF c = At(x, y);
                s += c == 0 ? '#' : c == 0xFFFFFF ? '.' : c == RGB(128, 128, 128) ? 'o' : '?';
            }
            rows.push_back(s);
        }
        return rows;
    }
    HBRUSH grey = nullptr;
    HGDIOBJ keptBrush = nullptr;
};

TEST_F(ShapesTest, PartsOfTheEllipseAndRoundedCorners) {
    struct Case {
        const char* what;
        void (*draw)(HDC);
        std::vector<std::string> picture;  // rows 0-11
    } cases[] = {
        {"arc of the first quarter: pen only, no brush",
         [](HDC dc) { Arc(dc, 1, 1, 11, 11, 11, 6, 6, 0); },
         {"............", "......##....", "........##..", ".........#..", "..........#.", "..........#.",
          "............", "............", "............", "............", "............", "............"}},
        {"pie of three quarters, counterclockwise from the top",
         [](HDC dc) { Pie(dc, 1, 1, 11, 11, 6, 0, 11, 6); },
         {"............", "....##......", "..##oo#.....", "..#oo#......", ".#ooo#......", ".#ooo###....",
          ".#oooooo###.", ".#oooooooo#.", "..#oooooo#..", "..##oooo##..", "....####....", "............"}},
        {"chord of the top half",
         [](HDC dc) { Chord(dc, 1, 1, 11, 11, 11, 6, 0, 6); },
         {"............", "....####....", "..##oooo##..", "..#oooooo#..", ".#oooooooo#.", ".#oooooooo#.",
          "..#########.", "............", "............", "............", "............", "............"}},
        {"rounded rectangle",
         [](HDC dc) { RoundRect(dc, 1, 1, 11, 11, 6, 6); },
         {"............", "..########..", ".#oooooooo#.", ".#oooooooo#.", ".#oooooooo#.", ".#oooooooo#.",
          ".#oooooooo#.", ".#oooooooo#.", ".#oooooooo#.", ".#oooooooo#.", "..########..", "............"}},
        {"rounded rectangle with a null pen: one pixel smaller",
         [](HDC dc) {
             SelectObject(dc, GetStockObject(NULL_PEN));
             RoundRect(dc, 1, 1, 11, 11, 6, 6);
         },
         {"............", "..ooooooo...", ".ooooooooo..", ".ooooooooo..", ".ooooooooo..", ".ooooooooo..",
          ".ooooooooo..", ".ooooooooo..", ".ooooooooo..", "..ooooooo...", "............", "............"}},
    };
    for (const Case& c : cases) {
        Open(12, 12);
        SelectObject(dc, grey);
        c.draw(dc);
        EXPECT_EQ(Picture(), c.picture) << c.what;
        SelectObject(dc, GetStockObject(BLACK_PEN));
    }
}

TEST_F(ShapesTest, CoincidingRadialsMakeTheWholeEllipse) {
    Ellipse(dc, 1, 1, 11, 11);
    auto ellipse = Picture();
    for (auto draw : {Pie, Chord}) {
        Open(12, 12);
        SelectObject(dc, grey);
        // Both radials point the same way from different distances.
        draw(dc, 1, 1, 11, 11, 8, 3, 10, 1);
        auto rows = Picture();
        // The radial (or a zero-length chord) may cross the inside; the rest is the ellipse.
        int differ = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) differ += rows[y][x] != ellipse[y][x];
        EXPECT_LE(differ, 6);
    }
    Open(12, 12);
    MoveToEx(dc, 2, 3, nullptr);
    Arc(dc, 1, 1, 11, 11, 11, 6, 11, 6);
    POINT at{};
    GetCurrentPositionEx(dc, &at);
    EXPECT_EQ(at.x, 2);
    EXPECT_EQ(at.y, 3);
    // The whole outline, nothing inside.
    auto outline = Picture();
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(outline[y][x], ellipse[y][x] == 'o' ? '.' : ellipse[y][x]) << x << "," << y;
}
