// Choosing the documents of an embedded list in a viewer in edit mode: Enter
// on the list opens the dialog through the viewer's registration; "&Set"
// puts the choice into the list and its hand sets; Cancel changes nothing;
// both leave the list's place and its set in the viewer's undo log, and
// undoing brings the set back.
#include <algorithm>
#include <functional>

#include "DataBaseFixture.h"
#include "ViewerWindowFixture.h"
#include "database/app/AppDataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "gui/MessageLoop.h"
#include "platform/input.h"
#include "search/SearchEngine.h"
#include "InpListDlg.h"
#include "searchcards/SearchCards.h"
#include "testsupport/TestFolder.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"

namespace list_choice_viewer_test {
namespace {

using namespace viewer_window_test;

constexpr uint16_t kListArea = 10;

class ListChoiceViewerTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterScrObjList();
        RegisterSearchEngine();
        RegisterSearchCards();
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("Laws");
        fields->AddAttribute(1, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        structure->AddArea(kListArea, fields);
        const IndexedAttribute indexed[] = {{kListArea, 1}};
        MakeVolumeFile(folder.SystemPath("v.db4"), structure, indexed, 1);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta"}) numbers.push_back(Store(name));
        shown = std::make_unique<ScreenDoc>(database.get());
        shown->SetArea(kListArea);
    }
    void TearDown() override {
        headless::SetIdleHook(nullptr);
        SetListChoiceDialog(nullptr);
        ViewerWindowTest::TearDown();
        shown.reset();
        SetAppDataBase(nullptr);
        database.reset();
    }
    uint32_t Store(const std::string& name) {
        ScreenDoc made(database.get());
        made.SetArea(kListArea);
        made.SetStringField(1, name.c_str());
        made.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        made.Store(nullptr);
        made.EndSave();
        return made.Number();
    }
    // A viewer in edit mode over a document holding one editable list.
    ScrObjList* OpenWithList(std::initializer_list<uint32_t> documents) {
        auto* list = static_cast<ScrObjList*>(CreateScrObjList(&text));
        list->SetQuery(kListArea, 0, 0);
        for (uint32_t d : documents) list->Documents().Insert(d);
        text.InsertObject(list, -1);
        view = std::make_unique<TestViewer>(&pane, shown.get(), &text, nullptr);
        view->MoveChild(RECT{0, 0, 400, 300});
        ShowWindow(view->handle, SW_SHOW);
        pane.undoView = view.get();
        pane.edit = 1;
        view->Relayout();
        list->SetCurrentLink(1);
        return list;
    }
    // Runs step inside the dialog once it waits for input, then Enter on
    // the list.
    void EnterWith(ScrObjList* list, std::function<void(InpListDlg&)> step) {
        auto done = std::make_shared<bool>(false);
        headless::SetIdleHook([step, done] {
            Window* modal = ModalDialog();
            if (!modal || !modal->handle) return false;
            auto* dialog = dynamic_cast<InpListDlg*>(modal);
            if (!dialog) {
                char said[256] = "";
                GetWindowTextA(GetDlgItem(modal->handle, 100), said, sizeof said);
                ADD_FAILURE() << "another dialog: " << said;
                ::DestroyWindow(modal->handle);
                return true;
            }
            if (*done) {
                ADD_FAILURE() << "the dialog stayed open";
                ::DestroyWindow(dialog->handle);
                return true;
            }
            *done = true;
            step(*dialog);
            return true;
        });
        int key = VK_RETURN;
        list->KeyDown(&key);
        headless::SetIdleHook(nullptr);
        EXPECT_TRUE(*done);
    }
    static std::vector<uint32_t> NumbersOf(const DocArray* set) {
        std::vector<uint32_t> out;
        if (set) set->ForEach([&](uint32_t n) { out.push_back(n); });
        return out;
    }
    // Whether the undo stream holds a record of that type followed (after
    // its path and value) by the bytes given.
    bool StreamHolds(const std::vector<uint8_t>& bytes) {
        const std::vector<uint8_t> stream = pane.StreamBytes();
        return std::search(stream.begin(), stream.end(), bytes.begin(), bytes.end()) != stream.end();
    }
    static std::vector<uint8_t> SetBlock(std::vector<uint32_t> numbers) {
        std::vector<uint8_t> out;
        auto put = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
        };
        put(uint32_t(4 + 4 * numbers.size()));  // the saved text's length
        put(uint32_t(numbers.size()));
        for (uint32_t n : numbers) put(n);
        return out;
    }

    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    std::unique_ptr<ScreenDoc> shown;
    std::vector<uint32_t> numbers;
};

TEST_F(ListChoiceViewerTest, SetCancelAndUndoThroughTheViewer) {
    ScrObjList* list = OpenWithList({numbers[0], numbers[1]});
    int candidates = -1;
    std::string caption;
    EnterWith(list, [&](InpListDlg& dialog) {
        candidates = dialog.grids.candidatesGrid.rowCount;
        char text[64] = "";
        GetWindowTextA(dialog.handle, text, sizeof text);
        caption = text;
        // Charlie joins, Alpha leaves.
        LinkGrids& grids = dialog.grids;
        grids.candidatesGrid.SetCurrentCell(0, 2, 1);
        grids.ToggleCurrent();
        grids.candidatesGrid.SetCurrentCell(0, 0, 1);
        grids.ToggleCurrent();
        dialog.OnOK();
    });
    EXPECT_EQ(candidates, 4);  // every document of the area
    EXPECT_EQ(caption, "Laws");
    EXPECT_EQ(NumbersOf(&list->Documents()), (std::vector<uint32_t>{numbers[1], numbers[2]}));
    EXPECT_EQ(NumbersOf(list->added.get()), (std::vector<uint32_t>{numbers[2]}));
    EXPECT_EQ(NumbersOf(list->removed.get()), (std::vector<uint32_t>{numbers[0]}));
    EXPECT_EQ(list->IsModified(), 1);
    EXPECT_EQ(list->Lines(), 2);
    // The list's set before the dialog is in the undo log.
    EXPECT_TRUE(StreamHolds(SetBlock({numbers[0], numbers[1]})));

    // Cancel changes nothing, and the set is recorded all the same.
    EnterWith(list, [&](InpListDlg& dialog) {
        DocArray extra;
        extra.Insert(numbers[3]);
        dialog.grids.AddChosen(extra);
        PostMessageA(dialog.handle, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(NumbersOf(&list->Documents()), (std::vector<uint32_t>{numbers[1], numbers[2]}));
    EXPECT_TRUE(StreamHolds(SetBlock({numbers[1], numbers[2]})));

    // Accepting without a change changes nothing.
    list->SetModified(0);
    EnterWith(list, [&](InpListDlg& dialog) { dialog.OnOK(); });
    EXPECT_EQ(list->IsModified(), 0);
    EXPECT_EQ(NumbersOf(list->added.get()), (std::vector<uint32_t>{numbers[2]}));

    // Undoing the three groups brings the first set back.
    for (int i = 0; i < 3; ++i) pane.UndoStep();
    EXPECT_EQ(NumbersOf(&list->Documents()), (std::vector<uint32_t>{numbers[0], numbers[1]}));
}

TEST_F(ListChoiceViewerTest, NothingOutsideAViewer) {
    auto* list = static_cast<ScrObjList*>(CreateScrObjList(&text));
    list->SetQuery(kListArea, 0, 0);
    text.InsertObject(list, -1);
    RunInpListDlg(*list);  // no viewer: no dialog, no change
    EXPECT_EQ(list->Documents().Count(), 0);
}

}  // namespace
}  // namespace list_choice_viewer_test
