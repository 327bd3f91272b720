// "Database contents" with rows in the states attached, failed to attach
// and unfinished copy, their read-only and update pictures, beside "Update
// database" after a run with a failed row, on a real X server (Xvfb). The X
// side runs in a child under xvfb-run: it dumps the screen once for the
// comparison and once more with the grid's context menu open, which is kept
// as screenshots/admin-setup-base-x11.png in the build folder. The parent
// renders the same windows headless and compares them pixel by pixel.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DialogCaptureFixture.h"
#include "ListFixture.h"
#include "admin/SetupBaseDlg.h"
#include "admin/UpdateDlg.h"
#include "core/ByteOrder.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/volume/VolumeFormat.h"
#include "gui/MessageLoop.h"
#include "platform/menus.h"
#include "platform/paint.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace list_test {
namespace setup_shot {

constexpr const char* kScreen = "1400x600x24";

void MakeTitled(const fs::path& dir, const std::string& name, const char* title) {
    const std::string path = platform::ToSystemPath((dir / name).string());
    DefAreas* structure = ListStructure();
    MakeVolumeFile(path, structure);
    structure->Release();
    std::fstream file(dir / name, std::ios::binary | std::ios::in | std::ios::out);
    char bytes[128] = {};
    memcpy(bytes, title, strlen(title));
    file.seekp(volume_format::kOffTitle);
    file.write(bytes, sizeof bytes);
}

// Both dialogs shown (not run) side by side; the volumes lie in dir, which
// the child and the parent share.
struct Scene {
    explicit Scene(const fs::path& dir) {
        fs::create_directories(dir);
        MakeTitled(dir, "laws.db4", "Federal laws");
        MakeTitled(dir, "courts.db4", "Court practice");
        std::ofstream(dir / "copy.db4", std::ios::binary) << std::string("INS_\0", 5) << std::string(400, '\0');
        dbaseStyles.entries.FreeAll();
        dbaseStyles.scanned = 1;
        SetAppDataBase(new myDataBase);
        const char* const names[] = {"laws.db4", "courts.db4", "missing.db4", "copy.db4"};
        const uint32_t flags[] = {0x03, 0x00, 0x01, 0x03};
        for (uint32_t i = 0; i < 4; ++i) {
            dbaseStyles.entries.Insert(i, platform::ToSystemPath((dir / names[i]).string()).c_str(), flags[i]);
            dbaseStyles.AttachVolume(i, kAppend, kNextNumber);
        }
        DBvolRecs::SetErrorText(dbaseStyles.entries[2], "File not found");

        setup = std::make_unique<SetupBaseDlg>();
        setup->Show(SW_SHOW);
        Place(setup->handle, 10, 30);
        setup->grid.SetCurrentCell(2, 1, 0);

        list.Append("u1_5.UP4", AppDataBase()->VolumeNumber(AppDataBase()->GetVolume(0)), 5, NUpdInfo::kPackage);
        list.Append("u1_6.UP4", list[0].volumeNumber, 6, NUpdInfo::kPackage);
        list[1].SetError("Data error in update file");
        list.Append("u1_7.UP4", list[0].volumeNumber, 7, NUpdInfo::kPackage);
        list.Append("u9_1.UP4", 9, 1, NUpdInfo::kPackage);
        update = std::make_unique<NewUpdDlg>(list, "C:\\UPDATE", 0);
        update->Show(SW_SHOW);
        RECT r;
        GetWindowRect(setup->handle, &r);
        Place(update->handle, r.right + 10, 30);
        // As a run with a failed row leaves it.
        update->applying = list.Count();
        update->state.SetText(LoadResString(NewUpdDlg::kComplete));
        SetDlgItemTextA(update->handle, IDCANCEL, LoadResString(NewUpdDlg::kClose));
        update->grid.Refresh();
        PumpMessage(0, nullptr);
    }
    ~Scene() {
        update->DestroyWindow();
        setup->DestroyWindow();
        update.reset();
        setup.reset();
        CloseAppDataBase();
        dbaseStyles.entries.FreeAll();
        dbaseStyles.scanned = 0;
    }
    static void Place(HWND window, int x, int y) {
        RECT r;
        GetWindowRect(window, &r);
        MoveWindow(window, x, y, r.right - r.left, r.bottom - r.top, TRUE);
    }
    std::vector<HWND> Windows() const { return {setup->handle, update->handle}; }

    std::unique_ptr<SetupBaseDlg> setup;
    NUpdArray list;
    std::unique_ptr<NewUpdDlg> update;
};

void Prepare() {
    RegisterSearchEngine();
    RegisterDocFieldTypes();
    LoadMainResourceLibrary();
}

// Once the menu is on the screen: the second dump, then the menu ends.
class MenuShot : public Window {
public:
    explicit MenuShot(fs::path file) : Window(nullptr, nullptr, WS_POPUP), file(std::move(file)) {}
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != WM_TIMER) return Window::HandleMessage(msg, wParam, lParam);
        KillTimer(handle, 1);
        dumped = DumpScreen(file);
        EndMenu();
        return 0;
    }
    fs::path file;
    bool dumped = false;
};

TEST(SetupBaseX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by SetupBaseScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    Prepare();
    {
        Scene scene(fs::path(out) / "volumes");
        PumpFor(600);
        ASSERT_TRUE(DumpWindows(out, scene.Windows()));
        MenuShot shot(fs::path(out) / "menu.xwd");
        shot.Create(RECT{0, 0, 1, 1}, nullptr);
        SetTimer(shot.handle, 1, 400, nullptr);
        Grid& grid = scene.setup->grid;
        RECT cell{};
        grid.GetCellRect(&cell, 1, 2);
        SetFocus(grid.handle);
        grid.ShowContextMenu(cell.left + 30, (cell.top + cell.bottom) / 2);
        EXPECT_TRUE(shot.dumped);
        shot.DestroyWindow();
    }
    SetMainKeyFactory(nullptr);
    UnbindLanguage();
}

using SetupBaseScreenshotTest = ListTest;

TEST_F(SetupBaseScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("admin_setup_base_x11", "SetupBaseX11Child.DISABLED_Run", 2, kScreen));
    const fs::path& dir = capture.dir;
    XScreen menu;
    ASSERT_TRUE(menu.Read(dir / "menu.xwd")) << capture.log;
    EXPECT_TRUE(menu.Keep(0, 0, 1400, 400, "admin-setup-base-x11.png"));
    EXPECT_NE(menu.pixels, capture.screen.pixels) << "the context menu is on the second dump";

    headless::SetScreenSize(1400, 600);
    LoadMainResourceLibrary();
    Scene scene(dir / "volumes");
    int dark = 0;
    admin_capture::CompareWindows(scene.Windows(), capture, &dark);
    EXPECT_GT(dark, 1000);  // the titles, paths and texts of both dialogs
    fs::remove_all(dir);
}

}  // namespace setup_shot
}  // namespace list_test
