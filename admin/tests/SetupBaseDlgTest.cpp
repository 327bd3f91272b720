// The administration dialog on the headless backend with real clicks: the
// command states, the read-only and update pictures, dragging rows, the
// context menus, the name column's text, and what closing writes.
#include <filesystem>

#include "SetupBaseFixture.h"
#include "testsupport/PlaceProgram.h"
#include "core/SysStyles.h"
#include "database/app/VolumeListFile.h"
#include "core/VirtualText.h"
#include "platform/window.h"

namespace list_test {
namespace {

constexpr int kMaintenance[] = {2320, 2321, 2325, 2326, 2327, 2328};

TEST_F(SetupBaseTest, WithoutEntriesDisconnectAndTheRowCommandsAreOff) {
    SetupBaseDlg dialog;
    RunSteps(dialog, {[&](Window*) {
        EXPECT_EQ(dialog.grid.rowCount, 0);
        EXPECT_FALSE(IsWindowEnabled(dialog.disconnect.handle));
        EXPECT_TRUE(IsWindowEnabled(dialog.userFolders.handle));
        for (int id : kMaintenance) EXPECT_FALSE(Enabled(dialog, id)) << id;
        dialog.OnCommand(IDCANCEL);
    }});
    EXPECT_EQ(dialog.changed, 0);
}

TEST_F(SetupBaseTest, PicturesFlipTheFlagsAndRowsShowTheirState) {
    ListVolumes(true);
    ASSERT_EQ(dbaseStyles.entries[3].state, DBvolRec::kNotAttached);
    ASSERT_EQ(dbaseStyles.entries[4].state, DBvolRec::kIncomplete);
    SetupBaseDlg dialog;
    RunSteps(dialog, {[&](Window*) {
        BaseGrid& grid = dialog.grid;
        ASSERT_EQ(grid.rowCount, 5);
        EXPECT_TRUE(IsWindowEnabled(dialog.disconnect.handle));
        // Pictures: the states, and RO / UPD of flags 3.
        EXPECT_EQ(grid.state.FrameOf(0), -1);
        EXPECT_EQ(grid.state.FrameOf(3), 2);
        EXPECT_EQ(grid.state.FrameOf(4), 0);
        EXPECT_EQ(grid.readOnly.FrameOf(0), 2);
        EXPECT_EQ(grid.update.FrameOf(0), 3);
        // Command states follow the row.
        grid.SetCurrentCell(2, 0, 0);
        EXPECT_TRUE(Enabled(dialog, 2321));
        EXPECT_FALSE(Enabled(dialog, 2326));
        EXPECT_TRUE(Enabled(dialog, 2327));
        grid.SetCurrentCell(2, 4, 0);
        EXPECT_TRUE(Enabled(dialog, 2326));
        EXPECT_FALSE(Enabled(dialog, 2321)) << "not attached";
        EXPECT_FALSE(Enabled(dialog, 2328));

        // A click in UPD of row 0 takes the update permission from the entry
        // and the volume, a second gives it back.
        DataBaseVolume* a = dbaseStyles.VolumeOfEntry(0);
        Click(grid, 4, 0);
        EXPECT_EQ(dbaseStyles.entries[0].flags & kVolumeWritable, 0u);
        EXPECT_EQ(a->Flags() & kVolumeWritable, 0u);
        EXPECT_EQ(grid.update.FrameOf(0), -1);
        Click(grid, 4, 0);
        EXPECT_NE(a->Flags() & kVolumeWritable, 0u);
        // RO: writable, then read-only again.
        Click(grid, 3, 0);
        EXPECT_EQ(a->Flags() & kVolumeReadOnly, 0u);
        EXPECT_EQ(dbaseStyles.entries[0].flags & kVolumeReadOnly, 0u);
        EXPECT_EQ(grid.readOnly.FrameOf(0), 1);
        Click(grid, 3, 0);
        EXPECT_NE(a->Flags() & kVolumeReadOnly, 0u);
        // An entry that is not attached changes only in the list.
        Click(grid, 3, 3);
        EXPECT_EQ(dbaseStyles.entries[3].flags & kVolumeReadOnly, 0u);
        EXPECT_EQ(dialog.changed, 1);

        // Menus: 113 for the unfinished copy, 112 for the others, none
        // below the rows.
        const POINT copy = CellPoint(grid, 2, 4), first = CellPoint(grid, 2, 0);
        MenuCfg* menu = grid.GetContextMenu(copy.x, copy.y);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->resourceId, 113);
        EXPECT_EQ(grid.currentRow, 4);
        menu = grid.GetContextMenu(first.x, first.y);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->resourceId, 112);
        EXPECT_EQ(grid.currentRow, 0);
        RECT client;
        GetClientRect(grid.handle, &client);
        const POINT below = headless::ScreenPoint(grid.handle, 20, client.bottom - 2);
        EXPECT_EQ(grid.GetContextMenu(below.x, below.y), nullptr);
        dialog.OnCommand(IDCANCEL);
    }});
}

