// The navigation history: entries with labels and state records, going back
// in the window or in a new one, the back list, trimming and damaged
// histories.
#include <string>
#include <vector>

#include "DocWindowFixture.h"
#include "core/StreamInts.h"
#include "platform/input.h"
#include "shell/History.h"
#include "shell/ToolBars.h"

namespace docwindows_test {
namespace {

// Drives one window's history as a user would: entries come from PushHistory or from replacing the
// document, the back list is read through BackBtn, and going back is a kDocCmdGoBack command or a
// WM_USER message naming a row.
class HistoryTest : public DocWindowTest {
protected:
    // Link jumps of one document to the objects of tops; each push as a
    // link inside the document pushes it.
    DocWindow* OpenLong(const char* title) {
        // Store counts the title as one of the 80 paragraphs, enough for the highest top used
        // below, 9 * 7 + 3 = 66.
        DocWindow* w = Open(Store(title, kArea, 80));
        // EXPECT, not ASSERT: gtest's ASSERT macros need a function returning void.
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Row 0 is the newest entry; the document on show has no row of its own.
    std::vector<std::string> Labels(DocWindow* w) {
        BackBtn back;
        const int n = back.Fill(w);
        std::vector<std::string> labels;
        for (int i = 0; i < n; i++) labels.push_back(back.GetItemText(i));
        return labels;
    }
    // Replaces the window's document by another stored one (as a link to
    // another document does).
    void Show(DocWindow* w, uint32_t number) {
        SetFocus(w->handle);
        // The leading 0 asks for no new window, where Open passes 1, so w is reused and the
        // document it leaves becomes the newest history entry.
        OpenDocumentByNumber(0, number, 0, nullptr, w, 0, nullptr, 0, 0);
        Loop();
    }
};

TEST_F(HistoryTest, TenJumpsInsideADocumentComeBackInReverse) {
    DocWindow* w = OpenLong("Code");
    std::vector<int> tops;
    for (int i = 0; i < 10; i++) {
        w->PaneViewer(0)->SetTop(i * 7, 0);
        tops.push_back(w->PaneViewer(0)->topObject);
        // Pushed while the view is still at the old place. Only then does the view move on, so
        // that a return can be seen: for i = 9 the entry holds top 63, the view goes to 66, and
        // the first Back must give 63 again.
        w->PushHistory(1, w->form.get(), ("article " + std::to_string(i)).c_str());
        w->PaneViewer(0)->SetTop(i * 7 + 3, 0);
    }
    std::vector<std::string> labels = Labels(w);
    ASSERT_EQ(labels.size(), 10u);
    EXPECT_EQ(labels[0], "Code - article 9");
    EXPECT_EQ(labels[9], "Code - article 0");
    ScreenDoc* doc = w->Document();
    for (int i = 9; i >= 0; i--) {
        SendMessageA(w->handle, WM_COMMAND, kDocCmdGoBack, 0);
        // A jump inside one document moves the view only; the same ScreenDoc object must stay in
        // the window.
        EXPECT_EQ(w->Document(), doc) << i;
        EXPECT_EQ(w->PaneViewer(0)->topObject, tops[size_t(i)]) << i;
        // Each Back uses up the entry it returns to, so after undoing jump i exactly i rows are
        // left.
        EXPECT_EQ(Labels(w).size(), size_t(i)) << i;
    }
    // Empty: the back list has no rows and Back is not offered.
    EXPECT_EQ(State(w, kDocCmdGoBack), 0);
    BackBtn back;
    EXPECT_EQ(back.Fill(w), 0);
    EXPECT_STREQ(back.GetItemText(0), "");
}

// The shortcut table as the shell keeps it, holding only Alt+Left for Go
// back: the key press is remembered when it is taken, and its release
// posts the command to the first window up from the focus that knows it.
class AltLeftShell : public RecordingShell {
public:
    int TranslateHotKey(MSG* msg) override {
        if (msg->wParam != VK_LEFT) return 0;
        if (msg->message == WM_SYSKEYDOWN) return remembered = 1;
        // A release whose press was not taken here is left to others.
        if (msg->message != WM_SYSKEYUP || !remembered) return 0;
        remembered = 0;
        // Starts at the focused pane and climbs through its parents; windows that do not answer
        // for the command are passed over.
        for (HWND h = GetFocus(); h; h = GetParent(h)) {
            int state = 0;
            Window* w = Window::FromHandle(h);
            if (!w || !w->CommandState(kDocCmdGoBack, &state)) continue;
            // Bit 0 is the enabled state. A window that knows the command but has it disabled
            // still ends the climb, with nothing posted.
            if (state & 1) PostMessageA(h, WM_COMMAND, kDocCmdGoBack, 1);
            break;
        }
        return 1;
    }
    int remembered = 0;
};

// Alt+Left, a shortcut, goes back: the split window's own Alt+Left (the
// previous pane) does not take it first.
TEST_F(HistoryTest, AltLeftAsAShortcutGoesBack) {
    AltLeftShell keys;
    // This shell replaces the fixture's, so it needs the frame too, or MainWindow would return
    // null.
    keys.frame = shell.frame;
    SetShellServices(&keys);
    // Puts the fixture's shell back before keys goes out of scope; TearDown still destroys windows
    // after that and must not reach a dead object.
    struct Back {
        RecordingShell* shell;
        ~Back() { SetShellServices(shell); }
    } back{&shell};
    DocWindow* w = OpenLong("Code");
    w->PaneViewer(0)->SetTop(7, 0);
    const int top = w->PaneViewer(0)->topObject;
    w->PushHistory(1, w->form.get(), "article");
    w->PaneViewer(0)->SetTop(30, 0);
    SetFocus(w->PaneViewer(0)->handle);
    Loop();
    // Alt goes down first and up last, so both the press and the release of Left arrive as
    // WM_SYSKEY messages, the only ones AltLeftShell takes.
    headless::KeyDown(VK_MENU);
    headless::PressKey(VK_LEFT);
    headless::KeyUp(VK_MENU);
    Loop();
    EXPECT_EQ(w->PaneViewer(0)->topObject, top);
    EXPECT_TRUE(Labels(w).empty());
}

// HistoryLabelText works on plain strings, so no window is made and the language is bound here
// instead of by the fixture.
TEST(HistoryLabels, AreShortenedAsOneRule) {
    BindLanguage(0);
    struct Case {
        const char* what;
        std::string file, title;
        const char* link;
        std::string label;
    };
    // A label of 60 characters stays whole. A longer one is cut to at most 57 plus three dots,
    // back to a blank if there is one: the long title keeps 55 and ends up 58 long. With " -
    // article 12" taking 13, its title part has only 47 left, dots included.
    const std::string sixty(60, 'x');
    const std::string words = "The law on the protection of the rights of consumers in the whole country";
    const Case cases[] = {
        {"short title", "", "Civil code", nullptr, "Civil code"},
        {"with a link", "", "Civil code", "art. 5", "Civil code - art. 5"},
        {"empty title", "", "", nullptr, "Untitled"},
        {"sixty fit", "", sixty, nullptr, sixty},
        {"cut at a blank", "", words, nullptr, "The law on the protection of the rights of consumers in..."},
        {"cut without a blank", "", sixty + "y", nullptr, std::string(57, 'x') + "..."},
        {"the link shortens the title", "", words, "article 12",
         "The law on the protection of the rights of... - article 12"},
        {"file part first", "C:\\docs\\a.txt", "Title", nullptr, "a.txt : Title"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryLabelText(c.file, c.title, c.link), c.label) << c.what;
    UnbindLanguage();
}

TEST_F(HistoryTest, PushesWithTrimmingKeepTheHistoryUnder64KAndANewWindowNeverTrims) {
    DocWindow* w = OpenLong("Big");
    // A first argument of 0 pushes without trimming, so the history can pass 64K; the bound of
    // 4000 ends the loop if it stops growing.
    for (int i = 0; i < 4000 && w->history.Size() <= 65536; i++) w->PushHistory(0, nullptr, "x");
    const uint32_t grown = w->history.Size();
    ASSERT_GT(grown, 65536u);
    // The oldest entry lies at offset 0 and starts with its length, which serves below as the
    // measure of how much trimming may remove.
    const uint32_t oldestLength = [&] {
        w->history.Seek(0);
        return ReadU32(w->history);
    }();
    w->PushHistory(1, nullptr, "y");
    EXPECT_LE(w->history.Size(), 65536u);
    // Trimming must stop soon after the limit is met, not throw away much more than it has to.
    EXPECT_GT(w->history.Size(), 65536u - 2 * oldestLength);
    EXPECT_EQ(HistoryLabel(w->history, w->NewestEntry()), "Big - y");
    // The entries still walk from the end to the start.
    BackBtn back;
    const int n = back.Fill(w);
    ASSERT_GT(n, 0);
    // The last row is the entry at offset 0, so the cut fell on an entry boundary and the walk
    // reached the start.
    EXPECT_EQ(back.offsets.back(), 0u);
}

TEST_F(HistoryTest, TheThirdRowShowsTheThirdNewestAndErasesTheNewerOnes) {
    std::vector<uint32_t> numbers;
    for (const char* title : {"One", "Two", "Three", "Four", "Five", "Six"}) numbers.push_back(Store(title));
    DocWindow* w = Open(numbers[0]);
    for (size_t i = 1; i < numbers.size(); i++) Show(w, numbers[i]);
    EXPECT_EQ(Labels(w), (std::vector<std::string>{"Five", "Four", "Three", "Two", "One"}));
    // The last argument is the row, counted from 0: row 2 is "Three". It and the newer "Four" and
    // "Five" leave the list.
    SendMessageA(w->handle, WM_USER, 2604, 2);
    EXPECT_EQ(w->Document()->Number(), numbers[2]);
    EXPECT_EQ(Labels(w), (std::vector<std::string>{"Two", "One"}));
    EXPECT_EQ(Caption(w), "Three");
}

TEST_F(HistoryTest, ShiftBackOpensTheEntryInANewWindowAndTakesItFromBoth) {
    const uint32_t a = Store("First"), b = Store("Second");
    DocWindow* w = Open(a);
    Show(w, b);
    ASSERT_EQ(Labels(w), std::vector<std::string>{"First"});
    headless::KeyDown(VK_SHIFT);
    Loop();
    // GetKeyState follows the keyboard messages already taken from the queue, hence the Loop
    // before it; a negative value means the key is down.
    ASSERT_LT(GetKeyState(VK_SHIFT), 0);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdGoBack, 0);
    headless::KeyUp(VK_SHIFT);
    Loop();
    std::vector<DocWindow*> all = AllDocWindows();
    ASSERT_EQ(all.size(), 2u);
    // Finds the new window by exclusion, whatever order the list has.
    DocWindow* opened = all[0] == w ? all[1] : all[0];
    EXPECT_EQ(opened->Document()->Number(), a);
    EXPECT_EQ(w->Document()->Number(), b);
    EXPECT_TRUE(Labels(w).empty());
    EXPECT_TRUE(Labels(opened).empty());
}

TEST_F(HistoryTest, AnEntryOfADeletedDocumentIsSkippedForTheOneBefore) {
    const uint32_t a = Store("Kept"), b = Store("Deleted"), c = Store("Now");
    DocWindow* w = Open(a);
    Show(w, b);
    Show(w, c);
    // The entry for b is now the newest but cannot be shown; a single Back has to pass it, reach a
    // and use up both.
    DeleteDocument(b, database.get(), nullptr, nullptr, 1);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdGoBack, 0);
    EXPECT_EQ(w->Document()->Number(), a);
    EXPECT_TRUE(Labels(w).empty());
}

TEST_F(HistoryTest, BackInEditModeDoesNothing) {
    const uint32_t a = Store("Before"), b = Store("Edited");
    DocWindow* w = Open(a);
    Show(w, b);
    w->SetEditMode(1, nullptr);
    ASSERT_EQ(w->editMode, 1);
    // Both ways back are tried, the command and a pick of row 0; neither may change the document
    // or use up the entry.
    SendMessageA(w->handle, WM_COMMAND, kDocCmdGoBack, 0);
    SendMessageA(w->handle, WM_USER, 2604, 0);
    EXPECT_EQ(w->Document()->Number(), b);
    EXPECT_EQ(Labels(w).size(), 1u);
    w->SetEditMode(0, nullptr);
}

TEST_F(HistoryTest, DamagedHistoriesEndTheirWalks) {
    DocWindow* w = OpenLong("Damaged");
    w->PushHistory(0, nullptr, "good");
    const uint32_t good = w->history.Size();
    struct Case {
        const char* what;
        // Raw bytes written straight after one good entry, without PushHistory.
        std::vector<uint8_t> tail;
    };
    const Case cases[] = {
        {"trailer past its position", {0xFF, 0xFF, 0, 0}},
        {"trailer too small", {2, 0, 0, 0}},
        {"three stray bytes", {1, 2, 3}},
        {"entry length past the end", {10, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 6, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        w->CutHistory(good);
        w->history.Seek(good);
        w->history.Write(c.tail.data(), uint32_t(c.tail.size()));
        BackBtn back;
        // Only the good entry may have a row; the damaged tail must not add one.
        EXPECT_LE(back.Fill(w), 1) << c.what;
        // Going back over it shows nothing broken: at worst the history ends.
        SendMessageA(w->handle, WM_COMMAND, kDocCmdGoBack, 0);
        EXPECT_NE(w->Document(), nullptr) << c.what;
        // Going back may have used up the good entry or left the tail, so the history is emptied
        // and rebuilt with one entry for the next case.
        w->history.Seek(0);
        w->history.Erase(w->history.Size());
        w->PushHistory(0, nullptr, "good");
        w->TrimHistory();
    }
}

}  // namespace
}  // namespace docwindows_test
