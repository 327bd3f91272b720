// The find command of the main window through the registered search card:
// the card opens over a new search document; its cancel opens nothing; a
// confirmed card opens a search window whose list holds the found set. A
// new query asks for its search objects first.
#include "CondDlgFixture.h"

#include "docmodel/DocTextField.h"
#include "docwindows/DocWindow.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/controls.h"
#include "platform/headless.h"
#include "shell/MainWindow.h"
#include "shell/Mdi.h"
#include "searchcards/WhereDlg.h"
#include "searchui/FindBtn.h"
#include "viewer/ScreenDoc.h"

namespace searchcards_test {
namespace {

class Frame : public MDIframe {
public:
    Frame() : MDIframe(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE) {}
};

class FrameShell : public ShellServices {
public:
    MDIframe* MainWindow() override { return frame; }
    void ShowError(const Error& error) override { shown.push_back(error.Code()); }
    MDIframe* frame = nullptr;
    std::vector<int32_t> shown;
};

class SearchCardHookTest : public CondDlgTest {
protected:
    void SetUp() override {
        CondDlgTest::SetUp();
        LoadMainResourceLibrary();  // the scope dialog's tick pictures
        DefaultScope().Clear();
        RegisterScreenFieldTypes();
        RegisterDocWindows();
        RegisterSearchCards();  // after the windows: the card replaces their stand-in
        frame.Create(RECT{0, 0, 900, 700}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
    }
    void TearDown() override {
        DestroyDocWindowsUnasked();
        for (int i = 0; i < 8; ++i) PumpMessage(0, nullptr);
        DeleteQueuedWindows();
        if (frame.handle) frame.DestroyWindow();
        SetShellServices(nullptr);
        SetSearchCardHook(nullptr);
        CondDlgTest::TearDown();
    }
    // The find command (2210) as the toolbar and the menu give it.
    void Find() {
        ASSERT_NE(GetShellCommands().openSearchWindow, nullptr);
        GetShellCommands().openSearchWindow(1, 0);
        for (int i = 0; i < 8; ++i) PumpMessage(0, nullptr);
    }
    static CondDlg* OpenCard() { return dynamic_cast<CondDlg*>(ModalDialog()); }
    // The "Look in" dialog of the new query, taken as it opens.
    static void AcceptScope() {
        auto* scope = dynamic_cast<WhereDlg*>(ModalDialog());
        ASSERT_NE(scope, nullptr);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(scope->handle, IDOK)));
        PostMessageA(scope->handle, WM_COMMAND, IDOK, 0);
    }

    Frame frame;
    FrameShell shell;
};

ScrObjList* ListOf(DocWindow& window) {
    auto* doc = dynamic_cast<ScreenDoc*>(window.Document());
    auto* body = doc ? dynamic_cast<DocTextField*>(doc->FindField(kTextFieldType, 4)) : nullptr;
    return body && body->Count() ? dynamic_cast<ScrObjList*>(body->ObjectAt(0)) : nullptr;
}

TEST_F(SearchCardHookTest, FindOpensTheCardAndItsCancelOpensNothing) {
    int seen = 0;
    Script({AcceptScope,
            [&] {
                CondDlg* card = OpenCard();
                ASSERT_NE(card, nullptr);
                seen = 1;
                EXPECT_EQ(card->newQuery, 1);
                EXPECT_GE(card->Count(), 3);
                PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    Find();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(AllDocWindows().empty());
    EXPECT_TRUE(shell.shown.empty());
}

// The card's search over the number attribute (two documents found),
// its list taken.
void SearchTwoNumbers() {
    auto* card = dynamic_cast<CondDlg*>(ModalDialog());
    ASSERT_NE(card, nullptr);
    int row = -1;
    for (int i = 0; i < card->Count(); ++i)
        if (card->RowAttribute(i) == kNumber) row = i;
    ASSERT_GE(row, 0);
    card->grid->SetCurrentCell(1, row, 0);
    card->SelectPanel(row);
    auto* number = dynamic_cast<InputString*>(card->CurrentPanel());
    ASSERT_NE(number, nullptr);
    SendMessageA(GetDlgItem(number->handle, InputString::kWhole), BM_CLICK, 0, 0);
    number->combos[0]->SetText("197");
    number->combos[0]->OnEditChange();
    number->combos[1]->SetText("51");
    number->combos[1]->OnEditChange();
    SendMessageA(card->handle, WM_COMMAND, IDOK, 0);  // search
    ASSERT_NE(card->found, nullptr);
    EXPECT_EQ(card->found->Count(), 2);
    PostMessageA(card->handle, WM_COMMAND, IDOK, 0);  // the list
}

TEST_F(SearchCardHookTest, AConfirmedCardOpensASearchWindowWithTheFoundList) {
    Script({AcceptScope, SearchTwoNumbers});
    Find();
    auto all = AllDocWindows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->Kind(), 1);
    ScrObjList* list = ListOf(*all[0]);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetTemplate(), nullptr);
    EXPECT_EQ(list->Documents().Count(), 2);
    EXPECT_TRUE(list->Documents().Contains(numbers[0]));
    EXPECT_TRUE(list->Documents().Contains(numbers[1]));
    EXPECT_TRUE(shell.shown.empty());
}

TEST_F(SearchCardHookTest, EachSearchEntersTheHistoryOnceAndAReusableWindowShowsTheNext) {
    FindBtn* history = FindButton(FindBtn::kCards);
    const int before = history->Fill();
    Script({AcceptScope, SearchTwoNumbers});
    Find();
    ASSERT_EQ(AllDocWindows().size(), 1u);
    DocWindow* first = AllDocWindows()[0];
    EXPECT_EQ(history->Fill(), before + 1);
    EXPECT_EQ(first->Document()->historyButton, FindBtn::kCards);

    // Started without Shift while that window has the focus: the card
    // offers it, and the result replaces its document.
    ::SetFocus(first->handle);
    for (int i = 0; i < 4; ++i) PumpMessage(0, nullptr);
    ScreenDoc* old = first->Document();
    Script({AcceptScope, [] {
                auto* card = dynamic_cast<CondDlg*>(ModalDialog());
                ASSERT_NE(card, nullptr);
                EXPECT_NE(IsDlgButtonChecked(card->handle, CondDlg::kNewWindow), BST_CHECKED);
                SearchTwoNumbers();
            }});
    GetShellCommands().openSearchWindow(0, 0);
    for (int i = 0; i < 8; ++i) PumpMessage(0, nullptr);
    ASSERT_EQ(AllDocWindows().size(), 1u);
    EXPECT_NE(first->Document(), old);
    ScrObjList* list = ListOf(*first);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Documents().Count(), 2);
    EXPECT_EQ(history->Fill(), before + 2);
}

}  // namespace
}  // namespace searchcards_test
