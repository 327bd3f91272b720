// Finding text in a viewer through real keys and clicks on the headless
// backend: the find dialog and its flags record, repeating the search, and
// find as you type.
#include <functional>

#include "SearchDlg.h"
#include "ViewerWindowFixture.h"
#include "core/Saved.h"
#include "core/StreamInts.h"
#include "gui/MessageLoop.h"
#include "gui/STextCombo.h"
#include "platform/controls.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "viewer/FindText.h"

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

// Keeps the errors shown and answers the configuration mode.
class FindShell : public FrameShell {
public:
    void ShowError(const Error& error) override {
        char text[1024];
        Error::GetText(error, text, sizeof text);
        errors.push_back(text);
    }
    int ConfigMode() override { return config; }
    std::vector<std::string> errors;
    int config = 0;
};

class ViewerFindTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        findShell.frame = &frame;
        SetShellServices(&findShell);
        SearchFlags().flags = kFindIgnoreCase;
        queryTextHistory.texts.clear();
        pane.edit = 0;
        SendMessageA(frame.client.handle, WM_MDIACTIVATE, WPARAM(pane.handle), 0);
    }
    void TearDown() override {
        if (SearchDlg* d = OpenSearchDialog()) d->DestroyWindow();
        headless::Pump();
        headless::SetKeyboardLayout(headless::Layout::Latin);
        ViewerWindowTest::TearDown();
    }
    TestViewer& Read(int height = 200) {
        TestViewer& v = Open(400, height);
        pane.currentViewer = &v;
        ::SetFocus(v.handle);
        headless::Pump();
        return v;
    }
    void ClickControl(Window& control) { ClickControl(control.handle); }
    void ClickControl(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        headless::Click(headless::Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        headless::Pump();
    }
    // The selected range as (object, start, end).
    static std::tuple<int, int, int> Hit(Viewer& v) {
        SelectionEl* e = v.selection.Current();
        if (!e || IsOpen(*e)) return {-1, 0, 0};
        return {e->startObject, int(e->startOffset), int(e->endOffset)};
    }
    // Filler paragraphs without the letter з.
    void Filler(int n) {
        for (int i = 0; i < n; i++) Paragraph(Cp1251("текст строки"));
    }
    FindShell findShell;
};

TEST_F(ViewerFindTest, TheDialogKeepsTheWordBoxesConsistentAndItsRecordKeepsOnlyItsBits) {
    Paragraph("abc");
    Read();
    SearchDlg* d = ShowSearchDialog();
    ASSERT_TRUE(d && d->handle);
    EXPECT_EQ(d->ignoreCase.GetCheck(), 1);
    EXPECT_EQ(d->forward.GetCheck(), 1);
    // Whole word brings start of word along; start of word off takes whole
    // word with it.
    ClickControl(d->wholeWord);
    EXPECT_EQ(d->wordStart.GetCheck(), 1);
    EXPECT_EQ(SearchFlags().flags, kFindIgnoreCase | kFindWordStart | kFindWholeWord);
    ClickControl(d->wordStart);
    EXPECT_EQ(d->wholeWord.GetCheck(), 0);
    EXPECT_EQ(SearchFlags().flags, kFindIgnoreCase);
    ClickControl(d->backward);
    EXPECT_EQ(d->forward.GetCheck(), 0);
    EXPECT_EQ(SearchFlags().flags, kFindIgnoreCase | kFindBackward);
    ClickControl(d->forward);
    EXPECT_EQ(SearchFlags().flags, kFindIgnoreCase);

    // Record 16: only 0x87 is loaded; nothing is written with "config".
    VirtualText record;
    WriteU16(record, 0xFFFF);
    record.Seek(0);
    SavedHeader header{10, 16, 0};
    SFlagState& state = SearchFlags();
    EXPECT_EQ(FindSaved(16), &state);  // among the settings from the start
    state.Load(header, record);
    EXPECT_EQ(state.flags, 0x87);
    VirtualText out;
    findShell.config = 1;
    EXPECT_EQ(state.Save(header, out), 0);
    EXPECT_EQ(out.Size(), 0u);
    findShell.config = 0;
    EXPECT_EQ(state.Save(header, out), 1);
    EXPECT_EQ(out.Size(), 2u);
    state.SetDefaults();
    EXPECT_EQ(state.flags, kFindIgnoreCase);
}

