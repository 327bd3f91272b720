// LISTBOX and COMBOBOX through their messages: order, error answers, owner
// drawing, the user's selection and the drop-down list's notifications.
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/combobox.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/listbox.h"
#include "WindowFixture.h"

// The list and combo styles mix with the window styles as plain DWORDs.
static_assert(std::is_same_v<decltype(LBS_NOTIFY | WS_VSCROLL), DWORD>);
static_assert(std::is_same_v<decltype(CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP), DWORD>);

namespace {

// The parent window is the recorder of these tests. Its message hook appends what the controls
// send to notes, measured and drawn, and a test drives a control by messages or simulated input,
// pumps the queue, then compares the records. The three lists are shared by all controls of a
// test, so a test clears or filters them when it cares about one step or one control.
class ListsTest : public WindowTest {
protected:
    // The test font goes on before the parent and the controls are created. The hook is set last,
    // so nothing from the parent's own creation or focus reaches the records.
    void SetUp() override {
        WindowTest::SetUp();
        platform::gdi::SetTestFont(true);
        parent = Top(100, 100, 400, 300);
        SetFocus(parent);
        // Only messages to parent are looked at. WM_COMMAND is noted but still answered with
        // nullopt, as if unhandled, while the measure and draw requests return TRUE because the
        // hook has dealt with them.
        onMessage = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            if (hwnd != parent) return std::nullopt;
            // The high word is the notification code. The control id in the low word is dropped,
            // so codes from two controls would mix in one list.
            if (msg == WM_COMMAND) notes.push_back(HIWORD(wParam));
            if (msg == WM_MEASUREITEM) {
                auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
                // The cast turns the id 0xFFFFFFFF, which stands for a combo's field, into -1.
                measured.push_back(static_cast<int>(mis->itemID));
                // The height depends on the id, so a test can tell which item was measured: the
                // field gets 14, and items 0, 1, 2, 3 get 10, 12, 14, 16 before the cycle repeats.
                mis->itemHeight = mis->itemID == 0xFFFFFFFF ? 14 : 10 + 2 * (mis->itemID % 4);
                return TRUE;
            }
            if (msg == WM_DRAWITEM) {
                // The structure is copied because lParam points to it only for the length of the
                // message. The copy's device context must not be used afterwards.
                drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
                return TRUE;
            }
            return std::nullopt;
        };
    }
    void TearDown() override {
        platform::gdi::SetTestFont(false);
        WindowTest::TearDown();
    }
    // Creates a visible child of parent. The rectangle holds edges in the parent's client area and
    // is turned into a size here, so the default is 150 by 100. For a child window the menu
    // argument carries the control id.
    HWND Make(const char* cls, DWORD style, int id, RECT r = RECT{10, 10, 160, 110}) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                               nullptr);
    }
    static void Add(HWND h, UINT msg, std::initializer_list<const char*> texts) {
        for (const char* t : texts) SendMessageA(h, msg, 0, reinterpret_cast<LPARAM>(t));
    }
    // Reads all texts in list order. The count and text messages are arguments, so one helper
    // serves list boxes and combos. The text message carries no buffer size, so each text must fit
    // in 64 bytes with its NUL, and the control must hold strings.
    static std::vector<std::string> Texts(HWND h, UINT count, UINT get) {
        std::vector<std::string> out;
        char buffer[64];
        for (LRESULT k = 0, n = SendMessageA(h, count, 0, 0); k < n; ++k) {
            SendMessageA(h, get, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(buffer));
            out.push_back(buffer);
        }
        return out;
    }
    // A point for the mouse on item k: 5 pixels from its left edge and halfway down, in screen
    // coordinates. The item must exist, since a refused request would leave the rectangle unset,
    // and it must be scrolled into view for a click to hit it.
    POINT ItemPoint(HWND list, int k) {
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&r));
        return hl::ScreenPoint(list, r.left + 5, (r.top + r.bottom) / 2);
    }
    HWND parent = nullptr;
    std::vector<WORD> notes;  // notification codes the parent got, in order
    std::vector<int> measured;
    std::vector<DRAWITEMSTRUCT> drawn;
};

// Windows-1251 texts: "еж", "ёж", "жук", "Яма".
const char kE[] = "\xE5\xE6", kYo[] = "\xB8\xE6", kZh[] = "\xE6\xF3\xEA", kYa[] = "\xDF\xEC\xE0";

