// A bookmark on a real X server (Xvfb): a Russian act with a bookmarked
// range marked and the bookmarks pane below, beside "Set bookmark" with a
// Russian name, comment and folder. The X side runs in a child under
// xvfb-run; the parent builds the same scene headless and compares them
// pixel by pixel. The capture is kept as screenshots/bookmark-x11.png.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "FrameDialogShot.h"
#include "UserFixture.h"
#include "database/app/SearchHooks.h"
#include "database/documents/DocKinds.h"
#include "database/fields/DateField.h"
#include "database/fields/LinkField.h"
#include "database/fields/MarkField.h"
#include "testsupport/ShotDialog.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "userfolders/Bookmarks.h"
#include "userfolders/FolderDialogs.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScrObjText.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerFontMetrics.h"

namespace fs = std::filesystem;

namespace bookmark_screenshot_test {
namespace {

using namespace user_test;

// Wide enough for the document window, which ends at x = 420, and the dialog beside it, which
// starts at x = 430.
constexpr RECT kFrame{0, 0, 800, 560};

// Handed to both the child's shot and the parent's comparison, since a difference in fonts would
// show up in the pixels. The loop gives styles 1 to 16 one font; style 2 and the note style are
// set after it so that their own values stand, and the metrics are updated last, from the final
// styles.
void SetSceneStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) viewer_test::SetStyle(s, 10, 0, false, "Times New Roman");
    viewer_test::SetStyle(2, 10, 0, false, "Arial");
    viewer_test::SetStyle(kStyleNote, 10, viewer_test::kDarkGreen, true, "Times New Roman");
    ViewerFontMetrics::Update();
}

// The dialog tells the scene once it is up, then goes.
using ShotUserComDlg = ReadyThenCancel<UserComDlg>;

// Статья 1. Настоящий закон регулирует отношения в сфере защиты прав
// потребителей.
const char* const kActText =
    "\xd1\xf2\xe0\xf2\xfc\xff 1. \xcd\xe0\xf1\xf2\xee\xff\xf9\xe8\xe9 \xe7\xe0\xea\xee\xed "
    "\xf0\xe5\xe3\xf3\xeb\xe8\xf0\xf3\xe5\xf2 \xee\xf2\xed\xee\xf8\xe5\xed\xe8\xff \xe2 "
    "\xf1\xf4\xe5\xf0\xe5 \xe7\xe0\xf9\xe8\xf2\xfb \xef\xf0\xe0\xe2 "
    "\xef\xee\xf2\xf0\xe5\xe1\xe8\xf2\xe5\xeb\xe5\xe9.";
// Сфера действия, Проверить редакцию, Договоры
const char* const kName = "\xd1\xf4\xe5\xf0\xe0 \xe4\xe5\xe9\xf1\xf2\xe2\xe8\xff";
// Written as windows-1251 bytes, one byte to a letter, so strlen gives the number of characters.
const char* const kComment = "\xcf\xf0\xee\xe2\xe5\xf0\xe8\xf2\xfc \xf0\xe5\xe4\xe0\xea\xf6\xe8\xfe";
const char* const kFolderName = "\xc4\xee\xe3\xee\xe2\xee\xf0\xfb";

