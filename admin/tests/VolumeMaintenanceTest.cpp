// The administration dialog's commands on the headless backend, run as the
// user runs them: connecting a file onto itself and a block archive,
// creating over an existing file, the attributes of an unattached and an
// attached volume, the structure and rebuilding the indexes.
#include <algorithm>
#include <filesystem>

#include "ArchiveWriter.h"
#include "NewVolumeDlg.h"
#include "SetupBaseFixture.h"
#include "admin/ReindexDlg.h"
#include "gui/MessageDialog.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/listbox.h"
#include "platform/system.h"
#include "platform/window.h"

namespace list_test {
namespace {

namespace fs = std::filesystem;

// The buffer starts empty, so a control that yields no text gives an empty string; text longer
// than 511 characters is cut to fit.
std::string TextOf(HWND window, int id) {
    char text[512] = "";
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

class MaintenanceTest : public SetupBaseTest {
protected:
    // The base fixture is set up first because Path and the list rely on it. Pointing lastFolder
    // at the test's folder lets the steps pick files in the open dialog by bare name. lastFolder
    // takes over the duplicated string.
    void SetUp() override {
        SetupBaseTest::SetUp();
        dbaseStyles.lastFolder.reset(StrDup(Path("").c_str()));
        ListVolumes();
    }
    void TearDown() override {
        // Removing a file that doesn't exist is no error for fs::remove, so a test that stopped
        // before its copy was made still cleans up.
        for (const std::string& name : programFiles) fs::remove(platform::ProgramFolder() + name);
        SetupBaseTest::TearDown();
    }
    // Selects file in the open dialog's list with a click.
    static void Select(BaseOpenDlg& open, const char* file) {
        // The file list belongs to the open dialog itself, the parent of the hook window; the
        // title and the extra buttons are in the hook window.
        HWND list = GetDlgItem(GetParent(open.hookWindow), lst1);
        // Starting at -1 searches the whole list from the top. The match covers the full name but
        // ignores case, and a missing file gives a negative index.
        const LRESULT k = SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(file));
        // A failed ASSERT leaves only Select: Pick goes on and returns whatever title is shown.
        ASSERT_GE(k, 0) << file;
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, WPARAM(k), reinterpret_cast<LPARAM>(&r));
        // Aims 4 pixels inside the row's left edge at half its height: a row from 16 to 32 is
        // clicked at 24. The rectangle is in the list's own coordinates, hence the conversion to
        // screen ones.
        const POINT p = headless::ScreenPoint(list, r.left + 4, (r.top + r.bottom) / 2);
        headless::Click(headless::Button::Left, p.x, p.y);
        // The click has to be processed here, or Pick would read the title of the file selected
        // before.
        headless::Pump();
    }
    // Picks file in the open dialog w; answers the volume title it shows.
    static std::string Pick(Window* w, const char* file) {
        auto* open = dynamic_cast<BaseOpenDlg*>(w);
        if (!open) {
            // ASSERT macros return without a value, which a function returning a string can't do,
            // so the failure is added by hand.
            ADD_FAILURE() << "no open dialog";
            return {};
        }
        Select(*open, file);
        return TextOf(open->hookWindow, BaseOpenDlg::kTitleId);
    }
    // Posts rather than sends, so the step returns before the command runs. What the command does
    // can therefore be checked only in a later step.
    static void Press(Window* window, int id) { PostMessageA(window->handle, WM_COMMAND, WPARAM(id), 0); }