TEST_F(ListsTest, SortedListsOrderTextsWithoutRegardToCase) {
    HWND list = Make(WC_LISTBOXA, LBS_SORT | LBS_NOTIFY | WS_VSCROLL, 1);
    HWND combo = Make(WC_COMBOBOXA, CBS_DROPDOWNLIST | CBS_SORT, 2);
    // Plain byte order would fail here: \xB8 sorts below \xE5, and the capital \xDF below both.
    // The expected order is alphabetical, with Latin before Cyrillic and the capital letter of the
    // last text making no difference.
    const std::vector<std::string> sorted = {"Alpha", "apple", "beta", kE, kYo, kZh, kYa};
    Add(list, LB_ADDSTRING, {"beta", kYa, kYo, "apple", kZh, "Alpha", kE});
    Add(combo, CB_ADDSTRING, {"beta", kYa, kYo, "apple", kZh, "Alpha", kE});
    EXPECT_EQ(Texts(list, LB_GETCOUNT, LB_GETTEXT), sorted);
    EXPECT_EQ(Texts(combo, CB_GETCOUNT, CB_GETLBTEXT), sorted);
    // Alpha, apple and beta hold 0 to 2, so the equal text lands at 3 and the list grows to eight
    // items.
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("BETA")), 3);  // after its equal
    // An unsorted insert goes where it is told, even into a sorted list.
    EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("zz")), 8);
    // A start of -1 searches from the first item, so beta at 2 is found before BETA at 3.
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("bETa")), 2);
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, 2, reinterpret_cast<LPARAM>("bE")), 3);  // starts after item 2
    // \xC5 is the capital of the first letter of kE, so the prefix search ignores case in Cyrillic
    // too. The combo never received BETA, which leaves kE at 3.
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("\xC5")), 3);
}

TEST_F(ListsTest, BadIndexesAndWrongKindsAnswerErr) {
    HWND list = Make(WC_LISTBOXA, LBS_NOTIFY, 1);
    HWND multi = Make(WC_LISTBOXA, LBS_MULTIPLESEL, 2);
    HWND combo = Make(WC_COMBOBOXA, CBS_DROPDOWNLIST, 3);
    Add(list, LB_ADDSTRING, {"a", "b"});
    Add(multi, LB_ADDSTRING, {"a", "b"});
    Add(combo, CB_ADDSTRING, {"a", "b"});
    char buffer[16];
    RECT r;
    // The rows run in order and some lean on earlier ones. Selecting with index -1 marks both
    // items of multi, which the next row counts as 2, and the combo must answer CB_ERR for its
    // current item before a later row selects item 1.
    struct Case {
        HWND h;
        UINT msg;
        WPARAM w;
        LPARAM l;
        LRESULT answer;
    } cases[] = {
        {list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buffer), LB_ERR},
        {list, LB_GETTEXTLEN, static_cast<WPARAM>(-2), 0, LB_ERR},
        {list, LB_DELETESTRING, 5, 0, LB_ERR},
        {list, LB_INSERTSTRING, 3, reinterpret_cast<LPARAM>("x"), LB_ERR},
        {list, LB_SETCURSEL, 2, 0, LB_ERR},
        {list, LB_GETCURSEL, 0, 0, LB_ERR},  // nothing selected yet
        {list, LB_GETITEMDATA, 9, 0, LB_ERR},
        {list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r), LB_ERR},
        {list, LB_GETSELCOUNT, 0, 0, LB_ERR},  // single selection
        {list, LB_SETSEL, TRUE, 0, LB_ERR},    // single selection
        {list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("c"), LB_ERR},
        {multi, LB_SETCURSEL, 0, 0, LB_ERR},  // multiple selection
        {multi, LB_SETSEL, TRUE, -1, LB_OKAY},
        {multi, LB_GETSELCOUNT, 0, 0, 2},
        {combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buffer), CB_ERR},
        {combo, CB_GETCURSEL, 0, 0, CB_ERR},
        {combo, CB_SETCURSEL, 7, 0, CB_ERR},
        {combo, CB_DELETESTRING, 2, 0, CB_ERR},
        {combo, CB_SETEDITSEL, 0, MAKELPARAM(0, 1), CB_ERR},  // no edit field
        {combo, CB_SETCURSEL, 1, 0, 1},
        {combo, CB_GETCURSEL, 0, 0, 1},
    };
    // The message number is printed in hex to identify the failing row.
    for (const Case& c : cases) EXPECT_EQ(SendMessageA(c.h, c.msg, c.w, c.l), c.answer) << std::hex << c.msg;
    // The answer is the number of items left. One remains of two, which also shows that the
    // refused insert and delete above changed nothing.
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 1);
}