class Scene {
public:
    // Resources and registrations come first, then the shell and home folder, then the volumes,
    // and the windows last. The act is stored before the bookmark that links to it, and both
    // before the act is opened, so that the window finds the mark already there.
    Scene() {
        LoadMainResourceLibrary();
        LoadResDll();
        RegisterScreenFieldTypes();
        RegisterScrObjList();
        RegisterSearchEngine();
        RegisterRtfOutput();
        RegisterUserFolders();
        RegisterBookmarks();
        frame.Create(kFrame, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        // The default path of the user volume is looked for under the home folder, so this keeps
        // the volume in the test's own folder.
        HomeFolder().SetFolder(folder.SystemPath().c_str());
        // Drops an own path left in the process-wide style, which GetVolumePath would prefer to
        // the home folder.
        GetUserStyle().SetDefaults();

        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("\xc7\xe0\xea\xee\xed\xfb");  // Законы
        fields->AddAttribute(1, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(4, new DefNumField("text", kTextFieldType, 0));
        structure->AddArea(1, fields);
        // Must agree with the structure above: attribute 1 of area 1 is the one flagged kIndexed.
        const IndexedAttribute indexed[] = {{1, 1}};
        MakeVolumeFile(folder.SystemPath("base.db4"), structure, indexed, 1);
        // MakeVolumeFile has written the structure to the file by now, so the reference from new
        // is given up.
        structure->Release();
        database = std::make_unique<myDataBase>();
        // Added first and so volume 0, the one Act stores into; the user volume is appended after
        // it.
        database->AddVolume(folder.SystemPath("base.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // Has to precede OpenUserVolume, which returns at once when there is no application
        // database.
        SetAppDataBase(database.get());
        // With 0 the missing user volume is created without a question, which nobody could answer
        // in a test.
        OpenUserVolume(0);
        // From here to the end of the constructor this number hides the member folder, the test's
        // directory.
        const uint32_t folder = CreateFolder(kFolderName, kRootFolder);

        act = Act();
        StoreBookmark(folder);
        // Shown: the mark and the bookmarks pane.
        OpenDocumentByNumber(1, act, 0, nullptr, nullptr, 0, nullptr, 0, 0);
        auto all = AllDocWindows();
        // With no window or more than one, window stays null and nothing is arranged.
        if (all.size() == 1) {
            window = all[0];
            // Both panes, the bookmarks below the text.
            window->SetMode(SplitWindow::kModeSplit);
            window->ResetPanes();
            MoveWindow(window->handle, 0, 0, 420, 480, TRUE);
        }
    }
    // Undoes the constructor's global changes, roughly backwards. The windows go while the
    // database they read from still exists, and the application's pointer is cleared before the
    // database is freed. The user volume goes with the database, so its ready flag is reset as
    // well, or the next scene would start with it set.
    ~Scene() {
        DestroyDocWindowsUnasked();
        DeleteQueuedWindows();
        frame.DestroyWindow();
        SetShellServices(nullptr);
        SetAppDataBase(nullptr);
        database.reset();
        HomeFolder().SetFolder(nullptr);
        ParentFolderHistory().SetDefaults();
        TheBookmarkHooks() = BookmarkHooks{};
        UserVolumeReady() = 0;
        SetMainKeyFactory(nullptr);
        FreeResourceLibraries();
    }
    uint32_t Act() {
        Doc doc(database.get());
        doc.SetArea(1);
        doc.SetStringField(1, "\xce \xe7\xe0\xf9\xe8\xf2\xe5 \xef\xf0\xe0\xe2");  // О защите прав
        auto* field = dynamic_cast<DocTextField*>(doc.GetTextField(4, 1));
        auto* p = new DocObjText(field, 0);
        field->InsertObject(p, -1);
        p->Text().Write(kActText, uint32_t(strlen(kActText)));
        // No number range is given and volume 0 is named, whereas the bookmark below is saved with
        // the range kUserNumbers and no volume.
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }
    // The bookmark over "регулирует отношения" (from byte 26, two words).
    void StoreBookmark(uint32_t folder) {
        Doc doc(database.get());
        doc.Read(act);
        auto* field = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 4));
        auto* p = field ? dynamic_cast<DocObjText*>(field->ObjectAt(0)) : nullptr;
        // Without the act's text no bookmark is stored, and Mark then returns 0.
        if (!p) return;
        PositionAnchor place;
        // The heading with its number and blanks takes 10 bytes, the next word and its blank 10,
        // the third word and its blank 6: 10 + 10 + 6 = 26, the first letter of the marked range.
        // A change to kActText before that point needs a new offset.
        p->Text().Seek(26);
        place.Take(act, p->Text(), CurrentLanguageInfo());
        UserDoc mark(database.get());
        mark.SetArea(kBookmarkArea);
        mark.SetStringField(bookmark::kName, kName);
        mark.AddField(new LinkField(bookmark::kTarget, act));
        mark.AddField(new LinkField(bookmark::kFolder, folder));
        mark.AddField(new MarkField(bookmark::kPlace, place.anchor));
        // The length of the range is kept as a count of words, here 2, in a DateField.
        mark.AddField(new DateField(bookmark::kWords, 2));
        auto* comment = dynamic_cast<DocTextField*>(mark.GetTextField(bookmark::kComment, 1));
        auto* c = new DocObjText(comment, 0);
        comment->InsertObject(c, -1);
        c->Text().Write(kComment, uint32_t(strlen(kComment)));
        DocNumberRange range(kUserNumbers);
        mark.BeginSave(&range, nullptr, Doc::LockNumber::kYes);
        mark.Store(nullptr);
        mark.EndSave();
    }
    // A fixed four passes, so that work queued by one pass can be done in the next, without
    // looping for ever on a handler that always has more to do.
    void Settle() {
        for (int i = 0; i < 4; i++) RunIdleHandlers();
    }
    // Runs "Set bookmark" for the stored bookmark beside the window.
    void Run(const std::function<void(ShotUserComDlg*)>& ready) {
        // The dialog is given the addresses of these locals; they stay valid because Execute
        // returns only when the dialog has ended.
        char name[bookmark::kNameMax + 1] = "";
        uint32_t chosen = 0;
        std::string comment;
        ShotUserComDlg dialog(name, Mark(), &chosen, &comment);
        dialog.ready = [&](ShotUserComDlg* d) {
            // Moved before ready is called, so whatever ready captures or checks sees the dialog
            // at its final place, clear of the window.
            MoveWindowTo(d->handle, 430, 60);
            ready(d);
        };
        dialog.Execute();
    }
    // The template names an area and no field values, so it matches any bookmark. Taking the first
    // is enough because the scene stores just one; 0 means none was found.
    uint32_t Mark() {
        Template card(kBookmarkArea);
        DocArray found;
        card.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr);
        return found.Count() ? found.GetAt(0) : 0;
    }

    // Declared before the database and so destroyed after it: the volume files are closed by the
    // time their directory goes.
    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    Frame frame;
    RecordingShell shell;
    DocWindow* window = nullptr;
    uint32_t act = 0;
};

// The DISABLED_ prefix keeps googletest from running this in an ordinary run; it is meant for the
// child process. The parent names it as a string below, so the two must be renamed together.
TEST(BookmarkX11Child, DISABLED_Run) { ShootFrameAndDialog<Scene, ShotUserComDlg>("BookmarkScreenshotTest", SetSceneStyles); }

using BookmarkScreenshotTest = FrameDialogShotTest;

TEST_F(BookmarkScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    // A machine without the X tools skips the test instead of failing it.
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    CompareFrameAndDialog<Scene, ShotUserComDlg>(
        "bookmark_x11", "BookmarkX11Child.DISABLED_Run", "bookmark-x11.png", SetSceneStyles,
        [](Scene& scene, ShotUserComDlg* d) {
            // The dialog shows the stored bookmark; the window its mark and pane.
            char text[64] = "";
            d->nameEdit.GetText(text, sizeof text);
            EXPECT_STREQ(text, kName);
            EXPECT_EQ(ComboText(d->folder), kFolderName);
            auto* shown = dynamic_cast<ScrObjText*>(scene.window->PaneViewer(0)->ObjectAt(0));
            // ASSERT returns from the lambda at once, so the marker count is not read through a
            // null pointer when the first object is no text.
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->Markers().Count(), 1u);
            // The pane is looked up by field number, as its index is not fixed. A negative result
            // means no such pane, and the ASSERT stops before it is used as an index.
            const int pane = scene.window->PaneOfField(0xF601);
            ASSERT_GE(pane, 0);
            EXPECT_TRUE(scene.window->PaneVisible(pane));
        });
}

}  // namespace
}  // namespace bookmark_screenshot_test
