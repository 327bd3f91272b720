// Dialogs painted with the installed fonts: every caption is drawn
// (Cyrillic included) and the picture can be saved. With TAVRIX_SCREENSHOTS
// set to a folder the pictures are kept there ("search-dialog.png",
// "message-box.png") for a person to look at.
#include <cstdlib>
#include <filesystem>

#include "dlg_fixture.h"

namespace {

class ScreenshotTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        platform::gdi::SetTestFont(false);
    }
    // Saves a window's picture, kept when asked for.
    static void Save(HWND hwnd, const char* name) {
        const char* keep = std::getenv("TAVRIX_SCREENSHOTS");
        std::filesystem::path folder = keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
        std::filesystem::path file = folder / (keep ? std::string(name) : "tavrix-test-" + std::string(name));
        ASSERT_TRUE(hl::SaveWindowPng(hwnd, file.string()));
        EXPECT_GT(std::filesystem::file_size(file), 1000u);
        if (!keep) std::filesystem::remove(file);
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
    HWND dialog = Dialog(100);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, 201, "\xEF\xF0\xE0\xE2\xEE \xED\xE0 \xF2\xF0\xF3\xE4");  // право на труд
    CheckDlgButton(dialog, 202, BST_CHECKED);
    ShowWindow(dialog, SW_SHOW);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDOK)), TRUE);
    UpdateWindow(dialog);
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

}  // namespace
