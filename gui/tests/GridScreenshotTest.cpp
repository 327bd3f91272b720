// The grid on a real X server (Xvfb): a dialog with two grids, the first
// with a fixed header row of Cyrillic titles over text, value-list and
// picture columns and its value list dropped down, the second with a cell
// being edited. The X side runs in a child under xvfb-run; the parent
// renders the same windows headless and compares them pixel by pixel, and
// keeps the capture as screenshots/gui-grid-x11.png in the build folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GridFixture.h"
#include "gui/Controls.h"
#include "platform/bitmaps.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace gui_test {
namespace {

constexpr const char* kScreen = "1024x768x24";
constexpr int kScreenW = 1024, kScreenH = 768;

// "Закон", "Указ", "Письмо", "Приказ"
const std::vector<std::string> kKinds = {"\xC7\xE0\xEA\xEE\xED", "\xD3\xEA\xE0\xE7", "\xCF\xE8\xF1\xFC\xEC\xEE",
                                         "\xCF\xF0\xE8\xEA\xE0\xE7"};

// Header cells in the button face, the rest as the columns draw them.
class HeaderGrid : public TestGrid {
public:
    using TestGrid::TestGrid;
    int DrawCell(HDC dc, int column, int row, const RECT& cell, const RECT& update, HBRUSH brush) override {
        if (row < fixedRows) brush = SysColorBrush(COLOR_BTNFACE).handle;
        return TestGrid::DrawCell(dc, column, row, cell, update, brush);
    }
};

class KindCol : public VectorListCol {
public:
    using VectorListCol::VectorListCol;
    const char* Text(int row) override { return row == 0 ? "\xC2\xE8\xE4" : VectorListCol::Text(row); }  // Вид
};

// A check-mark column titled "Отм.".
class MarkCol : public StateCol {
public:
    using StateCol::StateCol;
    int DrawCell(HDC dc, int row, const RECT& cell, const RECT& update, HBRUSH brush) override {
        if (row != 0) return StateCol::DrawCell(dc, row, cell, update, brush);
        FillRect(dc, &cell, brush);
        DCHolder holder(dc);
        grid->SelectFont(holder);
        holder.SetBkMode(TRANSPARENT);
        RECT r{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
        DrawTextA(dc, "\xCE\xF2\xEC.", -1, &r, 0);
        return 1;
    }
    int Width() override { return 36; }
};

class GridShowcase : public Dialog {
public:
    GridShowcase() : Dialog(660) {
        documents.fixedRows = 1;
        documents.rowCount = 6;
        number.flags = TextCol::kHighlight;
        title.flags = TextCol::kEditable | TextCol::kHighlight | GridObj::kStretch;
        kind.flags |= GridObj::kMouse | TextCol::kSkipZero;
        fields.fixedRows = 1;
        fields.rowCount = 2;
        value.flags = TextCol::kEditable | GridObj::kStretch;
    }
    HeaderGrid documents{this, 901};
    VectorTextCol number{&documents, 0, {"\xB9", "1", "2", "3", "4", "5"}};  // №
    VectorTextCol title{&documents,
                        1,
                        {"\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5",  // Название
                         "\xC3\xF0\xE0\xE6\xE4\xE0\xED\xF1\xEA\xE8\xE9 \xEA\xEE\xE4\xE5\xEA\xF1",
                         "\xCE \xEF\xEE\xF0\xFF\xE4\xEA\xE5 \xF0\xE0\xF1\xF1\xEC\xEE\xF2\xF0\xE5\xED\xE8\xFF",
                         "\xCE\xE1 \xEE\xE1\xF0\xE0\xE7\xEE\xE2\xE0\xED\xE8\xE8",
                         "\xCE \xE7\xE0\xF9\xE8\xF2\xE5 \xEF\xF0\xE0\xE2 \xEF\xEE\xF2\xF0\xE5\xE1\xE8\xF2\xE5\xEB\xE5\xE9",
                         "\xCE \xF1\xE2\xFF\xE7\xE8"}};
    KindCol kind{&documents, 2, kKinds, {0, 0, 1, 2, 3, 0}};
    MarkCol mark{&documents, 3, {0, 1, 0, 1, 1, 0}};
    HeaderGrid fields{this, 902};
    VectorTextCol field{&fields, 0, {"\xCF\xEE\xEB\xE5", "\xC0\xE2\xF2\xEE\xF0"}};   // Поле, Автор
    VectorTextCol value{&fields, 1, {"\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5", "\xC8\xE2\xE0\xED\xEE\xE2"}};  // Значение, Иванов
};

// The dialog on the screen, a cell of the second grid in edit and the first
// grid's value list open.
struct GridScene {
    GridScene() {
        showcase.Show(SW_SHOW);
        RECT s;
        GetWindowRect(showcase.handle, &s);
        MoveWindow(showcase.handle, 40, 40, s.right - s.left, s.bottom - s.top, TRUE);
        showcase.fields.SetCurrentCell(1, 1, 1);
        showcase.value.OpenDropDown();  // no list: nothing
        showcase.fields.BeginEdit(showcase.value.CreateEditor("\xCF\xE5\xF2\xF0\xEE\xE2 \xCF.\xCF."));  // Петров П.П.
        showcase.documents.SetCurrentCell(2, 3, 1);
        showcase.kind.OpenDropDown();
    }
    ~GridScene() { showcase.DestroyWindow(); }
    HWND List() { return showcase.documents.dropDown ? showcase.documents.dropDown->handle : nullptr; }
    GridShowcase showcase;
};


TEST(GuiGridX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by GuiGridScreenshotTest";
    ShootDialogScene([out] {
        GridScene scene;
        PumpFor(600);
        ASSERT_NE(scene.List(), nullptr);
        ASSERT_TRUE(DumpWindows(out, {scene.showcase.handle, scene.List()}));
    });
}

class GuiGridScreenshotTest : public DialogTest {};

TEST_F(GuiGridScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;  // the dialog's client area, the list's
    ASSERT_TRUE(capture.Take("gui_grid_x11", "GuiGridX11Child.DISABLED_Run", 2, kScreen));
    const std::vector<RECT>& x11Rects = capture.rects;
    auto x11 = [&](int x, int y) { return capture.At(x, y); };

    // Kept beside the build for a person to look at.
    EXPECT_TRUE(capture.Keep(int(x11Rects[0].left + x11Rects[0].right + 40),
                             int(x11Rects[0].top + x11Rects[0].bottom + 40), "gui-grid-x11.png"));

    // The same windows here, headless on a screen of the same size.
    headless::SetScreenSize(kScreenW, kScreenH);
    LoadMainResourceLibrary();
    GridScene scene;
    Pump();
    UpdateWindow(scene.showcase.handle);
    ASSERT_NE(scene.List(), nullptr);
    UpdateWindow(scene.List());
    RECT list{x11Rects[1].left, x11Rects[1].top, x11Rects[1].left + x11Rects[1].right,
              x11Rects[1].top + x11Rects[1].bottom};
    InflateRect(&list, 1, 1);  // with its border
    // The list lies over the dialog: compared on its own.
    EXPECT_TRUE(SameAsCapture(scene.showcase.handle, x11Rects[0], capture.screen, &list)) << "the dialog";
    EXPECT_TRUE(SameAsCapture(scene.List(), x11Rects[1], capture.screen)) << "the list";
    // Text is there, anti-aliased: dark glyph pixels and grey edges.
    const RECT& box = x11Rects[0];
    int dark = 0, grey = 0;
    for (int y = box.top; y < box.top + box.bottom; ++y)
        for (int x = box.left; x < box.left + box.right; ++x) {
            const uint32_t p = x11(x, y);
            dark += p == 0;
            const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            grey += r == g && g == b && r > 0x20 && r < 0xA0;
        }
    EXPECT_GT(dark, 200);
    EXPECT_GT(grey, 50);
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace gui_test
