// Combo and list boxes: the checked sender, Enter and Esc, the remembered
// item and the typed-item search; the small controls: labels, picture
// buttons and the animation.
#include <string>

#include "DialogFixture.h"
#include "gui/Bitmap.h"
#include "gui/Controls.h"
#include "gui/Lists.h"
#include "platform/fonts.h"
#include "testsupport/RaisedBy.h"

namespace gui_test {
namespace {

// Answers out of space for one message when told to.
class FailingCombo : public ComboBox {
public:
    using ComboBox::ComboBox;
    // The override answers before the base class sees the message, so a failing call never reaches
    // the control and adds nothing to it. Other messages go through ComboBox unchanged.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == failOn) return CB_ERRSPACE;
        return ComboBox::HandleMessage(msg, wParam, lParam);
    }
    // Zero matches only WM_NULL, so the box acts as an ordinary ComboBox until a test sets this.
    // Once set, it keeps failing that message until it is set to something else.
    UINT failOn = 0;
};

// A dialog from template 640 with its three controls bound by id. The ids matter to the error
// test, which expects 501 and 503 back as error arguments.
class Lists : public Dialog {
public:
    Lists() : Dialog(640) {}
    FailingCombo list{this, 501};
    ComboBox combo{this, 502};
    ListBox box{this, 503};
};

// "Один", "Два", "Три"
const char* const kItems[] = {"\xCE\xE4\xE8\xED", "\xC4\xE2\xE0", "\xD2\xF0\xE8"};

class ListsTest : public DialogTest {
protected:
    // Taking the base class by reference lets one helper serve both the plain combo and the
    // failing one.
    static void Fill(ComboBox& c) {
        for (const char* item : kItems) c.AddString(item);
    }
};

// Each action runs under RaisedBy, which hands back the code and argument of the error it raised.
// The last row shows the other side: a successful call must give 0 and 0.
TEST_F(ListsTest, CheckedSenderRaisesTheListErrors) {
    Lists d;
    d.Show(SW_SHOW);
    struct Case {
        const char* name;
        std::function<void()> act;
        int32_t code, argument;
    };
    // A bad index must give 681 with the id of the control as argument, from the combo and the
    // list box alike; lack of space gives 652 with argument 0. The order of rows counts: the
    // second leaves failOn set on d.list, so a later row could not add to that box. The last one
    // uses d.combo for its addition.
    const Case cases[] = {
        {"bad index", [&] { d.list.SendChecked(CB_GETLBTEXTLEN, 5, 0); }, 681, 501},
        {"no room", [&] {
             d.list.failOn = CB_ADDSTRING;
             d.list.SendChecked(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
         }, 652, 0},
        {"list box", [&] { d.box.DeleteString(7); }, 681, 503},
        {"fine", [&] { d.combo.AddString("x"); }, 0, 0},
    };
    for (const Case& c : cases) {
        const Raised r = RaisedBy(c.act);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.argument, c.argument) << c.name;
    }
    d.DestroyWindow();
}

TEST_F(ListsTest, EscInAnOpenListRestoresTheItemAndEnterKeepsTheRemembered) {
    Lists d;
    // The start values are all wrong answers, so a step that never ran makes the checks after
    // Execute fail instead of passing by accident.
    int comboSelection = -1;
    bool openAfterEsc = true;
    int afterEsc = -1, afterEnter = -1;
    // The steps run inside the dialog's loop started by Execute. A step ends with a key press and
    // the next one looks at its effect, because the key is handled only between them.
    Script({
        [&] {
            Fill(d.list);
            d.list.SetCurSel(0);
            d.list.SetFocus();
            SendMessageA(d.list.handle, CB_SHOWDROPDOWN, TRUE, 0);
            EXPECT_TRUE(d.list.Dropped());
            headless::PressKey(VK_DOWN);
        },
        [&] {
            // Down has moved the control's own selection from 0 to 1 while the list is open.
            // Without this move, finding 0 after Esc would prove nothing.
            EXPECT_EQ(SendMessageA(d.list.handle, CB_GETCURSEL, 0, 0), 1);
            headless::PressKey(VK_ESCAPE);
        },
        [&] {
            openAfterEsc = d.list.Dropped();
            afterEsc = static_cast<int>(SendMessageA(d.list.handle, CB_GETCURSEL, 0, 0));
            // A live handle shows that Esc was spent on closing the list and did not cancel the
            // dialog.
            ASSERT_NE(d.handle, nullptr);  // the dialog stays
            Fill(d.combo);
            d.combo.SetCurSel(1);
            d.combo.SetFocus();
            // The typed text differs from the remembered item 1, so Enter has something to undo:
            // both current and the control's selection must be 1 afterwards.
            d.combo.SetText("\xCF\xFF\xF2\xFC");  // Пять: no such item
            headless::PressKey(VK_RETURN);
        },
        [&] {
            afterEnter = d.combo.current;
            ASSERT_NE(d.handle, nullptr);
            comboSelection = static_cast<int>(SendMessageA(d.combo.handle, CB_GETCURSEL, 0, 0));
            // Posting lets the step return first; the dialog then ends from its own loop.
            PostMessageA(d.handle, WM_COMMAND, IDOK, 0);
        },
    });
    d.Execute();
    EXPECT_FALSE(openAfterEsc);
    EXPECT_EQ(afterEsc, 0);
    EXPECT_EQ(afterEnter, 1);
    EXPECT_EQ(comboSelection, 1);
}

// In a running dialog, through the program's pump: the wheel and the
// mouse on the scroll bar of a long dropped list scroll it, and it stays
// open with its current item.
TEST_F(ListsTest, TheWheelAndTheScrollBarScrollAnOpenListWithoutClosingIt) {
    Lists d;
    struct Seen {
        bool open;
        int top;
    };
    std::vector<Seen> seen;
    HWND list = nullptr;
    RECT bar{};
    // Called once before any scrolling and once after each of the three scrolling actions, so
    // seen[i] and seen[i + 1] stand on either side of one action.
    auto look = [&] {
        seen.push_back({d.list.Dropped() != 0, int(SendMessageA(d.list.handle, CB_GETTOPINDEX, 0, 0))});
    };
    Script({
        [&] {
            // Forty items are more than the dropped list shows at once, which gives it a scroll
            // bar and room to move three times.
            for (int k = 0; k < 40; ++k) d.list.AddString(("item " + std::to_string(k)).c_str());
            d.list.SetCurSel(0);
            d.list.SetFocus();
            SendMessageA(d.list.handle, CB_SHOWDROPDOWN, TRUE, 0);
            RECT lr;
            SendMessageA(d.list.handle, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&lr));
            // The dropped list is a window of its own, so it is looked up by a point 5 pixels
            // inside the rectangle the combo reports.
            list = WindowFromPoint(POINT{lr.left + 5, lr.top + 5});
            GetWindowRect(list, &bar);
            // Narrows the window rectangle to the scroll bar's column, leaving 1 pixel for the
            // border. With a right edge of 200 and a bar 16 wide, left becomes 183 and the clicks
            // land at x = 191.
            bar.left = bar.right - 1 - GetSystemMetrics(SM_CXVSCROLL);
            look();
            // The thumb, at the top of its track while the list shows its start.
            const int x = (bar.left + bar.right) / 2, y = bar.top + 1 + GetSystemMetrics(SM_CYVSCROLL) + 3;
            // The press lands 3 pixels below the top arrow, on the thumb, and the 15 pixel drag
            // ends with the release still over the bar.
            headless::MouseDown(headless::Button::Left, x, y);
            headless::MouseMove(x, y + 15);
            headless::MouseUp(headless::Button::Left, x, y + 15);
        },
        [&] {
            look();
            // A negative delta scrolls towards the end. The pointer is 20 pixels left of the bar,
            // over the items, so this tests the wheel apart from the bar.
            headless::Wheel(-WHEEL_DELTA, bar.left - 20, bar.top + 5);
        },
        [&] {
            look();
            const int arrow = GetSystemMetrics(SM_CYVSCROLL);
            // Aims at the middle of the bottom arrow: with a bottom edge of 300 and an arrow 16
            // high, y is 291.
            headless::Click(headless::Button::Left, (bar.left + bar.right) / 2, bar.bottom - 1 - arrow / 2);
        },

        [&] {
            look();
            PostMessageA(d.handle, WM_COMMAND, IDOK, 0);
        },
    });
    d.Execute();
    // An assertion, because the checks below index seen up to 3.
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i].open) << i;
    EXPECT_GT(seen[1].top, seen[0].top);  // the thumb
    EXPECT_GT(seen[2].top, seen[1].top);  // the wheel
    EXPECT_GT(seen[3].top, seen[2].top);  // the arrow
    EXPECT_EQ(d.list.current, 0);
}