TEST_F(SetupBaseTest, DraggingReordersTheSetAndTheList) {
    ListVolumes(true);
    SetupBaseDlg dialog;
    RunSteps(dialog, {[&](Window*) {
        BaseGrid& grid = dialog.grid;
        // Row 0 dragged with the mouse onto row 1.
        const POINT from = CellPoint(grid, 2, 0), to = CellPoint(grid, 2, 1);
        headless::MouseDown(headless::Button::Left, from.x, from.y);
        headless::Pump();
        headless::MouseMove(to.x, to.y + 1);
        headless::Pump();
        headless::MouseMove(to.x, to.y);
        headless::Pump();
        headless::MouseUp(headless::Button::Left, to.x, to.y);
        headless::Pump();
        EXPECT_EQ(ListOrder(), "b.db4 a.db4 c.db4 missing.db4 copy.db4 ");
        EXPECT_EQ(SetOrder(), "b.db4 a.db4 c.db4 ");
        EXPECT_EQ(grid.currentRow, 1);

        // An unattached entry moves only in the list; an attached one past
        // it keeps the set in the list's order.
        grid.name.MoveVolume(3, 0);
        EXPECT_EQ(ListOrder(), "missing.db4 b.db4 a.db4 c.db4 copy.db4 ");
        EXPECT_EQ(SetOrder(), "b.db4 a.db4 c.db4 ");
        grid.name.MoveVolume(1, 4);
        EXPECT_EQ(ListOrder(), "missing.db4 a.db4 c.db4 copy.db4 b.db4 ");
        EXPECT_EQ(SetOrder(), "a.db4 c.db4 b.db4 ");
        for (uint32_t i = 0; i < dbaseStyles.entries.Count(); ++i) {
            DataBaseVolume* v = dbaseStyles.VolumeOfEntry(i);
            if (v) {
                EXPECT_STREQ(v->Name(), dbaseStyles.entries[i].name) << i;
            }
        }
        // Onto itself: nothing.
        grid.name.MoveVolume(2, 2);
        EXPECT_EQ(ListOrder(), "missing.db4 a.db4 c.db4 copy.db4 b.db4 ");

        // A locked document stops dragging and Disconnect.
        AppDataBase()->LockDocument(1, DataBase::DocumentLock::kTake);
        dialog.UpdateButtons();
        EXPECT_FALSE(IsWindowEnabled(dialog.disconnect.handle));
        EXPECT_EQ(grid.name.DragOp(0, 1, 0), 0);
        grid.name.MoveVolume(1, 2);
        EXPECT_EQ(ListOrder(), "missing.db4 a.db4 c.db4 copy.db4 b.db4 ");
        AppDataBase()->LockDocument(1, DataBase::DocumentLock::kRelease);
        dialog.OnCommand(IDCANCEL);
    }});
    EXPECT_EQ(dialog.changed, 1);
}

