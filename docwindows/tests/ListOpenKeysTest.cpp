// Enter on a line of a result list opens its document in the list's window;
// Shift+Enter opens it in a new one, beside the list.
#include "DocWindowFixture.h"
#include "core/DocArray.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"
#include "viewer/ScrObjList.h"

namespace docwindows_test {
namespace {

DocArray listed;

// The card of the search window: a query of the area that found listed.
int ListedCard(ScreenDoc* doc, int, int*) {
    auto* body = dynamic_cast<DocTextField*>(doc->FindField(kTextFieldType, 4));
    auto* list = body && body->Count() == 1 ? dynamic_cast<ScrObjList*>(body->ObjectAt(0)) : nullptr;
    if (!list) return 1;
    Template query(kArea);
    list->SetQueryConditions(&query, nullptr, &listed);
    return 0;
}

class ListOpenKeysTest : public DocWindowTest {
protected:
    void TearDown() override {
        SetSearchCardHook(nullptr);
        DocWindowTest::TearDown();
    }
};

TEST_F(ListOpenKeysTest, ShiftEnterOpensANewWindowAndEnterReusesTheListsWindow) {
    listed = DocArray();
    listed.Insert(Store("First"));
    listed.Insert(Store("Second"));
    SetSearchCardHook(ListedCard);
    for (const bool shift : {true, false}) {
        ASSERT_EQ(OpenSearchWindow(0, 0, nullptr), 1);
        Loop();
        ASSERT_EQ(AllDocWindows().size(), 1u);
        DocWindow* w = AllDocWindows()[0];
        Viewer* pane = w->PaneViewer(0);
        ASSERT_NE(pane, nullptr);
        auto* list = dynamic_cast<ScrObjList*>(pane->ObjectAt(0));
        ASSERT_NE(list, nullptr);
        ::SetFocus(pane->handle);
        pane->SetCurrent(0);
        list->SetCurrentLink(2);
        ASSERT_EQ(GetFocus(), pane->handle);
        if (shift) headless::KeyDown(VK_SHIFT);
        headless::PressKey(VK_RETURN);
        if (shift) headless::KeyUp(VK_SHIFT);
        Loop();
        EXPECT_EQ(AllDocWindows().size(), shift ? 2u : 1u) << shift;
        // The list's window keeps the list only with Shift.
        EXPECT_EQ(w->Document()->Area(), shift ? 0 : kArea) << shift;
        if (!shift) {
            EXPECT_EQ(w->Document()->Number(), listed.GetAt(1));
        }
        for (DocWindow* open : AllDocWindows()) ::DestroyWindow(open->handle);
        Loop();
    }
}

}  // namespace
}  // namespace docwindows_test