TEST_F(ListsTest, DeleteOfTheCurrentItemTakesTheRememberedOne) {
    Lists d;
    d.Show(SW_SHOW);
    for (const char* item : kItems) d.box.AddString(item);
    d.box.SetCurSel(1);
    // Sent straight to the control, past ListBox, so the remembered item stays 1 while the
    // control's selection is 2.
    SendMessageA(d.box.handle, LB_SETCURSEL, 2, 0);  // the control's own selection moves
    // An index of -1 means the remembered item. Item 1 goes, so the first and third strings
    // remain; had the control's selection been used, the second would have survived.
    d.box.DeleteString(-1);
    char text[32];
    d.box.GetItemText(text, sizeof text, 0);
    EXPECT_STREQ(text, kItems[0]);
    d.box.GetItemText(text, sizeof text, 1);
    EXPECT_STREQ(text, kItems[2]);
    EXPECT_EQ(d.box.count, 2);
    d.DestroyWindow();
}

TEST_F(ListsTest, TypedItemMatchesCyrillicWithoutCase) {
    Lists d;
    d.Show(SW_SHOW);
    // "Ёлка", "ель", "Ежевика"
    for (const char* item : {"\xA8\xEB\xEA\xE0", "\xE5\xEB\xFC", "\xC5\xE6\xE5\xE2\xE8\xEA\xE0"})
        d.combo.AddString(item);
    struct Case {
        const char* typed;
        int item;
    };
    // The rows need more than a first-letter match: the second and third items both begin with the
    // same letter, and the next one decides between them. The first row covers the letter whose
    // two cases lie 0x10 apart in code page 1251 (A8 and B8), where the others here lie 0x20
    // apart.
    const Case cases[] = {
        {"\xB8\xCB", 0},          // ёЛ
        {"\xC5\xCB\xDC", 1},      // ЕЛЬ
        {"\xE5\xC6", 2},          // еЖ
        {"\xFF", 0},              // я: nothing in common, the first
    };
    for (const Case& c : cases) {
        d.combo.SetText(c.typed);
        EXPECT_EQ(d.combo.FindTypedItem(), c.item) << c.typed;
    }
    EXPECT_EQ(d.list.FindTypedItem(), 0);  // no edit field
    d.DestroyWindow();
}

