// Dialogs painted with the installed fonts: every caption is drawn
// (Cyrillic included), the picture can be saved, and on an X server (Xvfb)
// the screen shows the same picture. With TAVRIX_SCREENSHOTS set to a
// folder the pictures are kept there ("search-dialog.png",
// "message-box.png", "search-dialog-x11.xwd") for a person to look at.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DialogFixture.h"
#include "platform/system.h"
#include "testsupport/TestFolder.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace {

// The search dialog with a text typed in, the first radio button checked
// and the focus on OK (so that no caret shows), painted.
HWND ShowSearchDialog() {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(100), RT_DIALOG);
    auto* t = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(nullptr, found)));
    HWND dialog = CreateDialogIndirectParamA(nullptr, t, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    SetDlgItemTextA(dialog, 201, "\xEF\xF0\xE0\xE2\xEE \xED\xE0 \xF2\xF0\xF3\xE4");  // право на труд
    CheckDlgButton(dialog, 202, BST_CHECKED);
    ShowWindow(dialog, SW_SHOW);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDOK)), TRUE);
    UpdateWindow(dialog);
    return dialog;
}

class ScreenshotTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        platform::gdi::SetTestFont(false);
    }
    // Saves a window's picture, kept when asked for.
    static void Save(HWND hwnd, const char* name) {
        const char* keep = std::getenv("TAVRIX_SCREENSHOTS");
        TestFolder folder;
        std::filesystem::path file = keep ? std::filesystem::path(keep) / name : folder.HostPath(name);
        ASSERT_TRUE(hl::SaveWindowPng(hwnd, file.string()));
        EXPECT_GT(std::filesystem::file_size(file), 1000u);
    }
    // Pixels of a control's client area darker than mid grey: its text.
    static int DarkPixels(HWND hwnd) {
        RECT r;
        GetClientRect(hwnd, &r);
        int dark = 0;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x) {
                DWORD p = hl::PixelAt(hwnd, x, y);
                if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++dark;
            }
        return dark;
    }
};

TEST_F(ScreenshotTest, SearchDialogShowsItsCyrillicCaptions) {
    HWND dialog = ShowSearchDialog();
    ASSERT_NE(dialog, nullptr);
    for (int id : {200, 201, 202, 203, 204, int{IDOK}, int{IDCANCEL}})
        EXPECT_GT(DarkPixels(GetDlgItem(dialog, id)), 20) << id;
    Save(dialog, "search-dialog.png");
}

TEST_F(ScreenshotTest, MessageBoxShowsItsIconTextAndButtons) {
    HWND owner = Parent();
    hl::ShowMessageBoxes(true);
    int redPixels = 0, textPixels = 0, buttons = 0;
    onMessage = [&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (hwnd != owner || msg != WM_ENTERIDLE) return std::nullopt;
        HWND box = reinterpret_cast<HWND>(lParam);
        UpdateWindow(box);
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (GetDlgCtrlID(c) == 0xFFFF) textPixels = DarkPixels(c);
            if (GetDlgCtrlID(c) == IDYES || GetDlgCtrlID(c) == IDNO) buttons += DarkPixels(c) > 20;
            if (GetDlgCtrlID(c) == 20)
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x) redPixels += hl::PixelAt(c, x, y) == 0xFFFF0000;
        }
        Save(box, "message-box.png");
        hl::PressKey(VK_ESCAPE);
        return 0;
    };
    EXPECT_EQ(MessageBoxA(owner, "\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED. \xD1\xEE\xE7\xE4\xE0\xF2\xFC?",
                          "Tavrix", MB_YESNO | MB_ICONHAND),
              IDNO);  // Файл не найден. Создать?
    EXPECT_GT(redPixels, 100);
    EXPECT_GT(textPixels, 50);
    EXPECT_EQ(buttons, 2);
}


// The X side of the test below, run in a child process under xvfb-run (the
// backend is chosen once per process).
TEST(DialogX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ScreenshotTest.UnderXvfbTheScreenShowsTheSamePicture";
    ASSERT_FALSE(hl::Active());
    platform::SetProgramResources(&PlatformTestResources);
    HWND dialog = ShowSearchDialog();
    ASSERT_NE(dialog, nullptr);
    // Real time passes here: the backend puts what was painted on the screen.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 300; Sleep(10)) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dialog, &m)) DispatchMessageA(&m);
    }
    RECT r;
    GetWindowRect(dialog, &r);
    std::ofstream(fs::path(out) / "rect.txt") << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
}

TEST_F(ScreenshotTest, UnderXvfbTheScreenShowsTheSamePicture) {
    if (!InPath("xvfb-run") || !InPath("xwd")) GTEST_SKIP() << "needs xvfb-run and xwd";
    HWND dialog = ShowSearchDialog();
    RECT expected;
    GetWindowRect(dialog, &expected);
    RECT client;
    GetClientRect(dialog, &client);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);

    const char* keep = std::getenv("TAVRIX_SCREENSHOTS");
    TestFolder folder;  // its own, as test programs of other builds may run at the same time
    fs::path dir = keep ? fs::path(keep) : folder.HostPath("x11");
    fs::create_directories(dir);
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "DialogX11Child.DISABLED_Run", &log), 0) << log;

    RECT r{};
    std::ifstream(dir / "rect.txt") >> r.left >> r.top >> r.right >> r.bottom;
    EXPECT_TRUE(EqualRect(&r, &expected)) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    int different = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            DWORD mine = hl::PixelAt(dialog, x - client.left, y - client.top) & 0xFFFFFF;
            different += x >= 0 && y >= 0 && x < width && y < height && screen[static_cast<size_t>(y) * width + x] != mine;
        }
    EXPECT_EQ(different, 0);
    if (keep) fs::rename(dir / "screen.xwd", dir / "search-dialog-x11.xwd");
}

}  // namespace
