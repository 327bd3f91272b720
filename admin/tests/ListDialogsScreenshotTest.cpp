// "Group attribute setting" with the link panel (Russian titles in both
// grids) beside "Area to convert to" with a mapping's drop-down open, on a
// real X server (Xvfb). The X side runs in a child under xvfb-run; the
// parent renders the same windows headless, compares them pixel by pixel
// and keeps the capture as screenshots/admin-list-dialogs-x11.png in the
// build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AreaDialog.h"
#include "AreaFieldMap.h"
#include "DialogCaptureFixture.h"
#include "ListFixture.h"
#include "MassOperDlg.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/Update.h"
#include "gui/MessageLoop.h"
#include "platform/paint.h"
#include "searchcards/SearchCards.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace list_test {
namespace {

constexpr const char* kScreen = "1440x600x24";
constexpr int kShownRowCites = 2, kShownRowHeading = 7;

const char* const kTitles[] = {
    "\xC7\xE0\xEA\xEE\xED \xEE \xED\xE5\xE4\xF0\xE0\xF5",                    // Закон о недрах
    "\xCF\xEE\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5 \xEF\xF0\xE0\xE2\xE8\xF2\xE5\xEB\xFC\xF1\xF2\xE2\xE0",  // Постановление правительства
    "\xD3\xEA\xE0\xE7 \xEE \xED\xE0\xEB\xEE\xE3\xE0\xF5",                    // Указ о налогах
    "\xCF\xE8\xF1\xFC\xEC\xEE \xEC\xE8\xED\xE8\xF1\xF2\xE5\xF0\xF1\xF2\xE2\xE0",  // Письмо министерства
};

// Both dialogs shown (not run) side by side over three volumes.
struct Scene {
    Scene() {
        DefAreas* structure = ListStructure();
        const IndexedAttribute indexed[] = {{kOther, kName}, {kPlain, kName}};
        MakeVolumeFile(folder.SystemPath("a.db4"), structure, indexed, 2);
        structure->Release();
        database.AddVolume(folder.SystemPath("a.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(&database);
        uint32_t number = 400;
        for (const char* title : kTitles) {
            VolDoc doc(&database, database.GetVolume(0));
            doc.SetArea(kOther);
            doc.SetNumber(number++);
            doc.SetStringField(kName, title);
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
        }
        FlushDocUpdates();
        set.Insert(300);

        mass = std::make_unique<DlgMassOper>(database, set, kPlain);
        mass->Show(SW_SHOW);
        Place(mass->handle, 10, 30);
        mass->attributes.SetCurSel(kShownRowCites);
        mass->pendingSwitch = 0;
        mass->SwitchPanel();
        link = static_cast<DlgMassLink*>(mass->Panel());
        DocArray chosen;
        chosen.Insert(401);
        chosen.Insert(403);
        link->grids.AddChosen(chosen);

        map = std::make_unique<AreaFieldMap>(kPlain, "[ 10 20 ]\r\n1 1\r\n11 11\r\n");
        area = std::make_unique<areaDialog>(database, *map);
        area->Show(SW_SHOW);
        RECT massRect;
        GetWindowRect(mass->handle, &massRect);
        Place(area->handle, massRect.right + 10, 30);
        area->areas.SetCurSel(3);
        Settle();
        area->grid.SetFocus();
        area->grid.SetCurrentCell(2, kShownRowHeading, 0);
        area->grid.targets.OpenDropDown();
        Settle();
    }
    ~Scene() {
        area->DestroyWindow();
        mass->DestroyWindow();
        area.reset();
        mass.reset();
        SetAppDataBase(nullptr);
    }
    static void Place(HWND window, int x, int y) {
        RECT r;
        GetWindowRect(window, &r);
        MoveWindow(window, x, y, r.right - r.left, r.bottom - r.top, TRUE);
    }
    // The grids list their rows in idle steps.
    void Settle() {
        for (int i = 0; i < 6; ++i) {
            link->grids.candidatesGrid.OnIdle();
            link->grids.chosenGrid.OnIdle();
            PumpMessage(0, nullptr);
        }
    }
    // The windows compared, bottom first.
    std::vector<HWND> Windows() const { return {mass->handle, area->handle, area->grid.dropDown->handle}; }

    TestFolder folder;
    myDataBase database;
    DocArray set;
    std::unique_ptr<DlgMassOper> mass;
    DlgMassLink* link = nullptr;
    std::unique_ptr<AreaFieldMap> map;
    std::unique_ptr<areaDialog> area;
};

void Prepare() {
    RegisterSearchEngine();
    RegisterDocFieldTypes();
    LoadMainResourceLibrary();
    RegisterSearchCards();
}

TEST(ListDialogsX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ListDialogsScreenshotTest";
    admin_capture::ShowSettledAndDump<Scene>(out, Prepare);
}

using ListDialogsScreenshotTest = ListTest;

TEST_F(ListDialogsScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("admin_list_dialogs_x11", "ListDialogsX11Child.DISABLED_Run", 3, kScreen));
    EXPECT_TRUE(capture.Keep(1440, 500, "admin-list-dialogs-x11.png"));

    headless::SetScreenSize(1440, 600);
    LoadMainResourceLibrary();
    RegisterSearchCards();
    Scene scene;
    int dark = 0;
    admin_capture::CompareWindows(scene.Windows(), capture, &dark);
    EXPECT_GT(dark, 1000);  // the texts of both dialogs and the grids' Russian titles
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace list_test