    // Names are added before the dialog runs, so TearDown removes the files even when a step
    // fails.
    std::vector<std::string> programFiles;
};

TEST_F(MaintenanceTest, ConnectingAFileOntoItselfAndCreatingOverAFile) {
    MakeTitled("e.db4", "Volume E");
    const std::string a = folder.Read("a.db4"), e = folder.Read("e.db4");
    SetupBaseDlg dialog;
    RunSteps(dialog, {
        [&](Window* w) { Press(w, IDOK); },
        [&](Window* w) {
            EXPECT_EQ(Pick(w, "a.db4"), "Volume A (update No 7)");
            EXPECT_EQ(Pick(w, "e.db4"), "Volume E (update No 7)");
            // Selects a.db4 again, since the picks above ended on e.db4 and the button works on
            // the selected file.
            Pick(w, "a.db4");
            Press(w, BaseOpenDlg::kCopyId);
        },
        [&](Window* w) {
            // The folder to copy into: the file's own.
            auto* target = dynamic_cast<DirVolumeCopyDialog*>(w);
            ASSERT_NE(target, nullptr);
            // Drops the last character of the folder's path, the separator before file names.
            target->edit.SetText(Path("").substr(0, Path("").size() - 1).c_str());
            Press(w, IDOK);
        },
        [&](Window* w) {
            // Listed anew at the end under the name a copy would have.
            EXPECT_EQ(ListOrder(), "b.db4 c.db4 a.DB4 ");
            EXPECT_EQ(SetOrder(), "b.db4 c.db4 a.DB4 ");
            // Entry 2 is the relisted a.DB4, the last of three. The mask compares the two low flag
            // bits and leaves the others open.
            EXPECT_EQ(dbaseStyles.entries[2].flags & 0x03, 0x03u);
            // Compared inside EXPECT_TRUE so that a failure doesn't print the bytes of two whole
            // volumes.
            EXPECT_TRUE(folder.Read("a.db4") == a) << "not copied";
            EXPECT_EQ(dialog.changed, 1);
            Press(w, IDOK);
        },
        [&](Window* w) {
            Pick(w, "e.db4");
            Press(w, BaseOpenDlg::kCreateId);
        },
        [&](Window* w) {
            auto* box = dynamic_cast<MessageDialog*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_NE(std::string(box->message).find("already exist"), std::string::npos);
            Press(w, IDNO);
        },
        [&](Window* w) {
            EXPECT_TRUE(folder.Read("e.db4") == e) << "No changes nothing";
            EXPECT_EQ(ListOrder(), "b.db4 c.db4 a.DB4 ");
            Press(w, IDOK);
        },
        [&](Window* w) {
            Pick(w, "e.db4");
            Press(w, BaseOpenDlg::kCreateId);
        },
        [&](Window* w) { Press(w, IDYES); },
        [&](Window* w) {
            // The wizard opens only after Yes; the earlier No led back to the setup dialog.
            ASSERT_NE(dynamic_cast<NewVolumeDlg*>(w), nullptr);
            EXPECT_FALSE(folder.Read("e.db4") == e) << "the old file went before the wizard";
            Press(w, IDCANCEL);
        },
        [&](Window* w) {
            EXPECT_FALSE(folder.Exists("e.db4")) << "a cancelled wizard leaves no file";
            // The list is as it was before the wizard: e.db4 got no row.
            EXPECT_EQ(ListOrder(), "b.db4 c.db4 a.DB4 ");
            Press(w, IDCANCEL);
        },
    });
}

TEST_F(MaintenanceTest, ABlockArchiveConnectedWithOkIsCopiedIntoTheProgramFolder) {
    const std::string volume = folder.Read("b.db4");
    // The member is called VOL.DB4 on purpose: the copy checked below takes its name from the
    // archive, packed.db4, not from the member.
    const std::string stream = archive_test::BlockStream({{"VOL.DB4", volume, {}, true}});
    folder.Write("packed.db4", archive_test::BlockParts(stream)[0]);
    programFiles.push_back("packed.DB4");
    // Static, so that the hook's lambda can reach it without a capture. It outlives the test,
    // hence the clear before use.
    static std::vector<std::string> progress;
    progress.clear();
    GetDataBaseHooks().beginStatusProgress = [](const char* text, const char*, uint32_t) { progress.push_back(text); };
    SetupBaseDlg dialog;
    RunSteps(dialog, {
        [&](Window* w) { Press(w, IDOK); },
        [&](Window* w) {
            // The title comes from the volume inside the archive, so it is readable before
            // anything is unpacked.
            EXPECT_EQ(Pick(w, "packed.db4"), "Volume B (update No 7)");
            // "Compress update files" clicked: the compression follows.
            HWND hook = dynamic_cast<BaseOpenDlg*>(w)->hookWindow;
            RECT box;
            // GetWindowRect already answers in screen coordinates, so this click needs no
            // conversion, unlike the one in Select.
            GetWindowRect(GetDlgItem(hook, BaseOpenDlg::kCompressId), &box);
            headless::Click(headless::Button::Left, box.left + 4, (box.top + box.bottom) / 2);
            headless::Pump();
            EXPECT_EQ(IsDlgButtonChecked(hook, BaseOpenDlg::kCompressId), UINT(BST_CHECKED));
            // OK goes to the open dialog, the hook window's parent.
            PostMessageA(GetParent(hook), WM_COMMAND, IDOK, 0);
        },
        [&](Window* w) {
            // Not plain: copied into the program folder without asking.
            const std::string copied = platform::ProgramFolder() + "packed.DB4";
            ASSERT_TRUE(fs::exists(copied));
            // The size of the bare volume, not of the archive, shows that the copy was unpacked.
            EXPECT_EQ(fs::file_size(copied), volume.size());
            // Stops here unless there are four entries, since entry 3 is read next.
            ASSERT_EQ(dbaseStyles.entries.Count(), 4u);
            EXPECT_EQ(dbaseStyles.entries[3].state, DBvolRec::kAttached);
            EXPECT_EQ(dbaseStyles.entries[3].flags & 0x03, 0x03u);
            EXPECT_EQ(SetOrder(), "a.db4 b.db4 c.db4 packed.DB4 ");
            EXPECT_NE(std::find(progress.begin(), progress.end(), "Compressing update files"), progress.end());
            Press(w, IDCANCEL);
        },
    });
}

TEST_F(MaintenanceTest, AttributesStructureAndRebuildingIndexes) {
    MakeTitled("e.db4", "Volume E");
    dbaseStyles.entries.Insert(3, Path("gone.db4").c_str(), 0x03);  // listed, never attached
    std::vector<std::string> phases;
    // The hook's lambda captures nothing, so it reaches this test's phases through a static
    // pointer.
    static std::vector<std::string>* seen = nullptr;
    seen = &phases;
    GetDataBaseHooks().beginStatusProgress = [](const char* text, const char*, uint32_t) { seen->push_back(text); };
    SetupBaseDlg dialog;
    RunSteps(dialog, {
        [&](Window* w) {
            // The second argument is the row, and rows match the indexes of dbaseStyles.entries:
            // row 3 is the gone.db4 inserted above.
            dialog.grid.SetCurrentCell(2, 3, 0);
            Press(w, SetupBaseDlg::kAttributes);
        },
        [&](Window* w) {
            // An unattached entry: the list changes, then an attach is tried.
            auto* attributes = dynamic_cast<SetupVolumeDlg*>(w);
            ASSERT_NE(attributes, nullptr);
            EXPECT_TRUE(IsWindowEnabled(attributes->edit.handle));
            attributes->path.SetText(Path("e.db4").c_str());
            Press(w, IDOK);
        },
        [&](Window* w) {
            // The entry is renamed in its place, and its volume joins the set after c.db4.
            EXPECT_STREQ(dbaseStyles.entries[3].name, Path("e.db4").c_str());
            EXPECT_EQ(dbaseStyles.entries[3].state, DBvolRec::kAttached);
            EXPECT_EQ(SetOrder(), "a.db4 b.db4 c.db4 e.db4 ");
            // Row 0 writable, then 1201 unchecked makes it read-only at once.
            Click(dialog.grid, 3, 0);
            // Must hold before the box is unchecked, or the read-only flag found later would prove
            // nothing.
            ASSERT_EQ(dbaseStyles.VolumeOfEntry(0)->Flags() & kVolumeReadOnly, 0u);
            dialog.grid.SetCurrentCell(2, 0, 0);
            Press(w, SetupBaseDlg::kAttributes);
        },
        [&](Window* w) {
            auto* attributes = dynamic_cast<SetupVolumeDlg*>(w);
            ASSERT_NE(attributes, nullptr);
            EXPECT_EQ(attributes->edit.GetCheck(), 1);
            attributes->edit.SetCheck(0);
            Press(w, IDOK);
        },
        [&](Window* w) {
            // Looked up again rather than kept from the earlier step, since changing the
            // attributes may attach the volume anew.
            DataBaseVolume* a = dbaseStyles.VolumeOfEntry(0);
            ASSERT_NE(a, nullptr);
            EXPECT_NE(a->Flags() & kVolumeReadOnly, 0u);
            EXPECT_EQ(SetOrder(), "a.db4 b.db4 c.db4 e.db4 ");
            // The structure of b, confirmed: b comes back at its place.
            dialog.grid.SetCurrentCell(2, 1, 0);
            Press(w, SetupBaseDlg::kStructure);
        },
        [&](Window* w) {
            // While its structure is open, b keeps its row in the list but is out of the set, so
            // only a, c and e remain there.
            EXPECT_EQ(dbaseStyles.entries[1].state, setup_base::kInSetup);
            EXPECT_EQ(SetOrder(), "a.db4 c.db4 e.db4 ");
            Press(w, IDOK);
        },
        [&](Window* w) {
            EXPECT_EQ(dbaseStyles.entries[1].state, DBvolRec::kAttached);
            EXPECT_EQ(SetOrder(), "a.db4 b.db4 c.db4 e.db4 ");
            // Rebuilding c's indexes: the volume comes back where it was.
            dialog.grid.SetCurrentCell(2, 2, 0);
            Press(w, SetupBaseDlg::kReindex);
        },
        [&](Window* w) {
            EXPECT_FALSE(phases.empty()) << "the status bar shows the phases";
            EXPECT_EQ(SetOrder(), "a.db4 b.db4 c.db4 e.db4 ");
            EXPECT_EQ(dbaseStyles.entries[2].state, DBvolRec::kAttached);
            Press(w, IDCANCEL);
        },
    });
    // Still 1 after several changes: it tells that something changed, not how often.
    EXPECT_EQ(dialog.changed, 1);
    EXPECT_TRUE(Shown().empty());
}

}  // namespace
}  // namespace list_test