TEST_F(ListsTest, UserSelectionNotifiesAndMessagesDoNot) {
    HWND list = Make(WC_LISTBOXA, LBS_NOTIFY, 1);
    Add(list, LB_ADDSTRING, {"one", "two", "three"});
    hl::Pump();
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    EXPECT_TRUE(notes.empty());
    // The first click brings the focus and moves the selection from 1 to 2. The second comes
    // without a clock advance and counts as a double click, with no further selection change. Up
    // then moves from 2 to 1, giving the second LBN_SELCHANGE.
    POINT p = ItemPoint(list, 2);
    hl::Click(hl::Button::Left, p.x, p.y);
    hl::Click(hl::Button::Left, p.x, p.y);  // a double click on the same item
    hl::PressKey(VK_UP);
    hl::Pump();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(notes, (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK, LBN_SELCHANGE}));

    // Placed to the right of the first list, which ends at 160, so that clicks on one cannot hit
    // the other.
    HWND multi = Make(WC_LISTBOXA, LBS_MULTIPLESEL | LBS_NOTIFY, 2, RECT{200, 10, 350, 110});
    Add(multi, LB_ADDSTRING, {"one", "two", "three"});
    // Each click toggles its item: 0 goes on, 2 goes on, 0 goes off. Item 2 is left as the only
    // selected one, while the caret stays on 0, the last item clicked.
    for (int k : {0, 2, 0}) {
        POINT q = ItemPoint(multi, k);
        hl::Click(hl::Button::Left, q.x, q.y);
        hl::AdvanceClock(1000);  // no double clicks
    }
    hl::Pump();
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(multi, LB_GETSEL, 2, 0), 1);
    EXPECT_EQ(SendMessageA(multi, LB_GETCARETINDEX, 0, 0), 0);
}

TEST_F(ListsTest, OwnerDrawnListsAreMeasuredAndDrawnByTheParent) {
    // A fixed-height list asks for one height for all items, before it has any. The hook answers
    // 10 for item 0.
    HWND fixed = Make(WC_LISTBOXA, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 1);
    EXPECT_EQ(measured, (std::vector<int>{0}));  // once, at creation
    EXPECT_EQ(SendMessageA(fixed, LB_GETITEMHEIGHT, 0, 0), 10);

    measured.clear();
    // Without LBS_HASSTRINGS the lParam of an add is kept as the item's datum and not read as
    // text. With variable heights each added item is measured on its own.
    HWND variable = Make(WC_LISTBOXA, LBS_OWNERDRAWVARIABLE, 2, RECT{200, 10, 350, 110});
    for (ULONG_PTR data : {0x10, 0x20, 0x30}) SendMessageA(variable, LB_ADDSTRING, 0, static_cast<LPARAM>(data));
    EXPECT_EQ(measured, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(SendMessageA(variable, LB_GETITEMHEIGHT, 1, 0), 12);
    EXPECT_EQ(SendMessageA(variable, LB_GETITEMDATA, 2, 0), 0x30);  // the datum stands for the text
    // Selected before painting, so that the draw requests can be checked for exactly one selected
    // item. Clearing drawn next leaves only what the pump paints.
    SendMessageA(variable, LB_SETCURSEL, 1, 0);
    drawn.clear();
    hl::Pump();
    std::vector<DRAWITEMSTRUCT> items;
    // The first list has the same parent and so the same record.
    for (const DRAWITEMSTRUCT& d : drawn)
        if (d.hwndItem == variable) items.push_back(d);
    ASSERT_EQ(items.size(), 3u);
    for (UINT k = 0; k < 3; ++k) {
        EXPECT_EQ(items[k].CtlType, static_cast<UINT>(ODT_LISTBOX));
        EXPECT_EQ(items[k].CtlID, 2u);
        EXPECT_EQ(items[k].itemID, k);
        // The data were added as 0x10, 0x20, 0x30, and the heights follow the hook's rule: item 2
        // must be 10 + 2 * 2 = 14 pixels high.
        EXPECT_EQ(items[k].itemData, 0x10u * (k + 1));
        EXPECT_EQ(items[k].rcItem.bottom - items[k].rcItem.top, static_cast<LONG>(10 + 2 * k));
        EXPECT_EQ(items[k].itemState & ODS_SELECTED, k == 1 ? UINT{ODS_SELECTED} : 0u);
    }
    // Items of unequal height must stack without a gap or an overlap.
    EXPECT_EQ(items[1].rcItem.top, items[0].rcItem.bottom);
}

TEST_F(ListsTest, OwnerDrawnComboMeasuresItsFieldAndDrawsIt) {
    HWND combo = Make(WC_COMBOBOXA, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 7);
    EXPECT_EQ(measured, (std::vector<int>{-1, 0}));  // the field, then the items
    // Index -1 asks for the height of the field, any other index for that of the list's items.
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 14);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0), 10);
    Add(combo, CB_ADDSTRING, {"x", "y"});
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    drawn.clear();
    hl::Pump();
    ASSERT_FALSE(drawn.empty());
    // The last request is taken because painting may ask more than once. It must be for the field,
    // marked ODS_COMBOBOXEDIT, and show item 1, the current one.
    EXPECT_EQ(drawn.back().CtlType, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(drawn.back().hwndItem, combo);
    EXPECT_EQ(drawn.back().itemID, 1u);
    EXPECT_TRUE(drawn.back().itemState & ODS_COMBOBOXEDIT);
}

