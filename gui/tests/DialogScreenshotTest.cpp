// The dialogs on a real X server (Xvfb): message box 5001 with a three-line
// Russian question and Yes/No, and beside it a dialog holding every kind of
// control (edit, spin, button edit, combo box with its list open, list box,
// check and radio buttons, labels, a picture button), all captions
// Cyrillic. The X side runs in a child under xvfb-run; the parent renders the
// same windows headless and compares them pixel by pixel, and keeps the
// capture as screenshots/gui-dialogs-x11.png in the build folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "gui/Bitmap.h"
#include "gui/Controls.h"
#include "gui/Edit.h"
#include "gui/Lists.h"
#include "gui/MessageDialog.h"
#include "platform/bitmaps.h"
#include "platform/controls.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace gui_test {
namespace {

constexpr const char* kScreen = "1024x768x24";
constexpr int kScreenW = 1024, kScreenH = 768;

// "Сохранить изменения в документе?\nДокумент был изменён.\nИзменения будут потеряны."
const char* const kQuestion =
    "\xD1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC \xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF \xE2 "
    "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE5?\n"
    "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2 \xE1\xFB\xEB \xE8\xE7\xEC\xE5\xED\xB8\xED.\n"
    "\xC8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF \xE1\xF3\xE4\xF3\xF2 \xEF\xEE\xF2\xE5\xF0\xFF\xED\xFB.";
const char* const kCaption = "\xC2\xEE\xEF\xF0\xEE\xF1";  // Вопрос

class ControlShowcase : public Dialog {
public:
    ControlShowcase() : Dialog(650) {
        copies.maximum = 99;
        note.wrap = 1;
        note.format = kLabelWordWrap;
    }
    void OnCreate() override {
        Dialog::OnCreate();
        copies.SetValue(3);
        // "Письмо", "Приказ", "Закон"
        for (const char* item : {"\xCF\xE8\xF1\xFC\xEC\xEE", "\xCF\xF0\xE8\xEA\xE0\xE7", "\xC7\xE0\xEA\xEE\xED"})
            kind.AddString(item);
        kind.SetCurSel(1);
        // "Кодексы", "Законы", "Указы", "Письма"
        for (const char* item : {"\xCA\xEE\xE4\xE5\xEA\xF1\xFB", "\xC7\xE0\xEA\xEE\xED\xFB", "\xD3\xEA\xE0\xE7\xFB",
                                 "\xCF\xE8\xF1\xFC\xEC\xE0"})
            list.AddString(item);
        list.SetCurSel(0);
        check.SetCheck(1);
        all.SetCheck(1);
        // "Найденные документы будут показаны списком в новом окне после
        // окончания поиска": two lines, the rest shortened to "...".
        note.SetText("\xCD\xE0\xE9\xE4\xE5\xED\xED\xFB\xE5 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB \xE1\xF3\xE4\xF3\xF2 "
                     "\xEF\xEE\xEA\xE0\xE7\xE0\xED\xFB \xF1\xEF\xE8\xF1\xEA\xEE\xEC \xE2 \xED\xEE\xE2\xEE\xEC "
                     "\xEE\xEA\xED\xE5 \xEF\xEE\xF1\xEB\xE5 \xEE\xEA\xEE\xED\xF7\xE0\xED\xE8\xFF "
                     "\xEF\xEE\xE8\xF1\xEA\xE0");
    }
    Edit name{this, 802};
    Spin copies{this, 804};
    ButtonEdit folder{this, 806, &SmallPictures(), 2};
    ComboBox kind{this, 807};
    ListBox list{this, 808};
    CheckBox check{this, 809};
    RadioButton all{this, 810};
    RadioButton heads{this, 811};
    Label note{this, 812};
    PictureButton pick{this, 813, &SmallPictures(), 8};
};

// Both windows, placed side by side, and the combo's list dropped down.
struct DialogScene {
    DialogScene() : box(kQuestion, kCaption, kBoxYesNo | kBoxQuestion) {
        box.Show(SW_SHOW);
        SetWindowTextA(GetDlgItem(box.handle, 6), "\xC4\xE0");    // Да
        SetWindowTextA(GetDlgItem(box.handle, 7), "\xCD\xE5\xF2");  // Нет
        RECT b;
        GetWindowRect(box.handle, &b);
        MoveWindow(box.handle, 20, 40, b.right - b.left, b.bottom - b.top, TRUE);
        GetWindowRect(box.handle, &b);
        showcase.Show(SW_SHOW);
        RECT s;
        GetWindowRect(showcase.handle, &s);
        MoveWindow(showcase.handle, b.right + 20, 40, s.right - s.left, s.bottom - s.top, TRUE);
        showcase.kind.SetFocus();
        SendMessageA(showcase.kind.handle, CB_SHOWDROPDOWN, TRUE, 0);
    }
    ~DialogScene() {
        showcase.DestroyWindow();
        box.DestroyWindow();
    }
    RECT Dropped() {
        RECT r{};
        SendMessageA(showcase.kind.handle, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    MessageDialog box;
    ControlShowcase showcase;
};


TEST(GuiDialogsX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by GuiDialogsScreenshotTest";
    ShootDialogScene([out] {
        DialogScene scene;
        PumpFor(600);
        ASSERT_TRUE(DumpAreas(out, {ClientArea(scene.box.handle), ClientArea(scene.showcase.handle),
                                    AreaOf(scene.Dropped())}));
    });
}

class GuiDialogsScreenshotTest : public DialogTest {};

TEST_F(GuiDialogsScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    // Client areas on the screen: the box, the showcase, the dropped list.
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("gui_dialogs_x11", "GuiDialogsX11Child.DISABLED_Run", 3, kScreen));
    const std::vector<RECT>& x11Rects = capture.rects;
    auto x11 = [&](int x, int y) { return capture.At(x, y); };

    // Kept beside the build for a person to look at: the part of the screen
    // holding both windows.
    EXPECT_TRUE(capture.Keep(int(x11Rects[1].left + x11Rects[1].right + 30),
                             int(40 + std::max(x11Rects[0].bottom, x11Rects[1].bottom) + 80), "gui-dialogs-x11.png"));

    // The same windows here, headless on a screen of the same size.
    headless::SetScreenSize(kScreenW, kScreenH);
    LoadMainResourceLibrary();
    DialogScene scene;
    Pump();
    UpdateWindow(scene.box.handle);
    UpdateWindow(scene.showcase.handle);
    const RECT dropped = scene.Dropped();
    HWND list = WindowFromPoint(POINT{(dropped.left + dropped.right) / 2, (dropped.top + dropped.bottom) / 2});
    ASSERT_NE(list, nullptr);
    UpdateWindow(list);
    EXPECT_TRUE(SameAsCapture(scene.box.handle, x11Rects[0], capture.screen)) << "the box";
    // The dropped list lies over the showcase: compared on its own.
    EXPECT_TRUE(SameAsCapture(scene.showcase.handle, x11Rects[1], capture.screen, &dropped)) << "the showcase";
    EXPECT_TRUE(SameAreaAsCapture(list, AreaOf(dropped), x11Rects[2], capture.screen)) << "the list";

    // A few pixels of the capture that show the pieces are there: text in
    // the box, the sunken frame of the text, the open list's items.
    const RECT& box = x11Rects[0];
    int dark = 0, grey = 0;
    for (int y = box.top; y < box.top + box.bottom; ++y)
        for (int x = box.left; x < box.left + box.right; ++x) {
            const uint32_t p = x11(x, y);
            dark += p == 0;
            const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            grey += r == g && g == b && r > 0 && r < 0xC0 && p != Sys(COLOR_BTNSHADOW);
        }
    EXPECT_GT(dark, 200);  // glyphs of three lines and two buttons
    EXPECT_GT(grey, 20);   // anti-aliased edges of the glyphs
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace gui_test