TEST_F(ViewerFindTest, TheDialogFindsInTheCurrentViewerRemembersTheTextAndReportsLongMisses) {
    Filler(2);
    Paragraph(Cp1251("Статья о порядке: закон и ЗАКОН"));
    TestViewer& v = Read();
    SearchDlg* d = ShowSearchDialog();
    d->SetText(Cp1251("закон").c_str());
    ClickControl(GetDlgItem(d->handle, IDOK));
    EXPECT_EQ(Hit(v), std::make_tuple(2, 19, 24));
    ASSERT_FALSE(queryTextHistory.texts.empty());
    EXPECT_EQ(queryTextHistory.texts.front(), Cp1251("закон"));
    // The same again goes on after the hit; the dialog stays open.
    ClickControl(GetDlgItem(d->handle, IDOK));
    EXPECT_EQ(Hit(v), std::make_tuple(2, 27, 32));
    EXPECT_EQ(OpenSearchDialog(), d);
    EXPECT_TRUE(findShell.errors.empty());

    // 221 characters not found: the message shows 216 of them and "...".
    const std::string missing(221, 'q');
    d->SetText(missing.c_str());
    ClickControl(GetDlgItem(d->handle, IDOK));
    ASSERT_EQ(findShell.errors.size(), 1u);
    EXPECT_EQ(findShell.errors[0], "Cannot find the string\n'" + std::string(216, 'q') + "...'");
    EXPECT_EQ(Hit(v), std::make_tuple(2, 27, 32));  // the old hit stays
}

