// The progress box on the headless backend with the test font: the box
// grows with its message, the animation steps on the virtual clock while the
// operation pumps, Stop sets the cancel flag, and the system menu is ignored.
#include <cstdint>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "core/Resources.h"
#include "gui/Bitmap.h"
#include "gui/Gdi.h"
#include "gui/ProcessDlg.h"

namespace gui_test {
namespace {

class ProcessDlgTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        platform::gdi::SetTestFont(true);
        LoadMainResourceLibrary();  // bitmap 105
    }
    static RECT Child(HWND dialog, int id) {
        RECT r;
        GetWindowRect(GetDlgItem(dialog, id), &r);
        return r;
    }
    static int Height(HWND hwnd) {
        RECT r;
        GetWindowRect(hwnd, &r);
        return r.bottom - r.top;
    }
    // The animation's pixels, one value per pixel.
    static std::vector<uint32_t> Image(HWND hwnd) {
        RECT c;
        GetClientRect(hwnd, &c);
        std::vector<uint32_t> out;
        for (int y = 0; y < c.bottom; ++y)
            for (int x = 0; x < c.right; ++x) out.push_back(headless::PixelAt(hwnd, x, y) & 0xFFFFFF);
        return out;
    }
    // Runs the virtual clock forward as an operation that pumps would.
    static void Work(DWORD ms) {
        headless::AdvanceClock(ms);
        Loop();
    }
};

TEST_F(ProcessDlgTest, ABoxGrowsWithItsMessageAndMovesStopDown) {
    ProcessDlg one, three;
    one.messageText = "\xCA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";  // Копирование
    three.messageText = "\xCE\xE4\xED\xE0\n\xC4\xE2\xE5\n\xD2\xF0\xE8";  // Одна / Две / Три
    one.Show(SW_SHOW);
    three.Show(SW_SHOW);
    Loop();
    const int line = three.label.TextHeight();
    ASSERT_GT(line, 0);
    // The template's label is one line high: one line grows the box by the margin only.
    const RECT label1 = Child(one.handle, ProcessDlg::kLabelId);
    EXPECT_EQ(label1.bottom - label1.top, line + 6);
    const RECT label3 = Child(three.handle, ProcessDlg::kLabelId);
    EXPECT_EQ(label3.bottom - label3.top, 3 * line + 6);
    EXPECT_EQ(Height(three.handle) - Height(one.handle), 2 * line);
    const RECT stop1 = Child(one.handle, IDCANCEL), stop3 = Child(three.handle, IDCANCEL);
    RECT w1, w3;
    GetWindowRect(one.handle, &w1);
    GetWindowRect(three.handle, &w3);
    EXPECT_EQ((stop3.top - w3.top) - (stop1.top - w1.top), 2 * line);
    const RECT frame1 = Child(one.handle, ProcessDlg::kFrameId), frame3 = Child(three.handle, ProcessDlg::kFrameId);
    EXPECT_EQ((frame3.bottom - frame3.top) - (frame1.bottom - frame1.top), 2 * line);
    // The animation: one frame of the strip, left of the label, centred on it.
    RECT anim = Child(three.handle, ProcessDlg::kAnimationId);
    EXPECT_LT(anim.right, label3.left);
    EXPECT_EQ(anim.right - anim.left, 32);
}

TEST_F(ProcessDlgTest, CaptionAndMessageComeFromTheStringIdAndItsNext) {
    SetStringOverride(48000, "\xCA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5");             // Копирование
    SetStringOverride(48001, "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2 %u \xE8\xE7 %u");          // Документ %u из %u
    ProcessDlg box(48000);
    box.arguments[0] = 3;
    box.arguments[1] = 12;
    box.Show(SW_SHOW);
    Loop();
    EXPECT_EQ(TextOf(box.handle), "\xCA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5");
    char text[128];
    box.label.GetText(text, sizeof text);
    EXPECT_STREQ(text, "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2 3 \xE8\xE7 12");
    RemoveStringOverride(48000);
    RemoveStringOverride(48001);
}

TEST_F(ProcessDlgTest, AnimationStepsThroughFramesFiveToZeroEveryHundredMs) {
    ProcessDlg box;
    box.messageText = "\xCF\xEE\xE8\xF1\xEA";  // Поиск
    box.Show(SW_SHOW);
    Loop();
    HWND anim = box.animation.handle;
    ASSERT_NE(anim, nullptr);
    UpdateWindow(anim);
    // Before the first tick: the background only.
    EXPECT_EQ(box.frameCounter, 0);
    const uint32_t face = Sys(COLOR_BTNFACE);
    for (uint32_t p : Image(anim)) ASSERT_EQ(p, face);

    // The strip's frames as the control should show them.
    Picture strip(105, 6);
    strip.Load();
    std::vector<std::vector<uint32_t>> expected(6);
    {
        HDC desk = GetDC(nullptr);
        HDC screen = CreateCompatibleDC(desk);
        HBITMAP bits = CreateCompatibleBitmap(desk, strip.frameWidth, strip.height);
        ReleaseDC(nullptr, desk);
        HGDIOBJ old = SelectObject(screen, bits);
        for (int f = 0; f < 6; ++f) {
            RECT r{0, 0, strip.frameWidth, strip.height};
            FillRect(screen, &r, SysColorBrush(COLOR_BTNFACE).handle);
            strip.Draw(screen, r, f, 0);
            for (int y = 0; y < strip.height; ++y)
                for (int x = 0; x < strip.frameWidth; ++x) {
                    const COLORREF c = GetPixel(screen, x, y);
                    expected[f].push_back(uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c));
                }
        }
        SelectObject(screen, old);
        DeleteObject(bits);
        DeleteDC(screen);
    }
    Work(50);
    EXPECT_EQ(box.frameCounter, 0);  // not yet 100 ms
    const int frames[] = {5, 4, 3, 2, 1, 0, 5};
    for (int step = 0; step < 7; ++step) {
        Work(50);
        SCOPED_TRACE(step);
        EXPECT_EQ(box.frameCounter, step % 6 + 1);
        EXPECT_EQ(Image(anim), expected[frames[step]]);
        Work(50);
    }
}

TEST_F(ProcessDlgTest, StopSetsTheCancelFlagAndTheSystemMenuIsIgnored) {
    struct Counted : ProcessDlg {
        explicit Counted(int* gone_) : gone(gone_) { messageText = "x"; }
        ~Counted() override { ++*gone; }
        int* gone;
    };
    int gone = 0;
    auto* box = new Counted(&gone);
    box->Show(SW_SHOW);
    Loop();
    SendMessageA(box->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    Loop();
    ASSERT_NE(box->handle, nullptr);
    EXPECT_EQ(box->cancelled, 0);
    RECT stop;
    GetWindowRect(box->stop.handle, &stop);
    headless::Click(headless::Button::Left, (stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2);
    Loop();
    EXPECT_EQ(box->cancelled, 1);
    ASSERT_NE(box->handle, nullptr);  // the operation decides when it ends
    box->Close();
    EXPECT_EQ(gone, 0);
    FlushDeferred();
    EXPECT_EQ(gone, 1);
}

}  // namespace
}  // namespace gui_test
