// The user's folders on a real X server (Xvfb): "Custom Folders" of a user
// volume with two sub-folders, a bookmark, a comment and lists of acts by
// area, beside "Place document in folder" with its history and the browse
// button's sunken frame. The X side runs in a child under xvfb-run; the
// parent builds the same scene headless and compares them pixel by pixel.
// The capture is kept as screenshots/user-folders-x11.png.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>

#include "FrameDialogShot.h"
#include "UserFixture.h"
#include "database/documents/DocKinds.h"
#include "database/fields/ArrayField.h"
#include "database/fields/LinkField.h"
#include "testsupport/ShotDialog.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "userfolders/FolderDialogs.h"
#include "viewer/ScrObjList.h"
#include "viewer/ViewerFontMetrics.h"

namespace fs = std::filesystem;

namespace user_folders_screenshot_test {
namespace {

using namespace user_test;

// The Scene constructor builds all that the picture shows: a base volume with two areas and three
// acts, then a user volume with folders, a bookmark, a comment and lists, and last the window of
// the root folder. Run puts the dialog beside it. The capture and the comparison both take the
// same Scene type and SetSceneStyles, so a change to the scene reaches both pictures. Scene also
// sets program-wide state, such as the shell, the database and the home folder, which its
// destructor has to undo.
constexpr RECT kFrame{0, 0, 760, 600};

void SetSceneStyles() {
    platform::gdi::SetTestFont(false);
    // The loop gives all sixteen styles one font; style 2 is changed after it, or the loop would
    // overwrite it. The metrics are updated last so that they follow the final styles.
    for (int s = 1; s <= 16; s++) viewer_test::SetStyle(s, 10, 0, false, "Times New Roman");
    viewer_test::SetStyle(2, 10, 0, false, "Arial");
    ViewerFontMetrics::Update();
}

// The dialog tells the scene once it is up, then goes.
using ShotAddFolderDlg = ReadyThenCancel<AddFolderDlg>;

// Appends one paragraph to the text field with this number. The number must name a text field, as
// the cast result is used at once.
void AddText(Doc& doc, uint16_t number, const char* text) {
    auto* field = dynamic_cast<DocTextField*>(doc.GetTextField(number, 1));
    auto* p = new DocObjText(field, int32_t(field->Count()));
    field->InsertObject(p, -1);
    StringsUser& t = p->Text();
    t.Seek(t.Length());
    t.Write(text, uint32_t(strlen(text)));
}

class Scene {
public:
    Scene() {
        LoadMainResourceLibrary();
        LoadResDll();
        RegisterScreenFieldTypes();
        RegisterScrObjList();
        RegisterSearchEngine();
        RegisterRtfOutput();
        RegisterUserFolders();
        frame.Create(kFrame, nullptr);
        // The shell is a member of the scene and the services keep its address, so the destructor
        // sets them back to null.
        shell.frame = &frame;
        SetShellServices(&shell);
        // Home must point to the temporary folder before OpenUserVolume below, so that the user
        // volume is made there.
        HomeFolder().SetFolder(folder.SystemPath().c_str());
        GetUserStyle().SetDefaults();

        auto* structure = new DefAreas;
        // Законы, Постановления
        const std::pair<uint16_t, const char*> areas[] = {{1, "\xc7\xe0\xea\xee\xed\xfb"},
                                                          {5, "\xcf\xee\xf1\xf2\xe0\xed\xee\xe2\xeb\xe5\xed\xe8\xff"}};
        for (const auto& [number, name] : areas) {
            auto* fields = new DefFields;
            fields->SetName(name);
            fields->AddAttribute(1, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
            fields->AddAttribute(4, new DefNumField("text", kTextFieldType, 0));
            structure->AddArea(number, fields);
        }
        // The name attribute of areas 1 and 5, matching the kIndexed flag above; the 2 in the next
        // call is the number of entries.
        const IndexedAttribute indexed[] = {{1, 1}, {5, 1}};
        MakeVolumeFile(folder.SystemPath("base.db4"), structure, indexed, 2);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("base.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        OpenUserVolume(0);

        // The acts are stored first because the bookmark and the folder's lists refer to them by
        // number.
        const uint32_t law = Act(1, "\xce \xe7\xe0\xf9\xe8\xf2\xe5 \xef\xf0\xe0\xe2 \xef\xee\xf2\xf0\xe5\xe1\xe8\xf2\xe5\xeb\xe5\xe9");
        const uint32_t code = Act(1, "\xc3\xf0\xe0\xe6\xe4\xe0\xed\xf1\xea\xe8\xe9 \xea\xee\xe4\xe5\xea\xf1");
        const uint32_t order = Act(5, "\xce \xef\xee\xf0\xff\xe4\xea\xe5 \xf0\xe5\xe3\xe8\xf1\xf2\xf0\xe0\xf6\xe8\xe8");
        // Договоры, Переписка
        CreateFolder("\xc4\xee\xe3\xee\xe2\xee\xf0\xfb", kRootFolder);
        CreateFolder("\xcf\xe5\xf0\xe5\xef\xe8\xf1\xea\xe0", kRootFolder);
        {
            UserDoc mark(database.get());
            mark.SetArea(kBookmarkArea);
            mark.SetStringField(1, "\xd1\xf2\xe0\xf2\xfc\xff 5");  // Статья 5
            mark.AddField(new LinkField(3, law));
            mark.AddField(new LinkField(kFolderParent, kRootFolder));
            // The bookmark takes its number from the user range and names no volume, unlike the
            // acts, which go to volume 0.
            DocNumberRange range(kUserNumbers);
            mark.BeginSave(&range, nullptr, Doc::LockNumber::kYes);
            mark.Store(nullptr);
            mark.EndSave();
        }
        {
            UserDoc root(database.get());
            // The root folder already exists, so it is read and saved again with no number range.
            root.Read(kRootFolder);
            root.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            // Материалы к договору поставки
            AddText(root, kFolderComment,
                    "\xcc\xe0\xf2\xe5\xf0\xe8\xe0\xeb\xfb \xea \xe4\xee\xe3\xee\xe2\xee\xf0\xf3 "
                    "\xef\xee\xf1\xf2\xe0\xe2\xea\xe8");
            // The area given with each act is the one it was stored under: 1 for the two laws, 5
            // for the order.
            AddToFolderList(root, 1, law);
            AddToFolderList(root, 1, code);
            AddToFolderList(root, 5, order);
            root.Store(nullptr);
            root.EndSave();
        }
        // Filled before the dialog is made, since its combo starts with the first entry.
        FolderHistory().texts = {"\xc4\xee\xe3\xee\xe2\xee\xf0\xfb", "\xcf\xe5\xf0\xe5\xef\xe8\xf1\xea\xe0"};
        OpenDocumentByNumber(1, kRootFolder, 0, nullptr, nullptr, 0, nullptr, 0, 0);
        auto all = AllDocWindows();
        // With any other number of windows the pointer stays null.
        if (all.size() == 1) {
            window = all[0];
            MoveWindow(window->handle, 0, 0, 440, 520, TRUE);
        }
        placed = order;
    }
    // Windows go first, while the database and shell they use still exist. The database pointer is
    // cleared before the database itself is destroyed, and the history and ready flag are reset so
    // nothing carries over to another scene.
    ~Scene() {
        DestroyDocWindowsUnasked();
        DeleteQueuedWindows();
        frame.DestroyWindow();
        SetShellServices(nullptr);
        SetAppDataBase(nullptr);
        database.reset();
        HomeFolder().SetFolder(nullptr);
        FolderHistory().texts.clear();
        UserVolumeReady() = 0;
        SetMainKeyFactory(nullptr);
        FreeResourceLibraries();
    }
    uint32_t Act(uint16_t area, const char* name) {
        Doc doc(database.get());
        doc.SetArea(area);
        doc.SetStringField(1, name);
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }
    // A fixed number of rounds, not a wait for quiet, so it ends even if a handler always has more
    // to do.
    void Settle() {
        for (int i = 0; i < 4; i++) RunIdleHandlers();
    }
    // Runs "Place document in folder" beside the window; ready sees it up.
    void Run(const std::function<void(ShotAddFolderDlg*)>& ready) {
        // The dialog gets the order and its area, 5. Execute returns only after the dialog has
        // gone, so ready must do all its work inside the callback.
        ShotAddFolderDlg dialog(placed, 5);
        dialog.ready = [&](ShotAddFolderDlg* d) {
            // The document window was made 440 wide, so 450 puts the dialog to its right.
            MoveWindowTo(d->handle, 450, 60);
            ready(d);
        };
        dialog.Execute();
    }

    // Declared before the database, so the folder is destroyed after it.
    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    Frame frame;
    RecordingShell shell;
    DocWindow* window = nullptr;
    uint32_t placed = 0;
};

// The DISABLED_ prefix keeps this out of an ordinary run. The parent test names it in a string, so
// a rename has to be made in both places.
TEST(UserFoldersX11Child, DISABLED_Run) { ShootFrameAndDialog<Scene, ShotAddFolderDlg>("FoldersScreenshotTest", SetSceneStyles); }

using FoldersScreenshotTest = FrameDialogShotTest;

TEST_F(FoldersScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    // Without the tools the test is skipped, not failed.
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    CompareFrameAndDialog<Scene, ShotAddFolderDlg>(
        "user_folders_x11", "UserFoldersX11Child.DISABLED_Run", "user-folders-x11.png", SetSceneStyles,
        [](Scene&, ShotAddFolderDlg* d) {
            // The combo starts with the newest history entry.
            char text[64] = "";
            d->folder.GetText(text, sizeof text);
            EXPECT_STREQ(text, "\xc4\xee\xe3\xee\xe2\xee\xf0\xfb");
            // The sunken frame: two lines just outside the button, not the face.
            RECT button;
            GetWindowRect(d->browse.handle, &button);
            POINT left{button.left - 1, (button.top + button.bottom) / 2};
            // PixelAt is given the dialog's own coordinates, so the screen point is converted
            // first. The samples lie 1 and 2 pixels left of the button for the frame and 7 for the
            // face, at mid-height, away from the corners.
            ScreenToClient(d->handle, &left);
            const uint32_t face = headless::PixelAt(d->handle, left.x - 6, left.y) & 0xFFFFFF;
            EXPECT_NE(headless::PixelAt(d->handle, left.x, left.y) & 0xFFFFFF, face);
            EXPECT_NE(headless::PixelAt(d->handle, left.x - 1, left.y) & 0xFFFFFF, face);
        });
}

}  // namespace
}  // namespace user_folders_screenshot_test
