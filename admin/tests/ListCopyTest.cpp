// Copying a list into volumes and erasing it: what the volumes hold after
// each kind of run, the copy dialog's OK, and an erase that meets a volume
// it may not write.
#include "ListFixture.h"
#include "admin/ListCommands.h"
#include "database/btree/BTreeLocks.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/MessageLoop.h"
#include "platform/headless.h"

namespace list_test {
namespace {

using ListCopyTest = ListTest;

TEST_F(ListCopyTest, CopyingWithAndWithoutReplaceOnly) {
    // Into volume a: 100 is held by b alone, 101 by c alone, 102 by a (an
    // old copy) and b, 103 by b with a deletion mark in a.
    Open(false);
    Put({100, kPlain, "b only"}, 1);
    Put({101, kPlain, "c only"}, 2);
    Put({102, kPlain, "old"});
    Put({102, kPlain, "current"}, 1);
    Put({103, kPlain, "marked"});
    Put({103, kPlain, "marked"}, 1);
    {
        // The mark is made in a alone: b's copy of 103 stays, so the document reads "mr-" from
        // here on.
        VolDoc mark(database.get(), Volume(0));
        mark.SetOwnNumberField(103);
        DeleteDocument(103, database.get(), &mark, nullptr, 0);
    }
    Locks locks;
    std::vector<uint32_t> steps;
    // With true, replace only, a document is copied just where the target already holds it. The
    // callback gets the index and the total, so 0 * 10 + 4 gives the first step, 4. Progress is
    // reported for skipped documents too.
    CopyDocsToVolume(*database, Volume(0), Set({100, 101, 102, 103}), true, locks,
                     [&](uint32_t j, uint32_t n) { steps.push_back(j * 10 + n); });
    EXPECT_EQ(steps, (std::vector<uint32_t>{4, 14, 24, 34}));
    // Three characters per document: 100 "-r-" and 101 "--r" are not added to a, 102 "rr-" is
    // renewed, and 103 "mr-" keeps its deletion mark.
    EXPECT_EQ(Holdings(100) + Holdings(101) + Holdings(102) + Holdings(103), "-r---rrr-mr-");
    EXPECT_EQ(Text(*CopyIn(0, 102), kName), "current") << "a held copy gets the current version";

    CopyDocsToVolume(*database, Volume(0), Set({100, 101}), false, locks, nullptr);
    EXPECT_EQ(Holdings(100) + Holdings(101), "rr-r-r");
    // 999 is held nowhere, so there is no version to copy and the call throws 603.
    EXPECT_EQ(CodeOf([&] { CopyDocsToVolume(*database, Volume(0), Set({999}), false, locks, nullptr); }), 603);
}

TEST_F(ListCopyTest, ErasingADocumentOfThreeVolumes) {
    // The last copy stored, in c, is the current one. Without every only that copy goes, and with
    // marks a mark takes its place. 201 gets no mark in either case, as no volume holds it.
    const struct {
        bool every, marks;
        const char* left;  // holdings of 200 in a b c, then of 201 (held nowhere)
    } cases[] = {
        {true, false, "---"},
        {false, false, "rr-"},
        {true, true, "mmm"},
        {false, true, "rrm"},
    };
    for (const auto& c : cases) {
        Open(false);
        for (int v = 0; v < 3; ++v) Put({200, kPlain, "copy"}, v);
        {
            Locks locks;
            DeleteDocList(*database, Set({200, 201}), c.every, c.marks, locks, nullptr);
        }
        EXPECT_EQ(Holdings(200) + Holdings(201), std::string(c.left) + "---") << c.every << c.marks;
        if (!c.every && !c.marks) {
            Doc older(database.get());
            older.Read(200);
            EXPECT_EQ(older.VolumeNumber(), database->VolumeNumberAt(1)) << "the older copy is current";
        }
        // The next case opens the same file names, so the volumes are closed before their files
        // are removed.
        database.reset();
        SetMainKeyFactory(nullptr);
        for (const char* name : {"a.db4", "b.db4", "c.db4"}) std::remove(Path(name).c_str());
    }
}

TEST_F(ListCopyTest, AnEraseStoppedByAVolumeWithoutAccessShowsOneMessage) {
    Open(false);
    Put({200, kPlain, "first"});
    Put({201, kPlain, "in c"}, 2);
    Put({202, kPlain, "after"});
    Volume(2)->SetFlags(Volume(2)->Flags() | kVolumeNoAccess);
    headless::SetIdleHook([] {
        Window* modal = ModalDialog();
        if (!modal || !modal->handle) return false;
        PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);
        return true;
    });
    int shownBefore = int(Shown().size());
    {
        DeleteParamsDialog params(*database, Set({200, 201, 202}));
        // An error that leaves Execute is added to the shown messages, so 912 both shown and
        // thrown would count twice and fail the check.
        try {
            params.Execute();
        } catch (const Error& e) {
            Shown().push_back(e.Code());
        }
    }
    EXPECT_EQ(std::vector<int32_t>(Shown().begin() + shownBefore, Shown().end()), std::vector<int32_t>{912});
    // 200 is gone, 201 is still in c, and 202 is still in a because the error ended the run.
    EXPECT_EQ(Holdings(200) + Holdings(201) + Holdings(202), "-----rr--") << "202 was not reached";
}

TEST_F(ListCopyTest, TheCopyDialogOffersWritableVolumesAndWaitsForAChoice) {
    Open(false);
    Put({100, kPlain, "x"});
    Volume(1)->SetFlags(Volume(1)->Flags() | 0x4);
    VolumeCopyDialog dialog(*database, Set({100}));
    std::vector<int> enabled;
    int step = 0;
    // Each call is one step and records the state of OK before it acts, so enabled shows what the
    // previous step caused. The default branch closes the dialog if OK did not, and its fourth
    // entry would fail the check.
    headless::SetIdleHook([&] {
        Window* modal = ModalDialog();
        if (!modal || !modal->handle) return false;
        HWND ok = GetDlgItem(modal->handle, IDOK);
        enabled.push_back(IsWindowEnabled(ok) ? 1 : 0);
        switch (step++) {
        case 0:
            EXPECT_EQ(dialog.numbers, (std::vector<uint32_t>{database->VolumeNumberAt(0), database->VolumeNumberAt(2)}));
            // Entry 1 is c, since b is not offered.
            dialog.list.SetSel(1, 1);
            // Selecting from code sends no LBN_SELCHANGE, so the handler that updates OK is called
            // by hand.
            dialog.list.OnNotify(LBN_SELCHANGE);
            break;
        case 1:
            dialog.list.SetSel(1, 0);
            dialog.list.OnNotify(LBN_SELCHANGE);
            break;
        case 2:
            dialog.list.SetSel(1, 1);
            dialog.list.OnNotify(LBN_SELCHANGE);
            PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);
            break;
        default: ::DestroyWindow(modal->handle);
        }
        return true;
    });
    dialog.Execute();
    EXPECT_EQ(enabled, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Holdings(100), "r-r");
}

}  // namespace
}  // namespace list_test