TEST_F(ListsTest, LabelShortensAtAWordOnlyWhereThereIsOne) {
    platform::gdi::SetTestFont(true);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ kept = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SIZE cell;
    GetTextExtentPoint32A(dc, "M", 1, &cell);
    // Room for ten widths of M on two lines, too little for the whole sentence, so it has to be
    // shortened.
    const int width = 10 * cell.cx, height = 2 * cell.cy;
    // "один два три четыре пять шесть"
    const std::string text = "\xEE\xE4\xE8\xED \xE4\xE2\xE0 \xF2\xF0\xE8 \xF7\xE5\xF2\xFB\xF0\xE5 \xEF\xFF\xF2\xFC "
                             "\xF8\xE5\xF1\xF2\xFC";
    const std::string shown = FitLabelText(dc, text.c_str(), width, height, kLabelWordWrap, 1);
    // Guards the subtractions below, which would wrap around on a string shorter than the dots.
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    const std::string kept1 = shown.substr(0, shown.size() - 3);
    // What precedes the dots must be an unchanged start of the text, so its length is also the
    // place of the cut. If two words are kept, that is 8 characters, and text[8] is the blank
    // before the third.
    EXPECT_EQ(text.compare(0, kept1.size(), kept1), 0);
    EXPECT_EQ(text[kept1.size()], ' ');  // cut at a word boundary
    RECT r{0, 0, width, 0};
    // DT_CALCRECT draws nothing and only sets the rectangle to the size needed, so the shortened
    // text, dots included, is measured against the two lines.
    DrawTextA(dc, shown.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_LE(r.bottom, height);
    // Without blanks nothing is cut.
    const std::string solid(40, '\xE6');
    EXPECT_EQ(FitLabelText(dc, solid.c_str(), width, height, kLabelWordWrap, 1), solid);
    // Without the wrap flag nothing is cut either.
    EXPECT_EQ(FitLabelText(dc, text.c_str(), width, height, kLabelWordWrap, 0), text);
    SelectObject(dc, kept);
    DeleteDC(dc);
}

TEST_F(ListsTest, PictureButtonGreysWhenDisabledAndAnimationAtZeroShowsItsBackground) {
    LoadMainResourceLibrary();
    Probe parent(log, "parent");
    parent.Make({10, 10, 200, 100});
    PictureButton button(&parent, 42, &SmallPictures(), 3);  // the arrow head, black
    // The place is set before Create, which gets an empty rectangle: the size comes from the
    // picture, the frame width plus 4.
    button.placeX = 10;
    button.placeY = 10;
    button.Create(RECT{}, nullptr);
    int counter = 0;
    // The animation holds a pointer to the counter, so the test picks a frame by changing its own
    // variable, which must outlive the control's use of it.
    Animation animation(&parent, 43, &counter, &SmallPictures());
    animation.placeX = 60;
    animation.placeY = 10;
    animation.Create(RECT{}, nullptr);
    RECT r;
    GetClientRect(button.handle, &r);
    EXPECT_EQ(r.right, SmallPictures().frameWidth + 4);
    // Counts client pixels of exactly this colour, so a test can say that a colour is absent or
    // fills the whole window.
    auto count = [](HWND hwnd, uint32_t colour) {
        RECT c;
        GetClientRect(hwnd, &c);
        int n = 0;
        for (int y = 0; y < c.bottom; ++y)
            for (int x = 0; x < c.right; ++x) n += Pixel(hwnd, x, y) == colour;
        return n;
    };
    UpdateWindow(parent.handle);
    EXPECT_GT(count(button.handle, 0), 0);
    EnableWindow(button.handle, FALSE);
    UpdateWindow(parent.handle);
    EXPECT_TRUE(button.idWord & PictureButton::kDrawnDisabled);
    // Disabled, the arrow must lose its black completely and show the shadow colour instead;
    // enabled again, the black must return.
    EXPECT_EQ(count(button.handle, 0), 0);
    EXPECT_GT(count(button.handle, Sys(COLOR_BTNSHADOW)), 0);
    EnableWindow(button.handle, TRUE);
    UpdateWindow(parent.handle);
    EXPECT_GT(count(button.handle, 0), 0);

    GetClientRect(animation.handle, &r);
    const int all = r.right * r.bottom;
    EXPECT_EQ(count(animation.handle, Sys(COLOR_BTNFACE)), all);
    counter = 3;
    // Changing the counter repaints nothing by itself, so the window is invalidated before the
    // update.
    animation.Invalidate(nullptr, 0);
    UpdateWindow(parent.handle);
    EXPECT_LT(count(animation.handle, Sys(COLOR_BTNFACE)), all);
    // The library's own strip: six 32 x 32 frames, one per counter value.
    int ownCounter = 6;
    Animation own(&parent, 44, &ownCounter);
    own.placeX = 100;
    own.placeY = 10;
    own.Create(RECT{}, nullptr);
    GetClientRect(own.handle, &r);
    EXPECT_EQ(r.right, 32);
    EXPECT_EQ(r.bottom, 32);
    UpdateWindow(parent.handle);
    const int blueFirst = count(own.handle, 0x000080);
    EXPECT_GT(blueFirst, 0);
    EXPECT_EQ(Pixel(own.handle, 17, 7 + 3 * 0 - 3 - 1), 0x000080u);  // the ring over line 0
    ownCounter = 1;
    own.Invalidate(nullptr, 0);
    UpdateWindow(parent.handle);
    EXPECT_EQ(Pixel(own.handle, 17, 7 + 3 * 5 - 3 - 1), 0x000080u);  // over line 5
    parent.DestroyWindow();
}

}  // namespace
}  // namespace gui_test
