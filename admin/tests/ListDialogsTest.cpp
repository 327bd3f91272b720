// The dialogs of the group change and of the structure change, answered on
// the headless backend: the panel that follows the chosen attribute, Start
// for types without a panel, a refused date, the run over the chosen
// documents, and mapping edits of a cancelled "Area to convert to".
#include <fstream>
#include <functional>
#include <sstream>

#include "AreaDialog.h"
#include "AreaFieldMap.h"
#include "ListFixture.h"
#include "MassOperDlg.h"
#include "core/Resources.h"
#include "gui/MessageLoop.h"

namespace list_test {
namespace {

// Attribute rows of area 10 in the combo (text attributes left out).
constexpr int kRowName = 0, kRowCites = 2, kRowDay = 3, kRowMark = 5;

// Tests the dialogs while they run modally: each step looks at the state the previous one left,
// then posts or selects something for the next.
class ListDialogsTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        LoadMainResourceLibrary();  // the grids' pictures
    }
    // The pixels of a row's first cell that are not white.
    static int MarkedPixels(Grid& grid, int row) {
        // Counts on the painted surface, so the grid has to be painted first. The mask drops the
        // top byte and compares the colour alone.
        RECT cell;
        grid.GetCellRect(&cell, row, 0);
        int marked = 0;
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x)
                marked += (headless::PixelAt(grid.handle, x, y) & 0xFFFFFF) != 0xFFFFFF;
        return marked;
    }
    static bool StartEnabled(Window* modal) { return IsWindowEnabled(GetDlgItem(modal->handle, IDOK)) != 0; }
};

TEST_F(ListDialogsTest, ThePanelFollowsTheAttributeAndReplaceKeepsEveryChosenLink) {
    Open(false);
    for (uint32_t n : {400u, 401u, 402u}) Put({n, kOther, "target " + std::to_string(n)});
    // 300 starts with a link to 400 and 301 with none, so the same final list in both proves that
    // the replace drops old links and also fills an empty attribute.
    Put({300, kPlain, "p", {}, {{kCites, 400}}});
    Put({301, kPlain, "q"});
    DocArray set;
    set.Insert(300);
    set.Insert(301);
    DlgMassOper dialog(*database, set, kPlain);
    RunSteps(dialog, {
                      [&](Window* modal) {
                          EXPECT_EQ(dialog.kind, DlgMassOper::kText);
                          EXPECT_TRUE(StartEnabled(modal));
                          // The panel is not looked at in this step; the change is checked in the
                          // next one, after the loop has run again.
                          dialog.attributes.SetCurSel(kRowMark);
                      },
                      [&](Window* modal) {
                          EXPECT_EQ(dialog.kind, DlgMassOper::kNone) << "a mark has no value panel";
                          EXPECT_FALSE(StartEnabled(modal));
                          // Called directly, which goes past the disabled button and tests the
                          // refusal in OnOK itself.
                          dialog.OnOK();  // Start does nothing then
                          EXPECT_FALSE(dialog.started);
                          dialog.attributes.SetCurSel(kRowCites);
                      },
                      [&](Window* modal) {
                          // Guards the cast below: Panel() is a DlgMassLink just while kind is
                          // kLink.
                          ASSERT_EQ(dialog.kind, DlgMassOper::kLink);
                          EXPECT_TRUE(StartEnabled(modal));
                          auto* link = static_cast<DlgMassLink*>(dialog.Panel());
                          // The candidates are the three documents of area 20; 300 and 301 belong
                          // to area 10 and stay out.
                          EXPECT_EQ(link->grids.Candidates().Count(), 3);
                          DocArray chosen;
                          chosen.Insert(401);
                          chosen.Insert(402);
                          link->grids.AddChosen(chosen);
                          PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);
                      },
                  });
    ASSERT_TRUE(dialog.started);
    EXPECT_EQ(dialog.attribute, kCites);
    EXPECT_EQ(dialog.operation, MassKind::kReplace);
    // The dialog has only gathered the choice. This second object is given that dialog, and the
    // documents change when it executes.
    massCopyLinkProcessDlg run(*database, dialog);
    run.Execute();
    for (uint32_t n : {300u, 301u}) {
        Doc doc(database.get());
        doc.Read(n);
        EXPECT_EQ(Values(doc, kLinkFieldType, kCites), (std::vector<uint32_t>{401, 402})) << n;
    }
}