TEST_F(ListsTest, DroppedListTellsDropdownSelchangeCloseupInOrder) {
    HWND combo = Make(WC_COMBOBOXA, CBS_DROPDOWNLIST, 3);
    Add(combo, CB_ADDSTRING, {"red", "green", "blue"});
    RECT cr;
    GetWindowRect(combo, &cr);
    EXPECT_LT(cr.bottom - cr.top, 100);  // the window is the field; the rest is the list's
    hl::Click(hl::Button::Left, cr.left + 10, cr.top + 5);
    hl::Pump();
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(notes, (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN}));
    RECT lr;
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&lr));
    // The list is a window of its own, found by a point just inside the rectangle that the combo
    // reports for it.
    HWND list = WindowFromPoint(POINT{lr.left + 5, lr.top + 5});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetAncestor(list, GA_PARENT), GetDesktopWindow());  // a window of the desktop
    EXPECT_EQ(GetActiveWindow(), parent);                         // that took no activation
    // Time passes so that the click on the item is not joined with the click on the field into a
    // double click.
    hl::AdvanceClock(1000);
    POINT p = ItemPoint(list, 2);
    hl::MouseMove(p.x, p.y);
    hl::Click(hl::Button::Left, p.x, p.y);
    hl::Pump();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindowVisible(list));
    // The selection change and the acceptance are told while closing is still to come, so a parent
    // handling CBN_CLOSEUP already has both.
    EXPECT_EQ(notes, (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    char text[16];
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "blue");
}