TEST_F(SetupBaseTest, NameColumnShowsTitleOrStateAndShortensThePathFromTheLeft) {
    ListVolumes(true);
    auto upTo = [](size_t n) { return [n](const std::string& s) { return s.size() <= n; }; };
    EXPECT_EQ(VolumeRowText(0, upTo(500)), "Volume A (update No 7)\n" + Path("a.db4"));
    const DBvolRec& missing = dbaseStyles.entries[3];
    ASSERT_NE(missing.errorText, nullptr);
    EXPECT_EQ(VolumeRowText(3, upTo(500)), "ERROR !!!\n" + std::string(missing.errorText) + "\n" + Path("missing.db4"));
    EXPECT_EQ(VolumeRowText(4, upTo(500)).substr(0, 8), "Install\n");

    struct Case {
        const char* path;
        size_t width;
        const char* shown;
    };
    const Case cases[] = {
        {"C:\\TAVRIX\\BASE\\VOLUME.DB4", 40, "C:\\TAVRIX\\BASE\\VOLUME.DB4"},
        {"C:\\TAVRIX\\BASE\\VOLUME.DB4", 20, "...\\BASE\\VOLUME.DB4"},
        {"C:\\TAVRIX\\BASE\\VOLUME.DB4", 14, "...\\VOLUME.DB4"},
        {"C:\\TAVRIX\\BASE\\VOLUME.DB4", 5, "...\\VOLUME.DB4"},
        {"\\\\SERVER\\SHARE\\V.DB4", 15, "...\\SHARE\\V.DB4"},
        {"VOLUME.DB4", 3, "VOLUME.DB4"},
        {"C:VOLUME.DB4", 3, "C:VOLUME.DB4"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortenPathLeft(c.path, upTo(c.width)), c.shown) << c.path << " " << c.width;
}

// ---- Closing ----

class SetupCloseTest : public SetupBaseTest {
protected:
    void SetUp() override {
        SetupBaseTest::SetUp();
        adminMode = sysStyles.adminMode;
        ListVolumes();
    }
    void TearDown() override {
        sysStyles.adminMode = adminMode;
        headless::SetIdleHook(nullptr);
        SetupBaseTest::TearDown();
    }
    // Runs the whole command; with change a click takes row 1's update
    // permission.
    void Run(bool change) {
        headless::SetIdleHook([change] {
            auto* dialog = dynamic_cast<SetupBaseDlg*>(ModalDialog());
            if (!dialog || !dialog->handle) return false;
            if (change) Click(dialog->grid, 4, 1);
            PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        RunSetupBaseDlg();
        headless::SetIdleHook(nullptr);
        EXPECT_EQ(DataBaseSetupOpen, 0);
    }
    // The shared list read back.
    std::vector<std::pair<std::string, uint32_t>> SharedList(uint16_t* counter) {
        const std::string bytes = folder.Read(kVolumeListFileName);
        EXPECT_EQ(bytes.substr(0, 4), "CB42");
        VirtualText text;
        text.Write(bytes.data() + 4, uint32_t(bytes.size() - 4));
        text.Seek(0);
        *counter = uint16_t(uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8);
        text.Seek(2);
        DBvolRecs read;
        std::unique_ptr<char, FreeDeleter> updateFolder;
        ReadVolumeList(text, 2, read, updateFolder);
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const DBvolRec& e : read) out.push_back({FileNamePart(e.name), e.flags & 0x83});
        return out;
    }
    uint16_t adminMode = 0;
};

TEST_F(SetupCloseTest, WithoutAChangeNothingIsWritten) {
    sysStyles.adminMode = 1;
    Run(false);
    EXPECT_FALSE(folder.Exists(kVolumeListFileName));
}

// The set keeps the helpers' volumes of the program folder: this runs from
// a folder of its own, whatever the build folder holds.
TEST_F(SetupCloseTest, AChangeWritesTheListWithTheNextCounter) {
    if (!RunningPlaced()) {
        EXPECT_EQ(RunPlaced(TAVRIX_PROGRAM, folder.HostPath("prog")), 0);
        return;
    }
    sysStyles.adminMode = 1;
    Run(true);
    EXPECT_TRUE(Shown().empty()) << Shown().front();
    ASSERT_TRUE(folder.Exists(kVolumeListFileName));
    uint16_t counter = 0;
    const auto list = SharedList(&counter);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(list, (std::vector<std::pair<std::string, uint32_t>>{{"a.db4", 3}, {"b.db4", 1}, {"c.db4", 3}}));
    // The helpers' volumes and the list stay as they were in the set.
    EXPECT_EQ(SetOrder(), "a.db4 b.db4 c.db4 ");
}

TEST_F(SetupCloseTest, AFailedWriteIsShownAndLeavesTheOldListWhole) {
    sysStyles.adminMode = 1;
    folder.Write(kVolumeListFileName, "old list");
    // The new list cannot be made beside the old one.
    std::filesystem::create_directories(folder.HostPath("tavrix.cf~"));
    Run(true);
    EXPECT_EQ(folder.Read(kVolumeListFileName), "old list");
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(dbaseStyles.changeCounter, 0);
}

TEST_F(SetupCloseTest, WithoutAdministrationTheListIsWrittenOnlyWhenMissing) {
    sysStyles.adminMode = 0;
    folder.Write(kVolumeListFileName, "old list");
    Run(true);
    EXPECT_EQ(folder.Read(kVolumeListFileName), "old list");
    std::filesystem::remove(folder.HostPath(kVolumeListFileName));
    Run(true);
    uint16_t counter = 0;
    EXPECT_EQ(SharedList(&counter).size(), 3u);
}

}  // namespace
}  // namespace list_test

namespace list_test {

// Disconnect acts on the row the user clicked.
TEST_F(SetupBaseTest, DisconnectDetachesTheClickedRow) {
    ListVolumes();
    SetupBaseDlg dialog;
    RunSteps(dialog, {[&](Window*) {
        BaseGrid& grid = dialog.grid;
        Click(grid, 2, 1);
        EXPECT_EQ(grid.currentRow, 1);
        RECT r{};
        GetWindowRect(dialog.disconnect.handle, &r);
        headless::Click(headless::Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        headless::Pump();
        EXPECT_EQ(ListOrder(), "a.db4 c.db4 ");
        EXPECT_EQ(SetOrder(), "a.db4 c.db4 ");
        Click(grid, 2, 1);
        EXPECT_EQ(grid.currentRow, 1);
        dialog.OnCommand(SetupBaseDlg::kDisconnect);
        EXPECT_EQ(ListOrder(), "a.db4 ");
        dialog.OnCommand(IDCANCEL);
    }});
    EXPECT_EQ(dialog.changed, 1);
}

}  // namespace list_test
