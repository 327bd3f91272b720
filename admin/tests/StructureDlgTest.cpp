// The structure dialog on the headless backend with real keys and clicks on
// both grids: number edits and their limits, duplicates, the marks of the
// attribute columns, the type list, deleting, OK and Cancel.
#include <fstream>
#include <functional>
#include <sstream>

#include "NewVolumeFixture.h"
#include "admin/StructureDlg.h"
#include "gui/MessageLoop.h"

namespace list_test {
namespace {

// Each test hands RunSteps a list of steps: a step types, clicks or posts a command, and a later
// step checks the result, so the order of the steps carries the meaning. The fixture writes a
// prepared structure to edit.db4 and opens it read-write for the dialog. The first test ends with
// OK and rereads the file through a second database; the other ends with Cancel and compares
// bytes. Areas and attributes are addressed by number through RowOf, because the edits change the
// numbers.
constexpr uint16_t kArray = 14, kDangling = 15, kBinary = 16;

class StructureDlgTest : public NewVolumeTest {
protected:
    void SetUp() override {
        NewVolumeTest::SetUp();
        LoadMainResourceLibrary();  // picture 102 and the menus
        DefAreas* structure = ListStructure();
        DefFields* other = structure->FindByNumber(kOther);
        // Type 7 with a linked area is the link array of the later type-list check: its cell shows
        // the linked area's name until another choice turns it into a plain link.
        auto* array = new DefNumField("Array", 7, 0);
        array->linkedArea = razdels::kArea;
        other->AddAttribute(kArray, array);
        auto* dangling = new DefNumField("Dangling", kLinkFieldType, 0);
        dangling->linkedArea = 99;
        other->AddAttribute(kDangling, dangling);
        other->AddAttribute(kBinary, new DefNumField("Binary", kBinFieldType, 0));
        // A volume's own idea of area 1002, which OK replaces.
        auto* forms = new DefFields;
        forms->SetName("Old forms");
        // One attribute here against the six expected after OK makes the replacement visible in
        // the reread file.
        forms->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
        structure->AddArea(kForms, forms);
        MakeVolumeFile(Path("edit.db4"), structure);
        // The dialog reads the structure back through the handle opened next, so the object in
        // memory is given up once the file is written.
        structure->Release();
        handle.Open(Path("edit.db4").c_str(), OpenAccess::kReadWrite, 0);
    }
    void TearDown() override {
        // The volume is closed before the base class takes down its part of the fixture.
        handle.Reset();
        NewVolumeTest::TearDown();
    }
    DataBaseVolume& Volume() { return *handle.Get(); }
    std::string FileBytes() {
        // Binary mode keeps the bytes unchanged, which the byte-for-byte comparison depends on.
        std::ifstream in(folder.HostPath("edit.db4"), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Gives null when the item at this place is no DlgBaseStruct, so callers assert the result
    // before they use it.
    DlgBaseStruct* Page(BaseSetupDialog& dialog) { return dynamic_cast<DlgBaseStruct*>(dialog.Get(1, 1)); }
    // Focus on a cell, then keys typed into it.
    static void Type(Grid& grid, int column, int row, const char* keys) {
        // TypeText names no window, so the focus and the current cell must be in place before the
        // keys are sent.
        SetFocus(grid.handle);
        grid.SetCurrentCell(column, row, 0);
        headless::TypeText(keys);
    }
    static void ClickCell(Grid& grid, int column, int row) {
        RECT cell;
        // GetCellRect takes the row before the column, the reverse of this helper's own order. A
        // failed assertion leaves just the helper; the calling step goes on.
        ASSERT_TRUE(grid.GetCellRect(&cell, row, column));
        // The middle of the cell is turned from window into screen coordinates, since Click works
        // on the screen.
        const POINT p = headless::ScreenPoint(grid.handle, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        headless::Click(headless::Button::Left, p.x, p.y);
    }
    // Gives the first row with the number, or -1 when there is none, which the tests also use to
    // prove that a number is gone.
    static int RowOf(GridField& grid, uint16_t number) {
        for (int r = 0; r < grid.rowCount; ++r)
            if (grid.NumberAt(r) == number) return r;
        return -1;
    }
    static int RowOf(GridArea& grid, uint16_t number) {
        for (int r = 0; r < grid.rowCount; ++r)
            if (grid.NumberAt(r) == number) return r;
        return -1;
    }
    static bool Enabled(Grid& grid, int command) {
        // Bit 0 means enabled. Starting from 0 makes a command that the grid leaves unanswered
        // count as disabled.
        int state = 0;
        grid.CommandState(command, &state);
        return state & 1;
    }

    VolumeHandle handle;
};

TEST_F(StructureDlgTest, NumbersMarksTypesAndDeletingOnBothGrids) {
    BaseSetupDialog dialog(Volume());
    // Set by the second step and used by the later ones, so it lives outside the lambdas, which
    // capture it by reference.
    DlgBaseStruct* page = nullptr;
    RunSteps(dialog, {
        [&](Window*) { dialog.tabs.Select(1); },
        [&](Window*) {
            page = Page(dialog);
            ASSERT_NE(page, nullptr);
            GridArea& areas = page->areas;
            // 70000 would wrap to 4464 in 16 bits.
            Type(areas, 0, RowOf(areas, kOther), "70000\r");
        },
        [&](Window*) {
            GridArea& areas = page->areas;
            EXPECT_EQ(RowOf(areas, 4464), -1);
            EXPECT_NE(RowOf(areas, 65534), -1) << "above 65534 becomes 65534";
            Type(areas, 0, RowOf(areas, kActs), "0\r");
        },
        [&](Window*) {
            GridArea& areas = page->areas;
            EXPECT_NE(RowOf(areas, 0), -1) << "an area number may be 0";
            Type(areas, 0, RowOf(areas, 0), "10\r");  // area 10 exists
        },
        [&](Window*) {
            GridArea& areas = page->areas;
            // The list holds the messages so far, so this also shows that the limited 70000 and
            // the area number 0 were taken without one.
            EXPECT_EQ(Shown(), std::vector<int32_t>{1755});
            ASSERT_TRUE(areas.editor);
            EXPECT_EQ(GetFocus(), areas.editor->handle) << "the editor keeps the focus";
            headless::PressKey(VK_ESCAPE);
        },
        [&](Window*) {
            GridArea& areas = page->areas;
            EXPECT_FALSE(areas.editor) << "Esc drops the edit";
            // Choosing the row in the area grid is what fills the attribute grid, which the next
            // step checks.
            areas.SetCurrentCell(0, RowOf(areas, 65534), 0);
        },
        [&](Window*) {
            // The attributes of the renumbered area 20.
            GridField& fields = page->fields;
            ASSERT_EQ(fields.area, 65534);
            Type(fields, 0, RowOf(fields, kBody), "65535\r");
        },
        [&](Window*) {
            GridField& fields = page->fields;
            EXPECT_NE(RowOf(fields, 65534), -1) << "65535 becomes 65534";
            Type(fields, 0, RowOf(fields, kDay), "5\b\r");  // emptied: 1, which is taken
        },
        [&](Window*) {
            GridField& fields = page->fields;
            // A duplicate attribute number has its own message, 1756, added after the 1755 of the
            // duplicate area.
            EXPECT_EQ(Shown(), (std::vector<int32_t>{1755, 1756}));
            ASSERT_TRUE(fields.editor);
            char text[16] = "";
            GetWindowTextA(fields.editor->handle, text, sizeof text);
            // The editor shows the number put in place of the empty text, not the empty text
            // itself.
            EXPECT_STREQ(text, "1");
            EXPECT_EQ(GetFocus(), fields.editor->handle);
            headless::PressKey(VK_ESCAPE);
        },
        [&](Window*) {
            GridField& fields = page->fields;

            // Text (4) and binary (8) attributes have no marks and ignore clicks.
            for (uint16_t number : {uint16_t(65534), kBinary}) {
                // Column 3 carries the index mark and column 4 the sort mark. The number 65534 is
                // now the text attribute that was kBody.
                ClickCell(fields, 3, RowOf(fields, number));
                ClickCell(fields, 4, RowOf(fields, number));
            }
            // Three clicks, one in each of three steps, take the sort frame of the heading to 3,
            // then -1 (no mark), then 2.
            ClickCell(fields, 4, RowOf(fields, kHeading));
        },
        [&](Window*) {
            GridField& fields = page->fields;
            for (uint16_t number : {uint16_t(65534), kBinary}) {
                const int row = RowOf(fields, number);
                EXPECT_EQ(fields.FieldAt(row)->flags, 0) << number;
                EXPECT_EQ(fields.index.FrameOf(row), -1);
                EXPECT_EQ(fields.sort.FrameOf(row), -1);
            }
            // The sort mark of a string steps through its three states.
            EXPECT_EQ(fields.sort.FrameOf(RowOf(fields, kHeading)), 3);
            ClickCell(fields, 4, RowOf(fields, kHeading));
        },
        [&](Window*) {
            EXPECT_EQ(page->fields.sort.FrameOf(RowOf(page->fields, kHeading)), -1);
            ClickCell(page->fields, 4, RowOf(page->fields, kHeading));
        },
        [&](Window*) {
            GridField& fields = page->fields;
            EXPECT_EQ(fields.sort.FrameOf(RowOf(fields, kHeading)), 2) << "and back";
            ClickCell(fields, 3, RowOf(fields, kHeading));
        },
        [&](Window*) {
            GridField& fields = page->fields;
            const int heading = RowOf(fields, kHeading);
            EXPECT_EQ(fields.FieldAt(heading)->flags & structure_dlg::kIndexed, 1);
            EXPECT_EQ(fields.index.FrameOf(heading), 0);

            // A link to a missing area; an area chosen for a link array.
            EXPECT_STREQ(fields.types.Text(RowOf(fields, kDangling)), "???");
            const int array = RowOf(fields, kArray);
            EXPECT_STREQ(fields.types.Text(array), "\xD0\xE0\xE7\xE4\xE5\xEB\xFB" /* Разделы */);
            // The areas follow the first seven entries of the type list, in the order of the area
            // grid: an area in row 2 is entry 9.
            fields.types.SetIndex(7 + RowOf(page->areas, kPlain), array);
            EXPECT_EQ(fields.FieldAt(array)->type, kLinkFieldType);
            EXPECT_EQ(fields.FieldAt(array)->linkedArea, kPlain);
            EXPECT_STREQ(fields.types.ValueText(0, 0), "Date");

            // Deleting an attribute asks first.
            fields.SetCurrentCell(1, RowOf(fields, kBinary), 0);
            // The command is posted, not called, so this step can return before the question opens
            // and the next step receives the question as its window.
            PostMessageA(fields.handle, WM_COMMAND, structure_dlg::kCmdDelete, 0);
        },
        [&](Window* modal) {
            EXPECT_NE(modal, &dialog) << "the question of 4036";
            // Command 6 is IDYES, the answer that lets the deletion go on.
            PostMessageA(modal->handle, WM_COMMAND, 6, 0);
        },
        [&](Window*) {
            GridField& fields = page->fields;
            EXPECT_EQ(RowOf(fields, kBinary), -1);
            // The last attribute of an area cannot go.
            page->areas.SetCurrentCell(1, RowOf(page->areas, razdels::kArea), 0);
        },
        [&](Window*) {
            GridField& fields = page->fields;
            // With two attributes, one deletion is still allowed. It leaves a single one, for
            // which the command must then be disabled.
            ASSERT_EQ(fields.rowCount, 2);
            fields.OnCommand(structure_dlg::kCmdDelete);
        },
        [&](Window* modal) { PostMessageA(modal->handle, WM_COMMAND, 6, 0); },
        [&](Window*) {
            EXPECT_FALSE(Enabled(page->fields, structure_dlg::kCmdDelete));
            EXPECT_TRUE(Enabled(page->areas, structure_dlg::kCmdDelete));
            PostMessageA(dialog.handle, WM_COMMAND, IDOK, 0);
        },
    });
    // What OK wrote: the edits, and the service definitions in place of
    // the volume's own.
    handle.Reset();
    DataBase reread;
    reread.AddVolume(Path("edit.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
    const DefAreas* structure = reread.GetVolume(0)->Structure();
    EXPECT_TRUE(structure->FindByNumber(65534));
    EXPECT_FALSE(structure->FindByNumber(kOther));
    ASSERT_TRUE(structure->FindByNumber(kForms));
    EXPECT_EQ(structure->FindByNumber(kForms)->Count(), 6u);
    EXPECT_EQ(structure->FindByNumber(kMenus)->Count(), 10u);
    EXPECT_TRUE(structure->FindByNumber(kScripts));
    EXPECT_EQ(structure->FindByNumber(razdels::kArea)->Count(), 1u);
    // The whole flag word is compared, not one bit: after the three sort clicks nothing but the
    // index flag may be left.
    EXPECT_EQ(structure->FindByNumber(65534)->FindByNumber(kHeading)->flags, structure_dlg::kIndexed);
}

TEST_F(StructureDlgTest, CancelLeavesTheFileByteForByte) {
    // The file is read with the volume closed both here and at the end, so both readings are taken
    // under the same conditions.
    handle.Reset();
    const std::string before = FileBytes();
    handle.Open(Path("edit.db4").c_str(), OpenAccess::kReadWrite, 0);
    {
        // The inner block destroys the dialog before the volume it refers to is closed.
        BaseSetupDialog dialog(Volume());
        RunSteps(dialog, {
            [&](Window*) { dialog.tabs.Select(1); },
            [&](Window*) {
                DlgBaseStruct* page = Page(dialog);
                ASSERT_NE(page, nullptr);
                // Without an edit before Cancel the comparison would prove little; the new area
                // takes the number after the highest one, kForms + 1.
                page->areas.OnCommand(structure_dlg::kCmdInsert);
                EXPECT_NE(RowOf(page->areas, kForms + 1), -1) << "after the last area";
                PostMessageA(dialog.handle, WM_COMMAND, IDCANCEL, 0);
            },
        });
    }
    handle.Reset();
    EXPECT_EQ(FileBytes(), before);
}

}  // namespace
}  // namespace list_test
