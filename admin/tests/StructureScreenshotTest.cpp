// The "Structure" page of "Database" with both grids and the type list
// dropped down, beside the new-volume wizard on its area page and the
// forms dialog, all with Russian names, on a real X server (Xvfb). The X
// side runs in a child under xvfb-run; the parent renders the same windows
// headless, compares them pixel by pixel and keeps the capture as
// screenshots/admin-structure-x11.png in the build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DialogCaptureFixture.h"
#include "NewVolumeDlg.h"
#include "NewVolumeFixture.h"
#include "admin/FormDocs.h"
#include "admin/StructureDlg.h"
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

// The same Scene is built twice: by the child on the X server, which dumps its windows, and by the
// parent on the headless backend, which compares its own windows with that dump. Scene first fills
// a source volume with two forms, then opens three dialogs over the source, an edited and a new
// volume, and drops down the type list last. Later windows are placed from the edges of earlier
// ones, so the order of construction decides the layout. This size must match the one the parent
// sets.
constexpr const char* kScreen = "1600x900x24";

struct Scene {
    Scene() {
        DefAreas* source = SourceStructure();
        // The list is taken from the structure while it still exists and must stay alive through
        // the next call, which gets a bare pointer into it.
        const std::vector<IndexedAttribute> indexed = IndexedAttributes(*source);
        MakeVolumeFile(folder.SystemPath("src.db4"), source, indexed.data(), uint32_t(indexed.size()));
        source->Release();
        database.AddVolume(folder.SystemPath("src.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        database.GetVolume(0)->WriteHeaderLong(volume_format::kOffDocumentBase, 1000);
        // Set before the forms are stored and cleared in the destructor, so the global pointer
        // does not outlast the database member.
        SetAppDataBase(&database);
        for (const char* name : {"\xC4\xEB\xFF \xF1\xEF\xE8\xF1\xEA\xE0" /* Для списка */,
                                 "\xCA\xF0\xE0\xF2\xEA\xE0\xFF" /* Краткая */}) {
            FormDoc form(&database);
            form.SetArea(kForms);
            form.SetStringField(kName, name);
            // Attribute 3 links both forms to kPlain, the area selected in the forms dialog
            // further down.
            auto* link = new LinkField(3, kPlain);
            form.AddField(link);
            form.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            form.Store(nullptr);
            form.EndSave();
        }
        // Updates still waiting are carried out before a window is built on this database.
        FlushDocUpdates();

        DefAreas* edited = ListStructure();
        MakeVolumeFile(folder.SystemPath("edit.db4"), edited);
        edited->Release();
        editedVolume.Open(folder.SystemPath("edit.db4").c_str(), OpenAccess::kReadWrite, 0);
        setup = std::make_unique<BaseSetupDialog>(*editedVolume.Get());
        setup->Show(SW_SHOW);
        Place(setup->handle, 10, 20);
        setup->tabs.Select(1);
        // The page is fetched after its tab is selected; the rest of the scene reaches both grids
        // through this pointer.
        page = dynamic_cast<DlgBaseStruct*>(setup->Get(1, 1));
        page->areas.SetCurrentCell(1, 2, 0);  // area 10

        newVolume = AllOpenVolums::OpenOrCreate(folder.SystemPath("new.db4").c_str(),
                                                AllOpenVolums::FileMode::kCreate, OpenSharing::kShared,
                                                OpenAccess::kReadWrite, OpenTolerance::kStrict);
        wizard = std::make_unique<NewVolumeDlg>(newVolume, &database);
        wizard->CopyStructureFrom(database.GetVolume(0));
        // Set before Show, so the wizard comes up on its area page.
        wizard->currentPage = NewVolumeDlg::kAreas;
        wizard->Show(SW_SHOW);
        RECT left;
        GetWindowRect(setup->handle, &left);
        // Ten pixels to the right of the first dialog: if that ends at x = 510, the wizard starts
        // at 520.
        Place(wizard->handle, left.right + 10, 20);
        DataBaseVolume* pair[2] = {database.GetVolume(0), newVolume};
        // The message carries the address of the pair as an integer, source volume first and new
        // volume second. The array lives until the constructor ends.
        wizard->NotifyPage(NewVolumeDlg::kAreas, structure_dlg::kPrepare, intptr_t(pair));
        auto* areas = dynamic_cast<DlgBaseClass*>(wizard->Get(NewVolumeDlg::kAreas, 1));
        areas->selected[1] = 1;

        forms = std::make_unique<TemplDlg>(database);
        forms->Show(SW_SHOW);
        RECT top;
        GetWindowRect(wizard->handle, &top);
        Place(forms->handle, left.right + 10, top.bottom + 10);
        // The item data holds the area number, so the area is found whatever its position in the
        // list.
        for (int i = 0; i < forms->areas.count; ++i)
            if (forms->areas.GetItemData(i) == kPlain) forms->areas.SetCurSel(i);
        Settle();

        GridField& fields = page->fields;
        fields.SetFocus();
        // The list is opened last, so no other window is shown or given the focus while it is
        // down.
        fields.SetCurrentCell(2, 2, 0);  // area 10's link to area 20
        fields.types.OpenDropDown();
        Settle();
    }
    ~Scene() {
        // Windows go first, then their dialog objects, then the volumes they show. The database is
        // a member and is destroyed after this body.
        forms->DestroyWindow();
        wizard->DestroyWindow();
        setup->DestroyWindow();
        forms.reset();
        wizard.reset();
        setup.reset();
        newVolume->Release();
        editedVolume.Reset();
        SetAppDataBase(nullptr);
    }
    static void Place(HWND window, int x, int y) {
        RECT r;
        GetWindowRect(window, &r);
        // MoveWindow wants a width and a height, so the size is the difference of the edges: 100
        // to 500 gives 400.
        MoveWindow(window, x, y, r.right - r.left, r.bottom - r.top, TRUE);
    }
    void Settle() {
        // Each round gives the forms grid its idle work and pumps messages, so painting that
        // depends on earlier work gets its turn. The forms dialog must exist by then.
        for (int i = 0; i < 6; ++i) {
            forms->grid.OnIdle();
            PumpMessage(0, nullptr);
        }
    }
    // The windows compared, bottom first.
    std::vector<HWND> Windows() const {
        // The drop-down exists only once the constructor has opened it. These four windows match
        // the count of 4 passed to Take.
        return {setup->handle, wizard->handle, forms->handle, page->fields.dropDown->handle};
    }

    // Declared first and so destroyed last: the database closes its volume file before the folder
    // goes.
    TestFolder folder;
    myDataBase database;
    VolumeHandle editedVolume;
    DataBaseVolume* newVolume = nullptr;
    std::unique_ptr<BaseSetupDialog> setup;
    DlgBaseStruct* page = nullptr;
    std::unique_ptr<NewVolumeDlg> wizard;
    std::unique_ptr<TemplDlg> forms;
};

// The child test has no fixture to register things for it, so it passes this function along to run
// for the scene.
void Prepare() {
    RegisterSearchEngine();
    RegisterDocFieldTypes();
    LoadMainResourceLibrary();
    RegisterSearchCards();
}

// The DISABLED_ prefix keeps the child out of ordinary runs; the parent starts it by its full
// name.
TEST(StructureX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by StructureScreenshotTest";
    admin_capture::ShowSettledAndDump<Scene>(out, Prepare);
}

using StructureScreenshotTest = ListTest;

TEST_F(StructureScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("admin_structure_x11", "StructureX11Child.DISABLED_Run", 4, kScreen));
    EXPECT_TRUE(capture.Keep(1600, 900, "admin-structure-x11.png"));

    // The screen size is set before the scene is built, so both sides lay out their windows on the
    // same area.
    headless::SetScreenSize(1600, 900);
    LoadMainResourceLibrary();
    RegisterSearchCards();
    Scene scene;
    int dark = 0;
    admin_capture::CompareWindows(scene.Windows(), capture, &dark);
    // Two blank renders would also be equal; a minimum of dark pixels shows that something was
    // really drawn.
    EXPECT_GT(dark, 1000);
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace list_test
