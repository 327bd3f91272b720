// The folder chooser and the search-text controls on a real X server
// (Xvfb): "Select folder" with drive C: expanded and a folder of Cyrillic
// names opened below it, and beside it a dialog holding a date field and a
// history combo with its list open. The X side runs in a child under
// xvfb-run; the parent renders the same windows headless and compares them
// pixel by pixel, and keeps the capture as screenshots/gui-folders-x11.png
// in the build folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "gui/DateEdit.h"
#include "gui/FolderDialogs.h"
#include "gui/STextCombo.h"
#include "platform/combobox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace gui_test {
namespace folder_screenshot {

constexpr const char* kScreen = "1024x768x24";
constexpr int kScreenW = 1024, kScreenH = 768;

// Folder names as the file system has them (UTF-8).
const char* const kFolders[] = {
    "Base/\u0410\u043a\u0442\u044b/2023",                           // Акты
    "Base/\u0410\u043a\u0442\u044b/2024",
    "Base/\u0410\u043a\u0442\u044b/\u041f\u0440\u0438\u043a\u0430\u0437\u044b \u043c\u0438\u043d\u0438\u0441\u0442\u0435\u0440\u0441\u0442\u0432",  // Приказы министерств
    "Base/\u0417\u0430\u043a\u043e\u043d\u044b",                     // Законы
    "Base/\u041f\u0438\u0441\u044c\u043c\u0430",                     // Письма
    "Base/\u0430\u0440\u0445\u0438\u0432",                           // архив
    "Base/Update",
    "Data",
};

class SearchTexts : public Dialog {
public:
    explicit SearchTexts(STextState* history) : Dialog(680), combo(this, 682, 1, history) {}
    void OnCreate() override {
        Dialog::OnCreate();
        date.SetDate(MakePackedDate(2024, 3, 15));
        ShowWindow(date.handle, SW_SHOW);
    }
    DateEdit date{this, 681};
    STextCombo combo;
};

// The folders, and drives C: and D: over them (made before the tree lists
// the drives).
struct Drives {
    explicit Drives(const fs::path& root) {
        for (const char* d : kFolders) fs::create_directories(root / fs::path(reinterpret_cast<const char8_t*>(d)));
        platform::UnmapDrive("Z");
        platform::MapDrive("C", (root / "Base").c_str());
        platform::MapDrive("D", (root / "Data").c_str());
    }
    ~Drives() {
        for (const char* d : {"C", "D", "Z"}) platform::MapDrive(d, nullptr);
    }
};

// Both windows side by side: the tree with C:\ and Акты open and Законы
// current, the combo's history dropped down.
struct FolderScene {
    explicit FolderScene(const fs::path& root) : drives(root), chooser(folder) {
        // "трудовой кодекс", "договор аренды", "налог на прибыль" (newest)
        for (const char* t : {"\xF2\xF0\xF3\xE4\xEE\xE2\xEE\xE9 \xEA\xEE\xE4\xE5\xEA\xF1",
                              "\xE4\xEE\xE3\xEE\xE2\xEE\xF0 \xE0\xF0\xE5\xED\xE4\xFB",
                              "\xED\xE0\xEB\xEE\xE3 \xED\xE0 \xEF\xF0\xE8\xE1\xFB\xEB\xFC"})
            history.Remember(t);
        chooser.Show(SW_SHOW);
        RECT c;
        GetWindowRect(chooser.handle, &c);
        MoveWindow(chooser.handle, 20, 40, c.right - c.left, c.bottom - c.top, TRUE);
        GetWindowRect(chooser.handle, &c);
        PathTree& tree = chooser.tree;
        tree.Toggle(0);
        tree.Toggle(Row("\xC0\xEA\xF2\xFB"));                        // Акты
        tree.SetCurrentCell(0, Row("\xC7\xE0\xEA\xEE\xED\xFB"), 0);  // Законы
        texts.Show(SW_SHOW);
        RECT t;
        GetWindowRect(texts.handle, &t);
        MoveWindow(texts.handle, c.right + 20, 40, t.right - t.left, t.bottom - t.top, TRUE);
        texts.combo.SetFocus();
        SendMessageA(texts.combo.handle, CB_SHOWDROPDOWN, TRUE, 0);
    }
    ~FolderScene() {
        texts.DestroyWindow();
        chooser.DestroyWindow();
    }
    int Row(const std::string& display) {
        const auto& entries = chooser.tree.column.entries;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].display == display) return static_cast<int>(i);
        return 0;
    }
    RECT Dropped() {
        RECT r{};
        SendMessageA(texts.combo.handle, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    Drives drives;
    char folder[256] = "";
    STextState history{9030};
    DirTreeDialog chooser;
    SearchTexts texts{&history};
};

TEST(GuiFoldersX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by GuiFoldersScreenshotTest";
    ASSERT_FALSE(headless::Active());
    fs::create_directories(fs::path(out) / "config");
    platform::SetConfigFolder((fs::path(out) / "config").string());
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    BindLanguage(0);
    LoadMainResourceLibrary();
    platform::SetProgramResources(&GuiTestResources);
    {
        FolderScene scene(fs::path(out) / "tree");
        PumpFor(600);
        ASSERT_TRUE(DumpAreas(out, {ClientArea(scene.chooser.handle), ClientArea(scene.texts.handle),
                                    AreaOf(scene.Dropped())}));
    }
    platform::SetProgramResources(nullptr);
    UnbindLanguage();
}

class GuiFoldersScreenshotTest : public DialogTest {};

TEST_F(GuiFoldersScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    // Client areas on the screen: the chooser, the search texts, the list.
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("gui_folders_x11", "GuiFoldersX11Child.DISABLED_Run", 3, kScreen));
    const fs::path& dir = capture.dir;
    const std::vector<RECT>& x11Rects = capture.rects;
    auto x11 = [&](int x, int y) { return capture.At(x, y); };
    EXPECT_TRUE(capture.Keep(int(x11Rects[1].left + x11Rects[1].right + 30),
                             int(40 + std::max(x11Rects[0].bottom, x11Rects[1].bottom) + 80), "gui-folders-x11.png"));

    // The same windows here, headless on a screen of the same size, over
    // the same folder names.
    fs::create_directories(dir / "config-headless");
    platform::SetConfigFolder((dir / "config-headless").string());
    headless::SetScreenSize(kScreenW, kScreenH);
    LoadMainResourceLibrary();
    {
        FolderScene scene(dir / "tree");
        Pump();
        UpdateWindow(scene.chooser.handle);
        UpdateWindow(scene.texts.handle);
        const RECT dropped = scene.Dropped();
        HWND list = WindowFromPoint(POINT{(dropped.left + dropped.right) / 2, (dropped.top + dropped.bottom) / 2});
        ASSERT_NE(list, nullptr);
        UpdateWindow(list);
        EXPECT_TRUE(SameAsCapture(scene.chooser.handle, x11Rects[0], capture.screen)) << "the chooser";
        // The dropped list lies over the dialog: compared on its own.
        EXPECT_TRUE(SameAsCapture(scene.texts.handle, x11Rects[1], capture.screen, &dropped)) << "the texts";
        EXPECT_TRUE(SameAreaAsCapture(list, AreaOf(dropped), x11Rects[2], capture.screen)) << "the list";
        // The tree shows rows below the drive and the current row highlighted.
        EXPECT_GT(scene.chooser.tree.rowCount, 8);
        const RECT& tree = x11Rects[0];
        int highlight = 0;
        for (int y = tree.top; y < tree.top + tree.bottom; ++y)
            for (int x = tree.left; x < tree.left + tree.right; ++x) highlight += x11(x, y) == Sys(COLOR_HIGHLIGHT);
        EXPECT_GT(highlight, 100);
    }
    platform::SetConfigFolder("");
    fs::remove_all(dir);
}

}  // namespace folder_screenshot
}  // namespace gui_test