// The real error box of a search not found, from the modeless dialog: the
// box is owned by the dialog, and once it is closed (Enter, or Continue
// clicked) the dialog has its input back: a new search finds, Esc and the
// Close button each end it. Keys go through the program's own pump.
TEST_F(ViewerFindTest, AfterTheNotFoundBoxTheDialogSearchesAndClosesAgain) {
    Paragraph("abc qwe abc");
    TestViewer& v = Read();
    struct Boxes : FindShell {  // the real error box
        void ShowError(const Error& error) override { ShellServices::ShowError(error); }
    } realShell;
    realShell.frame = &frame;
    SetShellServices(&realShell);
    auto pump = [] {
        for (int i = 0; i < 8; ++i) PumpMessage(0, nullptr);
    };
    // Closes the box when it waits, remembering its owner and what it said.
    HWND boxOwner = nullptr;
    std::string boxText;
    auto closeBoxWith = [&](std::function<void(HWND)> close) {
        headless::SetIdleHook([&boxOwner, &boxText, close] {
            Window* box = ModalDialog();
            if (!box || !box->handle) return false;
            boxOwner = GetWindow(box->handle, GW_OWNER);
            char text[256] = "";
            for (HWND c = GetWindow(box->handle, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                GetWindowTextA(c, text, sizeof text);
                if (std::string(text).find("Cannot find") != std::string::npos) boxText = text;
            }
            close(box->handle);
            return true;
        });
    };
    auto missOnce = [&](std::function<void(HWND)> close) -> SearchDlg* {
        SearchDlg* d = ShowSearchDialog();
        EXPECT_TRUE(d && d->handle);
        if (!d) return nullptr;
        d->SetText("qwerty");
        pump();
        boxOwner = nullptr;
        boxText.clear();
        closeBoxWith(close);
        headless::PressKey(VK_RETURN);
        pump();
        headless::SetIdleHook(nullptr);
        EXPECT_EQ(ModalDialog(), nullptr);
        EXPECT_EQ(boxOwner, d->handle);
        EXPECT_EQ(boxText, "Cannot find the string\n'qwerty'");
        // The dialog has the focus and its input back.
        EXPECT_TRUE(IsWindowEnabled(d->handle));
        HWND focus = GetFocus();
        EXPECT_TRUE(focus == d->handle || IsChild(d->handle, focus));
        return d;
    };
    auto enter = [](HWND) { headless::PressKey(VK_RETURN); };
    auto clickContinue = [](HWND box) {
        RECT r;
        GetWindowRect(GetDlgItem(box, IDCANCEL), &r);
        headless::Click(headless::Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };

    // A new search after the box finds.
    SearchDlg* d = missOnce(enter);
    ASSERT_NE(d, nullptr);
    d->SetText("abc");
    pump();
    headless::PressKey(VK_RETURN);
    pump();
    EXPECT_EQ(Hit(v), std::make_tuple(0, 1, 4));
    EXPECT_EQ(OpenSearchDialog(), d);

    // Esc after the box closes the dialog.
    missOnce(clickContinue);
    headless::PressKey(VK_ESCAPE);
    pump();
    EXPECT_EQ(OpenSearchDialog(), nullptr);

    // The Close button after the box closes it.
    d = missOnce(enter);
    ASSERT_NE(d, nullptr);
    ClickControl(GetDlgItem(d->handle, IDCANCEL));
    pump();
    EXPECT_EQ(OpenSearchDialog(), nullptr);
    SetShellServices(&findShell);
}

TEST_F(ViewerFindTest, FindNextRepeatsAfterTheHitBeepsAtTheEndAndMovesTheDialogOffTheHit) {
    Filler(1);
    Paragraph(Cp1251("закон, ещё закон"));
    TestViewer& v = Read();
    v.FindNext();  // nothing searched yet: nothing happens
    EXPECT_TRUE(headless::Beeps().empty());
    char text[260] = {};
    std::snprintf(text, sizeof text, "%s", Cp1251("ЗАКОН").c_str());
    ASSERT_EQ(v.FindText(text, kFindIgnoreCase, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(Hit(v), std::make_tuple(1, 1, 6));

    // The dialog stands over the next hit's rows; finding it moves the
    // dialog off them.
    SearchDlg* d = ShowSearchDialog();
    POINT origin{0, 0};
    ClientToScreen(v.handle, &origin);
    RECT r;
    GetWindowRect(d->handle, &r);
    SetWindowPos(d->handle, nullptr, r.left, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    v.FindNext();
    EXPECT_EQ(Hit(v), std::make_tuple(1, 12, 17));
    int top = 0, bottom = 0;
    v.FindText(text, kFindIgnoreCase, 0, 1, 0, nullptr, &top, &bottom);  // the same hit, for its band
    GetWindowRect(d->handle, &r);
    EXPECT_TRUE(r.bottom <= top || r.top >= bottom) << r.top << " " << r.bottom << " band " << top << " " << bottom;

    // No further hit: a warning beep, the hit stays.
    v.FindNext();
    EXPECT_EQ(headless::Beeps(), std::vector<UINT>{MB_ICONWARNING});
    EXPECT_EQ(Hit(v), std::make_tuple(1, 12, 17));
    // Backwards goes to the hit before.
    v.find.last.flags |= kFindBackward;
    v.FindNext();
    EXPECT_EQ(Hit(v), std::make_tuple(1, 1, 6));
}

TEST_F(ViewerFindTest, OpeningTheDialogTakesTheSelectedTextWithBlanksFolded) {
    Paragraph("one   two\t\tthree " + std::string(200, 'x'));
    TestViewer& v = Read();
    v.selection.SetPoint(0, 1, ViewerSelection::kModeExact, 0);
    v.selection.SetActiveEnd(0, kEndPosition, nullptr);
    v.OpenSearchDlg();
    SearchDlg* d = OpenSearchDialog();
    ASSERT_TRUE(d);
    char text[300] = {};
    d->combo.GetText(text, sizeof text);
    // 120 bytes read: runs of blanks fold, each tab is a blank of its own.
    EXPECT_EQ(std::string(text), "one two  three " + std::string(103, 'x'));
}

TEST_F(ViewerFindTest, MoveAwayFromTakesTheDialogAboveOrBelowABandThatCrossesIt) {
    SearchDlg* d = ShowSearchDialog();
    SetWindowPos(d->handle, nullptr, 100, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r;
    GetWindowRect(d->handle, &r);
    const int height = r.bottom - r.top;
    d->MoveAwayFrom(100, 200);  // outside: stays
    GetWindowRect(d->handle, &r);
    EXPECT_EQ(r.top, 300);
    d->MoveAwayFrom(310, 330);  // upper half of a 768 screen: below the band
    GetWindowRect(d->handle, &r);
    EXPECT_EQ(r.top, 330);
    EXPECT_EQ(r.left, 100);
    d->MoveAwayFrom(500, r.top + 5);  // lower half: above the band
    GetWindowRect(d->handle, &r);
    EXPECT_EQ(r.bottom, 500);
    EXPECT_EQ(r.bottom - r.top, height);
}

TEST_F(ViewerFindTest, AFoundContextHitMovesTheDialogOffItsBand) {
    Paragraph(Cp1251("первая строка и вторая"));
    TestViewer& v = Read();
    SearchDlg* d = ShowSearchDialog();
    POINT origin{0, 0};
    ClientToScreen(v.handle, &origin);
    RECT r;
    GetWindowRect(d->handle, &r);
    SetWindowPos(d->handle, nullptr, r.left, origin.y - 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    v.selection.SetPoint(0, 1, ViewerSelection::kModeExact, 0);
    v.selection.SetActiveEnd(0, 7, nullptr);
    v.ShowFoundContextHit();
    GetWindowRect(d->handle, &r);
    EXPECT_GE(r.top, origin.y + kLine);
}

TEST_F(ViewerFindTest, TypingInReadModeFindsEachLongerTextAndBackspaceReturns) {
    Filler(12);
    Paragraph(Cp1251("Глава о займах"));  // 12
    Filler(12);
    Paragraph(Cp1251("Закон о закупках"));  // 25
    TestViewer& v = Read(96);
    headless::SetKeyboardLayout(headless::Layout::Russian);
    auto typed = [&](const char* utf8) {
        headless::TypeText(Cp1251(utf8).c_str());
        headless::Pump();
    };
    auto visible = [&](int object) { return object >= v.topObject && object <= v.lastVisible; };

    typed("з");
    EXPECT_EQ(v.find.typeAheadOn, 1);
    EXPECT_EQ(Hit(v), std::make_tuple(12, 9, 10));
    EXPECT_TRUE(visible(12));
    EXPECT_EQ(findShell.status, Cp1251("Search: з"));
    typed("а");
    EXPECT_EQ(Hit(v), std::make_tuple(12, 9, 11));  // in place
    typed("к");
    EXPECT_EQ(Hit(v), std::make_tuple(25, 1, 4));
    EXPECT_TRUE(visible(25));
    EXPECT_FALSE(visible(12));

    // Unfindable: the character is dropped and the hit kept.
    typed("щ");
    EXPECT_EQ(v.find.last.text, Cp1251("зак"));
    EXPECT_EQ(Hit(v), std::make_tuple(25, 1, 4));
    EXPECT_EQ(findShell.status, Cp1251("Search: зак"));

    // Backspace returns to the hit of the shorter text.
    headless::SetKeyboardLayout(headless::Layout::Latin);
    headless::PressKey(VK_BACK);
    headless::Pump();
    EXPECT_EQ(v.find.last.text, Cp1251("за"));
    EXPECT_EQ(Hit(v), std::make_tuple(12, 9, 11));
    EXPECT_TRUE(visible(12));

    // A key waiting in the queue interrupts the search: the character stays,
    // the hit, the found length and the view do not change.
    const int before = v.topObject;
    PostMessageA(v.handle, WM_KEYDOWN, VK_SHIFT, 0);
    v.FindAsYouType(uint8_t(Cp1251("к")[0]));
    EXPECT_EQ(v.find.last.text, Cp1251("зак"));
    EXPECT_EQ(v.find.last.found, 2);
    EXPECT_EQ(Hit(v), std::make_tuple(12, 9, 11));
    EXPECT_EQ(v.topObject, before);
    headless::Pump();

    // Enter ends it; so does Esc after a new start.
    headless::PressKey(VK_RETURN);
    headless::Pump();
    EXPECT_EQ(v.find.typeAheadOn, 0);
    EXPECT_EQ(findShell.status, "");
    headless::SetKeyboardLayout(headless::Layout::Russian);
    typed("г");
    EXPECT_EQ(v.find.typeAheadOn, 1);
    headless::SetKeyboardLayout(headless::Layout::Latin);
    headless::PressKey(VK_ESCAPE);
    headless::Pump();
    EXPECT_EQ(v.find.typeAheadOn, 0);
    EXPECT_TRUE(v.find.table.empty());
    // A scrolling key ends it too.
    headless::SetKeyboardLayout(headless::Layout::Russian);
    typed("г");
    headless::SetKeyboardLayout(headless::Layout::Latin);
    headless::PressKey(VK_NEXT);
    headless::Pump();
    EXPECT_EQ(v.find.typeAheadOn, 0);
}

}  // namespace
}  // namespace viewer_window_test
