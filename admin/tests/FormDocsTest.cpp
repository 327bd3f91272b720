// Forms over three volumes (a and b know area 10, c does not): where a
// form is saved and copied, the forms dialog's list, Add and Delete, and
// the field picker's texts.
#include <functional>

#include "FieldOps.h"
#include "NewVolumeFixture.h"
#include "admin/FormDocs.h"
#include "database/documents/DocKinds.h"
#include "gui/MessageLoop.h"

namespace list_test {
namespace {

constexpr uint16_t kDated = 30;

// Gives each test a fresh three-volume database and helpers that store a form, tell which volumes
// hold it and answer dialogs. Volume indexes 0, 1 and 2 stand for a, b and c throughout, because
// SetUp adds them in that order.
class FormDocsTest : public NewVolumeTest {
protected:
    void SetUp() override {
        NewVolumeTest::SetUp();
        LoadMainResourceLibrary();
        DefAreas* full = SourceStructure();
        // The title carries parentheses so that the picker test can show them stripped: it expects
        // "Date of act".
        full->FindByNumber(kPlain)->AddAttribute(kDated, new DefNumField("Date (of act)", kStringFieldType, 0));
        DefAreas* lacking = SourceStructure();
        DefAreasRef drop;
        {
            // The second structure is rebuilt from copies of all areas except 10; the original is
            // released once copied, and lacking then points at the rebuilt one.
            auto* made = new DefAreas;
            for (uint32_t i = 0; i < lacking->Count(); ++i)
                if (lacking->NumberAt(i) != kPlain)
                    made->AddArea(lacking->NumberAt(i), new DefFields(*lacking->AreaAt(i)));
            lacking->Release();
            lacking = made;
        }
        for (const char* name : {"a.db4", "b.db4", "c.db4"}) {
            DefAreas* s = std::string(name) == "c.db4" ? lacking : full;
            const std::vector<IndexedAttribute> indexed = IndexedAttributes(*s);
            MakeVolumeFile(Path(name), s, indexed.data(), uint32_t(indexed.size()));
        }
        full->Release();
        lacking->Release();
        database = std::make_unique<DataBase>();
        for (const char* name : {"a.db4", "b.db4", "c.db4"})
            database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // New numbers well away from the list's pseudo entry 1.
        for (int v = 0; v < 3; ++v) Volume(v)->WriteHeaderLong(volume_format::kOffDocumentBase, 1000);
    }
    // A form of area served (attribute 3 = value) saved as FormDoc saves.
    uint32_t StoreForm(const char* name, uint32_t value) {
        FormDoc form(database.get());
        form.SetArea(kForms);
        form.SetStringField(kName, name);
        // Attribute 3 decides which volumes take the form. A value of 65536 plus the area number,
        // such as 65546 for area 10, makes it a default form.
        AddFieldValue(form, 3, value);
        form.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        form.Store(nullptr);
        form.EndSave();
        return form.Number();
    }
    // One character per volume in the order a, b, c: "rr-" means that a and b hold the number and
    // c does not.
    std::string Where(uint32_t number) {
        std::string out;
        for (int v = 0; v < 3; ++v) out += HeldIn(*Volume(v), number)[0];
        return out;
    }
    // Finds the entry by its item data, the area number, so the order of the combo does not
    // matter. An area that is not listed leaves the selection as it was.
    static void SelectArea(ComboBox& combo, uint16_t area) {
        for (int i = 0; i < combo.count; ++i)
            if (combo.GetItemData(i) == area) combo.SetCurSel(i);
    }
    static void Answer(Window* modal, int button) { PostMessageA(modal->handle, WM_COMMAND, button, 0); }
};

TEST_F(FormDocsTest, AFormGoesIntoEveryUsableVolumeThatKnowsItsArea) {
    const uint32_t form = StoreForm("Acts", kPlain);
    EXPECT_EQ(Where(form), "rr-") << "c lacks area 10";
    // c gets a stale copy; a is read-only now: the next save skips it and
    // takes the copy out of c.
    CopyVolumeDoc stale(database.get());
    stale.Read(form);
    stale.SetTargetVolumeNumber(uint16_t(database->VolumeNumberAt(2)));
    stale.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    stale.Store(nullptr);
    stale.EndSave();
    // Without this check the final "rr-" would also pass if the stale copy had never reached c.
    ASSERT_EQ(Where(form), "rrr");
    Volume(0)->SetFlags(Volume(0)->Flags() | kVolumeReadOnly);
    FormDoc again(database.get());
    again.Read(form);
    EXPECT_EQ(again.VolumeForSave(), Volume(1));
    SetFieldText(again, kName, "Acts 2");
    again.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    again.Store(nullptr);
    EXPECT_TRUE(again.SaveBegun()) << "the form stays locked for editing";
    again.EndSave();
    EXPECT_EQ(Text(*CopyOf(*Volume(0), form), kName), "Acts") << "the read-only volume keeps its copy";
    EXPECT_EQ(Text(*CopyOf(*Volume(1), form), kName), "Acts 2");
    EXPECT_EQ(Where(form), "rr-") << "out of the volume that lacks the area";

    FormDoc nowhere(database.get());
    nowhere.SetArea(kForms);
    EXPECT_EQ(nowhere.VolumeForSave(), nullptr) << "no attribute 3";
    // Every parenthesis goes, the unpaired last one too, while the text between them stays.
    EXPECT_EQ(StripParentheses("a(b)c)"), "abc");
}

TEST_F(FormDocsTest, TheFormsDialogListsAddsAndDeletes) {
    const uint32_t acts = StoreForm("Acts", kPlain);
    const uint32_t fallback = StoreForm("Plain default", kPlain + 65536u);
    TemplDlg dialog(*database);
    RunSteps(dialog, {
        [&](Window*) {
            SelectArea(dialog.areas, kOther);
            EXPECT_EQ(dialog.shownArea, kOther);
            ASSERT_EQ(dialog.listed.Count(), 1);
            EXPECT_EQ(dialog.listed.GetAt(0), 1u) << "an area without forms lists the pseudo entry";
            EXPECT_EQ(dialog.NameOf(1), "Default");
            SelectArea(dialog.areas, kPlain);
            EXPECT_EQ(dialog.listed.Count(), 2) << "its forms and the smallest default form";
            EXPECT_TRUE(dialog.listed.Contains(acts) && dialog.listed.Contains(fallback));
            PostMessageA(dialog.handle, WM_COMMAND, TemplDlg::kAddId, 0);
        },
        [&](Window* modal) {
            auto* ask = dynamic_cast<NewTemplDlg*>(modal);
            ASSERT_NE(ask, nullptr);
            // Acts is already the name of a form of this area; the next step expects message 1759
            // and the forms dialog still running.
            ask->edit.SetText("Acts");
            Answer(modal, IDOK);
        },
        [&](Window*) {
            EXPECT_EQ(Shown(), std::vector<int32_t>{1759});
            dialog.grid.GoToDocument(fallback);
            PostMessageA(dialog.handle, WM_COMMAND, TemplDlg::kDeleteId, 0);
        },
        [&](Window*) {
            // Shown() adds up over the steps, so 1759 is still there; trying to delete the default
            // form added 1757.
            EXPECT_EQ(Shown(), (std::vector<int32_t>{1759, 1757}));
            // The default form is current when Add runs, yet the new form must carry 10 in
            // attribute 3 and not 65546.
            dialog.grid.GoToDocument(fallback);
            PostMessageA(dialog.handle, WM_COMMAND, TemplDlg::kAddId, 0);
        },
        [&](Window* modal) {
            static_cast<NewTemplDlg*>(modal)->edit.SetText("Copy");
            Answer(modal, IDOK);
        },
    });
    // Add posted OK: the new form is the one chosen.
    ASSERT_NE(dialog.chosen, 0u);
    ASSERT_NE(dialog.chosen, fallback);
    EXPECT_EQ(Where(dialog.chosen), "rr-");
    auto copy = CopyOf(*Volume(1), dialog.chosen);
    EXPECT_EQ(Text(*copy, kName), "Copy");
    EXPECT_EQ(Values(*copy, kLinkFieldType, 3), std::vector<uint32_t>{kPlain}) << "an ordinary form of the area";
}

TEST_F(FormDocsTest, DeleteTakesTheFormOutOfEveryWritableVolume) {
    const uint32_t both = StoreForm("Both", kPlain);
    const uint32_t held = StoreForm("Held", kPlain);
    // b is read-only while the dialog is built and made writable before the first Delete. That
    // form must still leave both volumes, so the flag as it stands at deletion counts, not the one
    // at opening.
    Volume(1)->SetFlags(Volume(1)->Flags() | kVolumeReadOnly);
    TemplDlg dialog(*database);
    RunSteps(dialog, {
        [&](Window*) {
            SelectArea(dialog.areas, kPlain);
            dialog.grid.GoToDocument(both);
            Volume(1)->SetFlags(Volume(1)->Flags() & ~uint32_t(kVolumeReadOnly));
            PostMessageA(dialog.handle, WM_COMMAND, TemplDlg::kDeleteId, 0);
        },
        [&](Window* modal) {
            EXPECT_NE(modal, &dialog) << "the question";
            // 6 is IDYES, the Yes button of a Windows message box.
            Answer(modal, 6);
        },
        [&](Window*) {
            EXPECT_EQ(Where(both), "---");
            Volume(1)->SetFlags(Volume(1)->Flags() | kVolumeReadOnly);
            dialog.grid.GoToDocument(held);
            PostMessageA(dialog.handle, WM_COMMAND, TemplDlg::kDeleteId, 0);
        },
        [&](Window* modal) { Answer(modal, 6); },
        [&](Window*) {
            // a is writable, yet its copy stays as well: one holder that cannot be written stops
            // the whole deletion.
            EXPECT_EQ(Shown(), std::vector<int32_t>{1758});
            EXPECT_EQ(Where(held), "rr-") << "the read-only holder and the older copy stay";
            PostMessageA(dialog.handle, WM_COMMAND, IDCANCEL, 0);
        },
    });
}

TEST_F(FormDocsTest, TheFieldPickerWritesReferencesForScriptsAndForms) {
    struct Case {
        bool script;
        int row;      // -1: the area button; past the attributes: "Object No."
        const char* expected;
    };
    // Rows count from 0: the nine attributes fill rows 0 to 8, with attribute 30 last, and row 9
    // is the document number, written as 32766. Scripts get the number with the title in a
    // comment, forms get % with the title in parentheses.
    const Case cases[] = {
        {true, 8, "30 /* Date of act */"},
        {false, 8, "%30(Date of act)"},
        {false, 9, "%32766(Object No.)"},
        {true, -1, "10 /* \xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB */"},
    };
    for (const Case& c : cases) {
        std::string text;
        FieldDlg* shown = nullptr;
        // RunFieldDlg returns only when its dialog has closed, so the answer has to come from the
        // idle hook. It returns false while the dialog is not up yet, and shown keeps it from
        // answering twice.
        headless::SetIdleHook([&] {
            auto* dialog = dynamic_cast<FieldDlg*>(ModalDialog());
            if (!dialog || shown) return false;
            shown = dialog;
            EXPECT_EQ(dialog->area, kPlain);
            EXPECT_EQ(dialog->fields.rowCount, 10) << "nine attributes and the document number";
            if (c.row < 0) {
                PostMessageA(dialog->handle, WM_COMMAND, FieldDlg::kAreaButton, 0);
            } else {
                dialog->fields.SetCurrentCell(0, c.row, 0);
                PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
            }
            return true;
        });
        EXPECT_TRUE(RunFieldDlg(*database, kPlain, c.script, text));
        // The hook holds references to text, shown and c, so it is removed before they go out of
        // scope.
        headless::SetIdleHook(nullptr);
        EXPECT_EQ(text, c.expected);
    }
    std::string none;
    // Cancels whatever modal window comes up, so the call can return; for area 0xFFFF it must
    // report false.
    headless::SetIdleHook([&] {
        Window* modal = ModalDialog();
        if (!modal) return false;
        PostMessageA(modal->handle, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_FALSE(RunFieldDlg(*database, 0xFFFF, false, none));
    headless::SetIdleHook(nullptr);
}

}  // namespace
}  // namespace list_test
