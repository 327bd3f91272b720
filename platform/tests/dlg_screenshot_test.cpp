// The search dialog painted with the installed fonts: every caption is
// drawn (Cyrillic included) and the picture can be saved. With
// TAVRIX_SCREENSHOTS set to a folder the picture is kept there as
// "search-dialog.png" for a person to look at.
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
    UpdateWindow(dialog);
    for (int id : {200, 201, 202, 203, 204, IDOK, IDCANCEL})
        EXPECT_GT(DarkPixels(GetDlgItem(dialog, id)), 20) << id;

    const char* keep = std::getenv("TAVRIX_SCREENSHOTS");
    std::filesystem::path folder = keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
    std::filesystem::path file = folder / (keep ? "search-dialog.png" : "tavrix-search-dialog-test.png");
    ASSERT_TRUE(hl::SaveWindowPng(dialog, file.string()));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
    if (!keep) std::filesystem::remove(file);
}

}  // namespace