// A long dropped list is scrolled by the mouse without closing: the wheel
// over the field or the list, a click on the scroll bar's arrows and a
// drag of its thumb each move the top item and keep the list open, with
// the current item as it was.
TEST_F(ListsTest, TheMouseScrollsALongDroppedListAndKeepsItOpen) {
    HWND combo = Make(WC_COMBOBOXA, CBS_DROPDOWNLIST | WS_VSCROLL, 3, RECT{10, 10, 160, 150});
    for (int k = 0; k < 40; ++k) {
        const std::string text = "item " + std::to_string(k);
        // Index -1 appends, so the items keep their numeric order.
        SendMessageA(combo, CB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    RECT cr;
    GetWindowRect(combo, &cr);
    hl::Click(hl::Button::Left, cr.left + 10, cr.top + 5);
    hl::Pump();
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    RECT lr;
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&lr));
    HWND list = WindowFromPoint(POINT{lr.left + 5, lr.top + 5});
    ASSERT_NE(list, nullptr);
    RECT wr;
    GetWindowRect(list, &wr);
    const int bar = GetSystemMetrics(SM_CXVSCROLL), arrow = GetSystemMetrics(SM_CYVSCROLL);
    auto top = [&] { return int(SendMessageA(combo, CB_GETTOPINDEX, 0, 0)); };
    // Both signs are needed: the combo's own state and the list window really being on screen.
    auto open = [&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0 && IsWindowVisible(list); };
    // The middle of the scroll bar, one pixel in from the window's edge for the border. With a
    // right edge at 300 and a bar 16 wide this is 300 - 1 - 8 = 291.
    const int barX = wr.right - 1 - bar / 2;

    struct Step {
        const char* what;
        std::function<void()> act;
        bool down;  // the top item moves toward the end
    };
    // The order matters: the list starts at the top, where it cannot move up, so each upward step
    // follows a downward one.
    const Step steps[] = {
        {"wheel over the list", [&] { hl::Wheel(-WHEEL_DELTA, lr.left + 5, lr.top + 5); }, true},
        {"wheel over the field", [&] { hl::Wheel(WHEEL_DELTA, cr.left + 10, cr.top + 5); }, false},
        {"down arrow", [&] { hl::Click(hl::Button::Left, barX, wr.bottom - 1 - arrow / 2); }, true},
        {"up arrow", [&] { hl::Click(hl::Button::Left, barX, wr.top + 1 + arrow / 2); }, false},
        {"thumb drag",
         [&] {
             // Two pixels below the up arrow, where the thumb begins while the list is at its top.
             // The up-arrow step before this one brings it there.
             const int thumbY = wr.top + 1 + arrow + 2;
             hl::MouseDown(hl::Button::Left, barX, thumbY);
             hl::MouseMove(barX, thumbY + 40);
             hl::MouseUp(hl::Button::Left, barX, thumbY + 40);
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Read anew for each step, since the steps build on one another and only the direction of
        // the move is checked.
        const int before = top();
        step.act();
        hl::Pump();
        EXPECT_TRUE(open());
        if (step.down) EXPECT_GT(top(), before);
        else EXPECT_LT(top(), before);
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    }
    // A click outside still closes it.
    hl::Click(hl::Button::Left, cr.right + 100, cr.top + 5);
    hl::Pump();
    EXPECT_FALSE(open());
}

TEST_F(ListsTest, DownOpensTheListInTheExtendedInterface) {
    HWND combo = Make(WC_COMBOBOXA, CBS_DROPDOWNLIST, 3);
    Add(combo, CB_ADDSTRING, {"red", "green", "blue"});
    SetFocus(combo);
    // Nothing is selected yet, so the first Down selects item 0 and the list stays closed.
    hl::PressKey(VK_DOWN);  // the plain interface: Down moves the item
    hl::Pump();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    SendMessageA(combo, CB_SETEXTENDEDUI, TRUE, 0);
    EXPECT_TRUE(SendMessageA(combo, CB_GETEXTENDEDUI, 0, 0));
    // Drops the notes of the focus and of the plain Down, so the final comparison covers the
    // extended interface alone.
    notes.clear();
    hl::PressKey(VK_DOWN);
    hl::Pump();
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    hl::PressKey(VK_DOWN);  // in the open list Down moves the item
    hl::PressKey(VK_ESCAPE);
    hl::Pump();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    // The first Down only opens the list. The second moves from 0 to 1 and gives the selection
    // change, and Escape gives the cancel and the close. The current item stays 1 in spite of the
    // cancel.
    EXPECT_EQ(notes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ListsTest, EditableComboHasARealEditChild) {
    HWND combo = Make(WC_COMBOBOXA, CBS_DROPDOWN | CBS_AUTOHSCROLL, 4);
    Add(combo, CB_ADDSTRING, {"alpha", "beta"});
    HWND edit = GetWindow(combo, GW_CHILD);
    char cls[16];
    GetClassNameA(edit, cls, sizeof cls);
    EXPECT_STREQ(cls, "EDIT");
    EXPECT_EQ(GetDlgCtrlID(edit), 1001);
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "beta");
    // Setting the item selects the whole field text. The start is in the low word and the end in
    // the high word, 0 and 4 for "beta".
    EXPECT_EQ(SendMessageA(combo, CB_GETEDITSEL, 0, 0), MAKELONG(0, 4));
    EXPECT_TRUE(notes.empty());  // set by the program: no edit notifications
    // The combo passes the focus on to its edit child, which is where the typed text then goes.
    SetFocus(combo);
    EXPECT_EQ(GetFocus(), edit);
    // The text is still fully selected, so the letter replaces it and the field reads "x", not
    // "betax".
    hl::TypeText("x");
    hl::Pump();
    EXPECT_EQ(notes, (std::vector<WORD>{CBN_SETFOCUS, CBN_EDITUPDATE, CBN_EDITCHANGE}));
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "x");
    notes.clear();
    hl::KeyDown(VK_MENU);
    hl::PressKey(VK_DOWN);  // Alt+Down from the field drops the list
    hl::KeyUp(VK_MENU);
    hl::Pump();
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    // Enter accepts and closes. No item was moved to, so there is no CBN_SELCHANGE among the
    // notes.
    hl::PressKey(VK_RETURN);
    hl::Pump();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(notes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}));
}

}  // namespace