namespace list_test {
namespace {

TEST_F(SetupBaseTest, ContinuingACopyThatKeepsNothingRemovesTheRow) {
    ListVolumes(true);  // row 4: an unfinished copy whose record is unreadable
    SetupBaseDlg dialog;
    RunSteps(dialog, {
        [&](Window* w) {
            dialog.grid.SetCurrentCell(2, 4, 0);
            EXPECT_TRUE(Enabled(dialog, SetupBaseDlg::kContinueCopy));
            // Posted directly because Press is a member of MaintenanceTest, and this test uses the
            // base fixture.
            PostMessageA(w->handle, WM_COMMAND, SetupBaseDlg::kContinueCopy, 0);
        },
        [&](Window* w) {
            // The copy tells why it cannot go on.
            ASSERT_NE(dynamic_cast<MessageDialog*>(w), nullptr);
            PostMessageA(w->handle, WM_COMMAND, IDOK, 0);
        },
        [&](Window* w) {
            EXPECT_EQ(ListOrder(), "a.db4 b.db4 c.db4 missing.db4 ");
            EXPECT_EQ(dialog.grid.rowCount, 4);
            // Row 4 was current and is gone, so the selection moves to the new last row: four
            // rows, numbered 0 to 3.
            EXPECT_EQ(dialog.grid.currentRow, 3);
            EXPECT_EQ(dialog.changed, 1);
            PostMessageA(w->handle, WM_COMMAND, IDCANCEL, 0);
        },
    });
}

}  // namespace
}  // namespace list_test