TEST_F(ListDialogsTest, AnInvalidDateIsRefusedAndTheDialogStaysOpen) {
    Open(false);
    DocArray set;
    set.Insert(300);
    DlgMassOper dialog(*database, set, kPlain);
    RunSteps(dialog, {
                      [&](Window*) { dialog.attributes.SetCurSel(kRowDay); },
                      [&](Window* modal) {
                          ASSERT_EQ(dialog.kind, DlgMassOper::kDate);
                          auto* date = static_cast<DlgMassDate*>(dialog.Panel());
                          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(date->handle, DlgMassDate::kButtonId)));
                          // Day 45 and month 13 do not exist, so OK must show 1601 and leave the
                          // dialog running.
                          SetWindowTextA(date->edit.handle, "45.13.2020");
                          PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);
                      },
                      [&](Window*) {
                          EXPECT_EQ(Shown(), std::vector<int32_t>{1601});
                          EXPECT_FALSE(dialog.started) << "still open";
                          dialog.attributes.SetCurSel(kRowName);
                      },
                      [&](Window* modal) {
                          EXPECT_EQ(dialog.kind, DlgMassOper::kText);
                          PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);  // an empty text is refused
                      },
                      [&](Window* modal) {
                          // The previous step found the name row chosen but entered no text, so
                          // its OK must not have set started either.
                          EXPECT_FALSE(dialog.started);
                          PostMessageA(modal->handle, WM_COMMAND, IDCANCEL, 0);
                      },
                  });
}

TEST_F(ListDialogsTest, ACancelledAreaDialogStillSavesTheMappingEdits) {
    Open(false);
    const std::string path = Path("tavtotav.ini");
    {
        AreaFieldMap map(path.c_str(), kPlain);
        areaDialog dialog(*database, map);
        RunSteps(dialog, {
                          [&](Window*) {
                              // The first area (1) is the target; pick area 20.
                              EXPECT_EQ(dialog.grid.targetArea, kActs);
                              dialog.areas.SetCurSel(3);
                              EXPECT_EQ(dialog.grid.targetArea, kOther);
                              // Row of attribute 11 (heading): string targets 1 and 11.
                              const int row = 7;
                              ASSERT_EQ(dialog.grid.SourceAttribute(row), kHeading);
                              EXPECT_EQ(dialog.grid.Choices(row), (std::vector<uint16_t>{kName, kHeading}));
                              EXPECT_EQ(std::string(dialog.grid.targets.ValueText(0, row)), std::string(22, ' '));
                              // Indexes count from 1 into Choices and 0 means no target: 2 is the
                              // second choice, attribute 11, which ends up as "11 11" in the file.
                              dialog.grid.targets.SetIndex(2, row);
                              EXPECT_EQ(dialog.grid.targets.GetIndex(row), 2);
                              // Row 0 gets a target only to lose it again, so its line must be
                              // missing from the saved text.
                              dialog.grid.targets.SetIndex(1, 0);
                              dialog.grid.SetCurrentCell(2, 0, 0);
                              // The command names no row and works on the current one, hence the
                              // cursor move just before.
                              dialog.grid.targets.OnCommand(AreaGridSoot::kCmdDelete);
                              EXPECT_EQ(dialog.grid.targets.GetIndex(0), 0);
                              // The current row carries the pointer.
                              dialog.grid.SetCurrentCell(2, 3, 0);
                              // Paints now, so that the pixels read next show the new current row.
                              UpdateWindow(dialog.grid.handle);
                              EXPECT_GT(MarkedPixels(dialog.grid, 3), 0);
                              EXPECT_EQ(MarkedPixels(dialog.grid, 2), 0);
                              PostMessageA(dialog.handle, WM_COMMAND, IDCANCEL, 0);
                          },
                      });
        // Cancel leaves confirmed false, but the edits went straight into map, so Save still
        // writes them.
        EXPECT_FALSE(dialog.confirmed);
        map.Save();  // as the command does after its dialog, cancelled or not
    }
    // Opened as binary, so the CR LF line ends are compared as written.
    std::ifstream in(folder.HostPath("tavtotav.ini"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The section is source area 10 and target area 20. There is none for area 1, the first
    // target, as nothing was mapped for it.
    EXPECT_EQ(text.str(), "[ 10 20 ]\r\n11 11\r\n");
}

}  // namespace
}  // namespace list_test
