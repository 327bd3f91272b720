// The LISTBOX class (listbox.h), also serving as the list of a combo box
// (Lists.h). State changes invalidate; painting happens on WM_PAINT.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "controls/Controls.h"
#include "controls/Draw.h"
#include "controls/Lists.h"
#include "platform/input.h"
#include "platform/paint.h"

namespace platform::ctl {

namespace {

// A list with strings fills `text` on insertion and leaves `data` for the program to set. One
// without strings keeps the caller's value in `data`, and `text` stays empty.
struct ListItem {
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;  // multiple-selection lists
    int height = 0;         // LBS_OWNERDRAWVARIABLE
};

// One list's state. `current`, `caret` and `anchor` are item indexes or -1, and Insert and Delete
// shift them so that they stay on the same items. `top` has to be clamped again when items go.
struct ListState : ControlState {
    std::vector<ListItem> items;
    int current = -1;     // the selected item of a single-selection list
    int caret = -1;       // the item with the focus rectangle
    int anchor = -1;      // where a Shift range starts
    int top = 0;          // the first item shown
    int itemHeight = 16;  // every item's, unless variable
    bool focused = false;
    // Set in OnButtonDown for a list of its own; a list belonging to a combo box leaves it false
    // and follows the mouse without it.
    bool tracking = false;   // the left button is down on the list
    bool barTracking = false;  // a dropped list's own scroll bar is held
    // When set, notifications go to the combo box, while drawing and measuring requests go to the
    // combo box's parent under the combo box's name.
    HWND combo = nullptr;    // the combo box this list belongs to
    bool scrollBar = false;  // made with WS_VSCROLL (the bar hides itself while not needed)
};

ListState* ListOf(HWND hwnd) { return StateAs<ListState>(hwnd); }
DWORD ListStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
bool MultiSelList(HWND hwnd) { return ListStyle(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
bool OwnerDraw(HWND hwnd) { return ListStyle(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
bool Variable(HWND hwnd) { return ListStyle(hwnd) & LBS_OWNERDRAWVARIABLE; }
// An ordinary list holds strings; an owner-drawn one does so only with LBS_HASSTRINGS. Where this
// is false, item texts must not be read or compared.
bool HasStrings(HWND hwnd) { return !OwnerDraw(hwnd) || (ListStyle(hwnd) & LBS_HASSTRINGS); }
int Count(HWND hwnd) { return static_cast<int>(ListOf(hwnd)->items.size()); }
bool Valid(HWND hwnd, WPARAM index) {
    // An index of -1 arrives as a huge unsigned number; the signed cast makes it negative again so
    // that it is refused.
    return static_cast<intptr_t>(index) >= 0 && static_cast<int>(index) < Count(hwnd);
}

// Who draws, measures and colours the items, and in whose name.
HWND Owner(HWND hwnd) {
    // The result is null for a list that is neither part of a combo box nor a child window, so
    // callers must be ready for no owner.
    ListState* s = ListOf(hwnd);
    if (s->combo) return GetParent(s->combo);
    return (ListStyle(hwnd) & WS_CHILD) ? GetParent(hwnd) : nullptr;
}
// Owner messages carry this window's handle and id, so the parent of a combo box sees the combo
// box and not its inner list.
HWND NameOf(HWND hwnd) { return ListOf(hwnd)->combo ? ListOf(hwnd)->combo : hwnd; }
UINT CtlType(HWND hwnd) { return ListOf(hwnd)->combo ? ODT_COMBOBOX : ODT_LISTBOX; }

void Notify(HWND hwnd, WORD code) {
    ListState* s = ListOf(hwnd);
    if (s->combo) {
        // The combo box gets every code, whatever the list's LBS_NOTIFY style, with the list's
        // handle in lParam.
        SendMessageA(s->combo, WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(hwnd));
        return;
    }
    // These three are sent to the parent even without LBS_NOTIFY; the other codes need that style.
    bool always = code == LBN_SETFOCUS || code == LBN_KILLFOCUS || code == LBN_ERRSPACE;
    if (always || (ListStyle(hwnd) & LBS_NOTIFY)) NotifyParent(hwnd, code);
}

int HeightOf(HWND hwnd, int index) {
    ListState* s = ListOf(hwnd);
    // An index outside the list falls back to the common height, so the caller need not check
    // first.
    if (Variable(hwnd) && index >= 0 && index < Count(hwnd)) return s->items[static_cast<size_t>(index)].height;
    return s->itemHeight;
}

int ClientHeight(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return r.bottom;
}

// The rectangle of an item relative to the client area (above it for an
// item before the top one).
RECT ItemRect(HWND hwnd, int index) {
    ListState* s = ListOf(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    // Adds up heights from the top item, since they may differ. With a top of 3 and heights of 16,
    // item 5 starts at 32 and item 1 at -32.
    int y = 0;
    if (index >= s->top)
        for (int k = s->top; k < index; ++k) y += HeightOf(hwnd, k);
    else
        for (int k = index; k < s->top; ++k) y -= HeightOf(hwnd, k);
    return RECT{0, y, client.right, y + HeightOf(hwnd, index)};
}

// The item under a client point, -1 below the last one.
int ItemAt(HWND hwnd, int y) {
    // A point above the client area gives the top item, because its y is below the first sum;
    // callers that care test for a negative y themselves.
    int bottom = 0;
    for (int k = ListOf(hwnd)->top; k < Count(hwnd); ++k) {
        bottom += HeightOf(hwnd, k);
        if (y < bottom) return k;
    }
    return -1;
}

// Items that fit whole from `from` down.
int FitFrom(HWND hwnd, int from) {
    int room = ClientHeight(hwnd), n = 0;
    for (int k = from; k < Count(hwnd); ++k) {
        room -= HeightOf(hwnd, k);
        if (room < 0) break;
        ++n;
    }
    // At least 1 even when the item is taller than the list or the list is empty, so that
    // scrolling by a page still moves. Three items of 16 fit in a height of 50.
    return std::max(n, 1);
}

void UpdateScroll(HWND hwnd) {
    ListState* s = ListOf(hwnd);
    // Uses the remembered flag, not the current style, because the system takes WS_VSCROLL away
    // while it hides the bar, and the bar could then not come back.
    if (!s->scrollBar) return;
    UINT mask = SIF_RANGE | SIF_PAGE | SIF_POS | ((ListStyle(hwnd) & LBS_DISABLENOSCROLL) ? UINT{SIF_DISABLENOSCROLL} : 0u);
    // The page is counted in items from the present top. With variable heights it changes as the
    // list scrolls, so the bar is updated after each move.
    SCROLLINFO si{sizeof si, mask, 0, std::max(0, Count(hwnd) - 1), static_cast<UINT>(FitFrom(hwnd, s->top)),
                  s->top,    0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// The largest top that still fills the list.
int MaxTop(HWND hwnd) {
    // Walks back from the end while whole items fit: 10 items of 16 in a height of 50 leave room
    // for three, so the answer is 7.
    int room = ClientHeight(hwnd), k = Count(hwnd);
    while (k > 0 && room - HeightOf(hwnd, k - 1) >= 0) room -= HeightOf(hwnd, --k);
    // If even the last item is too tall, k is still the count; the minimum makes that item the
    // top. An empty list gives 0.
    return std::min(k, std::max(0, Count(hwnd) - 1));
}

void SetTop(HWND hwnd, int top) {
    ListState* s = ListOf(hwnd);
    // Callers pass targets out of range, such as the item count for SB_BOTTOM, and rely on this
    // clamp.
    top = std::clamp(top, 0, MaxTop(hwnd));
    if (top == s->top) return;
    s->top = top;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateScroll(hwnd);
}

void EnsureVisible(HWND hwnd, int index) {
    ListState* s = ListOf(hwnd);
    if (index < 0 || index >= Count(hwnd)) return;
    if (index < s->top) {
        SetTop(hwnd, index);
        return;
    }
    // Moves one item at a time because heights may differ. With top 0, three items fitting and
    // index 5, it stops at top 3. The second condition ends the loop when the item is itself on
    // top, as for one taller than the list.
    while (index >= s->top + FitFrom(hwnd, s->top) && s->top < index) {
        s->top++;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    UpdateScroll(hwnd);
}

// For changes to the number or height of items, which affect the scroll bar as well as the
// picture.
void Changed(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateScroll(hwnd);
}

bool IsSelected(HWND hwnd, int index) {
    ListState* s = ListOf(hwnd);
    // The index must be valid in a multiple-selection list, where it goes straight into the
    // vector.
    return MultiSelList(hwnd) ? s->items[static_cast<size_t>(index)].selected : index == s->current;
}

// ---- Owner drawing ----

int Measure(HWND hwnd, int index, ULONG_PTR data, int height) {
    HWND owner = Owner(hwnd);
    // `height` is both the value offered to the owner and the answer when there is none to ask.
    if (!owner) return height;
    RECT client;
    GetClientRect(hwnd, &client);
    MEASUREITEMSTRUCT mis{CtlType(hwnd),
                          static_cast<UINT>(GetDlgCtrlID(NameOf(hwnd))),
                          static_cast<UINT>(index),
                          static_cast<UINT>(client.right),
                          static_cast<UINT>(height),
                          data};
    SendMessageA(owner, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    // Keeps an owner's answer of 0 from giving an item without height, which could not be hit or
    // scrolled past properly.
    return std::max<int>(1, static_cast<int>(mis.itemHeight));
}

void SendDeleteItem(HWND hwnd, int index) {
    HWND owner = Owner(hwnd);
    // The item must still be in the list when this runs, as its data is read for the message;
    // Delete and Reset therefore call it before erasing.
    if (!owner || !OwnerDraw(hwnd)) return;
    DELETEITEMSTRUCT dis{CtlType(hwnd), static_cast<UINT>(GetDlgCtrlID(NameOf(hwnd))), static_cast<UINT>(index),
                         NameOf(hwnd), ListOf(hwnd)->items[static_cast<size_t>(index)].data};
    SendMessageA(owner, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

int Compare(HWND hwnd, const ListItem& a, const ListItem& b, int indexB) {
    if (HasStrings(hwnd)) return CompareItemTexts(a.text, b.text);
    HWND owner = Owner(hwnd);
    // With nobody to ask, the new item counts as later than each one it is compared with, so a
    // sorted insertion puts it at the end.
    if (!owner) return 1;
    // `a` is the item being inserted and has no index yet, so all bits set stands in for its
    // number.
    COMPAREITEMSTRUCT cis{CtlType(hwnd), static_cast<UINT>(GetDlgCtrlID(NameOf(hwnd))),
                          NameOf(hwnd),  0xFFFFFFFF,
                          a.data,        static_cast<UINT>(indexB),
                          b.data,        0};
    return static_cast<int>(SendMessageA(owner, WM_COMPAREITEM, cis.CtlID, reinterpret_cast<LPARAM>(&cis)));
}

// ---- Items ----

LRESULT Insert(HWND hwnd, int index, const char* text, bool sorted) {
    ListState* s = ListOf(hwnd);
    ListItem item;
    if (HasStrings(hwnd))
        item.text = text ? text : "";
    else
        item.data = reinterpret_cast<ULONG_PTR>(text);
    if (sorted) {
        // After the items that sort the same, so equal texts keep their order.
        int lo = 0, hi = Count(hwnd);
        // A binary search that relies on the items being in order already. Adding "b" to a, b, b,
        // c compares with item 2 and moves right, then with item 3 and stops there, so the new one
        // lands after both equal texts.
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (Compare(hwnd, item, s->items[static_cast<size_t>(mid)], mid) >= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        index = lo;
    } else if (index == -1) {
        // An index of -1 appends; other indexes must lie between 0 and the count.
        index = Count(hwnd);
    } else if (index < 0 || index > Count(hwnd)) {
        return LB_ERR;
    }
    try {
        s->items.insert(s->items.begin() + index, std::move(item));
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported both to the owner, by LBN_ERRSPACE, and to the sender,
        // by the result.
        Notify(hwnd, LBN_ERRSPACE);
        return LB_ERRSPACE;
    }
    // Indexes at or after the new item move up by one to stay on their items. A value of -1 is
    // below any index and stays.
    if (s->current >= index) s->current++;
    if (s->caret >= index) s->caret++;
    if (s->anchor >= index) s->anchor++;
    if (Variable(hwnd)) {
        ListItem& added = s->items[static_cast<size_t>(index)];
        // Measured after the insertion, so the item already has its place when the owner is asked;
        // the common height is the starting value.
        added.height = Measure(hwnd, index, added.data, s->itemHeight);
    }
    Changed(hwnd);
    return index;
}

LRESULT Delete(HWND hwnd, WPARAM index) {
    ListState* s = ListOf(hwnd);
    if (!Valid(hwnd, index)) return LB_ERR;
    int i = static_cast<int>(index);
    // The owner hears of the deletion while the item's data can still be read.
    SendDeleteItem(hwnd, i);
    s->items.erase(s->items.begin() + i);
    // An index on the deleted item becomes -1 and later ones drop by one: deleting item 2 turns 2
    // into -1, 5 into 4 and leaves 1.
    auto shift = [i](int& k) {
        if (k == i)
            k = -1;
        else if (k > i)
            --k;
    };
    shift(s->current);
    shift(s->caret);
    shift(s->anchor);
    // With fewer items the old top could leave empty space at the bottom or lie past the end.
    s->top = std::clamp(s->top, 0, MaxTop(hwnd));
    Changed(hwnd);
    return Count(hwnd);
}

void Reset(HWND hwnd) {
    ListState* s = ListOf(hwnd);
    // All items stay in place until the owner has been told of each, so the indexes in the
    // messages are right.
    for (int k = 0; k < Count(hwnd); ++k) SendDeleteItem(hwnd, k);
    s->items.clear();
    s->current = s->caret = s->anchor = -1;
    s->top = 0;
    Changed(hwnd);
}

LRESULT Find(HWND hwnd, WPARAM start, const char* text, bool exact) {
    int n = Count(hwnd);
    if (n == 0) return LB_ERR;
    int from = static_cast<int>(static_cast<intptr_t>(start));
    // Any start outside the list means searching from the first item.
    if (from < -1 || from >= n) from = -1;
    std::string wanted = text ? text : "";
    for (int step = 1; step <= n; ++step) {
        // Starts after `from` and wraps round, looking at `from` last: with 5 items and a start of
        // 3 the order is 4, 0, 1, 2, 3. A start of -1 gives 0 to 4.
        int k = (from + step) % n;
        const ListItem& item = ListOf(hwnd)->items[static_cast<size_t>(k)];
        bool match;
        if (!HasStrings(hwnd))
            match = item.data == reinterpret_cast<ULONG_PTR>(text);
        else if (exact)
            match = item.text.size() == wanted.size() && StartsWithFolded(item.text, wanted);
        else
            match = StartsWithFolded(item.text, wanted);
        if (match) return k;
    }
    return LB_ERR;
}

LRESULT GetText(HWND hwnd, WPARAM index, char* buffer) {
    if (!Valid(hwnd, index) || !buffer) return LB_ERR;
    const ListItem& item = ListOf(hwnd)->items[index];
    if (!HasStrings(hwnd)) {
        // Without strings the buffer receives the item's value, the size LB_GETTEXTLEN reports.
        std::memcpy(buffer, &item.data, sizeof item.data);
        return sizeof item.data;
    }
    // No buffer size is passed with this message: the caller must have room for the length from
    // LB_GETTEXTLEN plus the closing zero.
    std::memcpy(buffer, item.text.c_str(), item.text.size() + 1);
    return static_cast<LRESULT>(item.text.size());
}

// ---- Selection ----

void SetCaret(HWND hwnd, int index) {
    ListState* s = ListOf(hwnd);
    if (s->caret == index) return;
    s->caret = index;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The user's choice of an item, as a click or a key with these modifiers.
void Choose(HWND hwnd, int index, bool shift, bool ctrl, bool toggle) {
    ListState* s = ListOf(hwnd);
    // A list with LBS_NOSEL is for reading, so the whole choice is ignored, the caret included.
    if (index < 0 || index >= Count(hwnd) || (ListStyle(hwnd) & LBS_NOSEL)) return;
    bool changed = false;
    if (!MultiSelList(hwnd)) {
        // Choosing the item that is already current sends no LBN_SELCHANGE.
        changed = s->current != index;
        s->current = index;
    } else if (ListStyle(hwnd) & LBS_MULTIPLESEL) {
        // In this style a click or Space flips one item; a choice without `toggle` moves the caret
        // and leaves the marks alone.
        if (toggle) {
            s->items[static_cast<size_t>(index)].selected = !s->items[static_cast<size_t>(index)].selected;
            changed = true;
        }
    } else {
        // Extended: a range from the anchor with Shift, a toggle with Ctrl.
        if (ctrl && !shift) {
            s->items[static_cast<size_t>(index)].selected = !s->items[static_cast<size_t>(index)].selected;
            // The flipped item becomes the anchor, so a later Shift click makes its range from
            // here.
            s->anchor = index;
        } else {
            // Without Shift the range is this one item. With Shift it runs from the anchor: anchor
            // 2 and index 5 select 2 to 5 and clear the rest, which Ctrl would leave as they were.
            // The anchor stays, so the next Shift choice can shrink the range.
            if (!shift || s->anchor < 0) s->anchor = index;
            int a = std::min(s->anchor, index), b = std::max(s->anchor, index);
            for (int k = 0; k < Count(hwnd); ++k)
                if (k >= a && k <= b)
                    s->items[static_cast<size_t>(k)].selected = true;
                else if (!ctrl)
                    s->items[static_cast<size_t>(k)].selected = false;
        }
        changed = true;
    }
    s->caret = index;
    EnsureVisible(hwnd, index);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sent last, so that a handler asking for the selection or the caret finds the finished state.
    if (changed) Notify(hwnd, LBN_SELCHANGE);
}

// The program's way to select, so no LBN_SELCHANGE is sent, unlike in Choose.
LRESULT SetCurSel(HWND hwnd, WPARAM index) {
    ListState* s = ListOf(hwnd);
    if (MultiSelList(hwnd)) return LB_ERR;
    if (static_cast<intptr_t>(index) == -1) {
        if (s->current != -1) InvalidateRect(hwnd, nullptr, TRUE);
        // Clearing the selection leaves the caret on its item, so the focus rectangle does not
        // jump.
        s->current = -1;
        return LB_ERR;  // as the system answers, although nothing failed
    }
    if (!Valid(hwnd, index)) return LB_ERR;
    s->current = s->caret = static_cast<int>(index);
    EnsureVisible(hwnd, s->current);
    InvalidateRect(hwnd, nullptr, TRUE);
    return s->current;
}

LRESULT SetSel(HWND hwnd, BOOL on, LPARAM index) {
    ListState* s = ListOf(hwnd);
    if (!MultiSelList(hwnd)) return LB_ERR;
    // An index of -1 means all items. Neither the caret nor the anchor moves, and no notification
    // goes out.
    if (index == -1) {
        for (ListItem& i : s->items) i.selected = on;
    } else if (Valid(hwnd, static_cast<WPARAM>(index))) {
        s->items[static_cast<size_t>(index)].selected = on;
    } else {
        return LB_ERR;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return LB_OKAY;
}

// ---- Painting ----

HBRUSH Colors(HWND hwnd, HDC dc) {
    HWND owner = Owner(hwnd);
    HBRUSH brush = nullptr;
    if (owner)
        brush = reinterpret_cast<HBRUSH>(
            SendMessageA(owner, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    // No owner, or one that returns no brush, gives the default colours, so the callers have a
    // brush in every case.
    return brush ? brush : DefaultColors(dc, WM_CTLCOLORLISTBOX);
}

void DrawOwnerItem(HWND hwnd, HDC dc, int index, const RECT& r, UINT action) {
    ListState* s = ListOf(hwnd);
    HWND owner = Owner(hwnd);
    if (!owner) return;
    UINT state = 0;
    // The index is -1 when PaintList shows the focus on an empty list; then there is no selection
    // to read and the data is 0.
    if (index >= 0 && IsSelected(hwnd, index)) state |= ODS_SELECTED;
    if (s->focused && index == s->caret) state |= ODS_FOCUS;
    if (!IsWindowEnabled(NameOf(hwnd))) state |= ODS_DISABLED;
    DRAWITEMSTRUCT dis{CtlType(hwnd),
                       static_cast<UINT>(GetDlgCtrlID(NameOf(hwnd))),
                       static_cast<UINT>(index),
                       action,
                       state,
                       NameOf(hwnd),
                       dc,
                       r,
                       index >= 0 ? s->items[static_cast<size_t>(index)].data : 0};
    SendMessageA(owner, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void DrawTextItem(HWND hwnd, HDC dc, int index, RECT r, HBRUSH background) {
    ListState* s = ListOf(hwnd);
    bool selected = IsSelected(hwnd, index);
    COLORREF oldText = GetTextColor(dc);
    if (selected) {
        FillSolid(dc, r, COLOR_HIGHLIGHT);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        FillRect(dc, &r, background);
        if (!IsWindowEnabled(NameOf(hwnd))) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    const std::string& text = s->items[static_cast<size_t>(index)].text;
    // The text keeps 2 pixels from either side, while the highlight and the focus rectangle cover
    // the whole row.
    RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
    UINT format =
        DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((ListStyle(hwnd) & LBS_USETABSTOPS) ? UINT{DT_EXPANDTABS} : 0u);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &t, format);
    // The rows share one device context, so a selected or grey row must not leave its colour for
    // the next.
    SetTextColor(dc, oldText);
    // Drawn last because the row's background would cover it.
    if (s->focused && index == s->caret) DrawFocusRect(dc, &r);
}

void PaintList(HWND hwnd) {
    ListState* s = ListOf(hwnd);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH background = Colors(hwnd, dc);
    // A list in a combo box uses the combo box's font, the one OnCreate measured for the row
    // height.
    HGDIOBJ oldFont = SelectObject(dc, FontOf(NameOf(hwnd)));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    int y = 0;
    // The last row may be cut by the lower edge; it is still drawn, and the loop ends after it.
    for (int k = s->top; k < Count(hwnd) && y < client.bottom; ++k) {
        RECT r{0, y, client.right, y + HeightOf(hwnd, k)};
        if (OwnerDraw(hwnd)) {
            FillRect(dc, &r, background);
            DrawOwnerItem(hwnd, dc, k, r, ODA_DRAWENTIRE);
        } else {
            DrawTextItem(hwnd, dc, k, r, background);
        }
        y = r.bottom;
    }
    RECT rest{0, y, client.right, client.bottom};
    // WM_ERASEBKGND does nothing, so the space below the last item must be filled here or old rows
    // would stay visible.
    if (rest.bottom > rest.top) FillRect(dc, &rest, background);
    // With no items there is no row to carry the focus, so the owner is asked to show it in an
    // empty first row, with index -1.
    if (Count(hwnd) == 0 && s->focused && OwnerDraw(hwnd)) {
        RECT r{0, 0, client.right, s->itemHeight};
        DrawOwnerItem(hwnd, dc, -1, r, ODA_FOCUS);
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// ---- Input ----

void OnButtonDown(HWND hwnd, LPARAM lParam, WPARAM keys, bool doubleClick) {
    ListState* s = ListOf(hwnd);
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client;
    GetClientRect(hwnd, &client);
    // A dropped list holds the mouse capture, so presses anywhere on the screen arrive here as
    // client messages with points outside the client area.
    if (s->combo && !(ListStyle(hwnd) & WS_CHILD) && !PtInRect(&client, pt)) {
        // A press outside the dropped list: on its scroll bar it scrolls,
        // anywhere else it closes the list.
        POINT screen = pt;
        ClientToScreen(hwnd, &screen);
        RECT window;
        GetWindowRect(hwnd, &window);
        if (PtInRect(&window, screen)) {
            // The capture hides the usual non-client message, so the part under the pointer is
            // found by a hit test and the press is passed on as a non-client one.
            LRESULT hit = SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
            // The bar's tracking takes the capture and gives it up at the
            // end: neither closes the list.
            s->barTracking = true;
            DefWindowProcA(hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
            // The call above returns when the bar is let go, and the list may be gone by then, so
            // the state is fetched again instead of using `s`.
            if (ListState* still = ListOf(hwnd)) still->barTracking = false;
            // Without the capture, the next press outside would no longer reach the list and could
            // not close it.
            if (IsWindowVisible(hwnd)) SetCapture(hwnd);
        } else {
            Notify(hwnd, kListCancel);
        }
        return;
    }
    // A combo box's list must not take the focus, which belongs to the combo box.
    if (!s->combo && GetFocus() != hwnd) SetFocus(hwnd);
    int index = ItemAt(hwnd, pt.y);
    // A list of its own takes the capture here so that dragging works outside it.
    if (!s->combo) {
        s->tracking = true;
        SetCapture(hwnd);
    }
    if (index >= 0) Choose(hwnd, index, keys & MK_SHIFT, keys & MK_CONTROL, true);
    if (doubleClick && index >= 0) Notify(hwnd, LBN_DBLCLK);
}

void ListMouseMove(HWND hwnd, LPARAM lParam) {
    ListState* s = ListOf(hwnd);
    bool dropped = s->combo && !(ListStyle(hwnd) & WS_CHILD);
    // A dropped list marks the item under the pointer with no button held. Any other list follows
    // the mouse only during a drag, and only with single selection.
    if (!dropped && !(s->tracking && !MultiSelList(hwnd))) return;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client;
    GetClientRect(hwnd, &client);
    if (!PtInRect(&client, pt)) {
        // Dragging past an end scrolls the list by one.
        if (s->tracking && pt.y < 0) Choose(hwnd, std::max(0, s->top - 1), false, false, false);
        if (s->tracking && pt.y >= client.bottom)
            Choose(hwnd, std::min(Count(hwnd) - 1, s->top + FitFrom(hwnd, s->top)), false, false, false);
        return;
    }
    int index = ItemAt(hwnd, pt.y);
    // Skips moves within the current item, which would repaint for nothing.
    if (index >= 0 && index != s->current) Choose(hwnd, index, false, false, false);
}

void OnButtonUp(HWND hwnd, LPARAM lParam) {
    ListState* s = ListOf(hwnd);
    bool dropped = s->combo && !(ListStyle(hwnd) & WS_CHILD);
    if (s->tracking) {
        // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED back to this
        // window.
        s->tracking = false;
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    if (!dropped) return;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client;
    GetClientRect(hwnd, &client);
    // Letting go over an item completes the choice in a dropped list; letting go elsewhere leaves
    // it open.
    if (PtInRect(&client, pt) && ItemAt(hwnd, pt.y) >= 0) Notify(hwnd, kListChosen);
}

void ListKeyDown(HWND hwnd, WPARAM vk) {
    ListState* s = ListOf(hwnd);
    HWND owner = Owner(hwnd);
    if ((ListStyle(hwnd) & LBS_WANTKEYBOARDINPUT) && owner) {
        LRESULT r =
            SendMessageA(owner, WM_VKEYTOITEM, MAKEWPARAM(vk, std::max(s->caret, 0)), reinterpret_cast<LPARAM>(hwnd));
        // With -2 the owner has dealt with the key itself. A valid index is chosen at once, and
        // anything else, such as -1, goes on to the usual handling.
        if (r == -2) return;
        if (r >= 0 && r < Count(hwnd)) {
            Choose(hwnd, static_cast<int>(r), false, false, false);
            return;
        }
    }
    int n = Count(hwnd);
    if (n == 0) return;
    // Keys move from the caret where several items can be selected, and from the selected item
    // otherwise.
    int from = MultiSelList(hwnd) ? s->caret : s->current;
    int page = FitFrom(hwnd, s->top);
    int to;
    switch (vk) {
    case VK_UP: to = from < 0 ? 0 : from - 1; break;
    case VK_DOWN: to = from < 0 ? 0 : from + 1; break;
    // One item less than a page, so a row of the old view stays visible: with 4 fitting, item 10
    // leads to 7. With no starting item the first one is taken.
    case VK_PRIOR: to = from < 0 ? 0 : from - (page - 1); break;
    case VK_NEXT: to = from < 0 ? 0 : from + (page - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_SPACE:
        if (MultiSelList(hwnd) && s->caret >= 0) Choose(hwnd, s->caret, false, GetKeyState(VK_CONTROL) & 0x8000, true);
        return;
    default: return;
    }
    // Stops at either end instead of wrapping round.
    to = std::clamp(to, 0, n - 1);
    bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    if (ListStyle(hwnd) & LBS_MULTIPLESEL) {
        // In this style the arrows move only the focus rectangle; Space does the marking.
        SetCaret(hwnd, to);
        EnsureVisible(hwnd, to);
    } else {
        Choose(hwnd, to, shift, false, false);
    }
}

void ListChar(HWND hwnd, WPARAM ch) {
    ListState* s = ListOf(hwnd);
    if (!HasStrings(hwnd) || ch < ' ') return;
    std::string prefix(1, static_cast<char>(ch));
    // The search starts after the present item, so pressing the same letter again goes through the
    // items that begin with it and then starts over.
    LRESULT found = Find(hwnd, static_cast<WPARAM>(MultiSelList(hwnd) ? s->caret : s->current), prefix.c_str(), false);
    if (found >= 0) Choose(hwnd, static_cast<int>(found), false, false, false);
}

void OnVScroll(HWND hwnd, WORD code) {
    ListState* s = ListOf(hwnd);
    int page = FitFrom(hwnd, s->top);
    switch (code) {
    case SB_LINEUP: SetTop(hwnd, s->top - 1); break;
    case SB_LINEDOWN: SetTop(hwnd, s->top + 1); break;
    case SB_PAGEUP: SetTop(hwnd, s->top - page); break;
    case SB_PAGEDOWN: SetTop(hwnd, s->top + page); break;
    case SB_TOP: SetTop(hwnd, 0); break;
    case SB_BOTTOM: SetTop(hwnd, Count(hwnd)); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The position in the message has only 16 bits, so the full one is asked from the scroll
        // bar.
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, SB_VERT, &si);
        SetTop(hwnd, si.nTrackPos);
        break;
    }
    }
}

void OnCreate(HWND hwnd, const CREATESTRUCTA* cs) {
    ListState* s = ListOf(hwnd);
    // Noted at creation, while the style still says what was asked for.
    s->scrollBar = cs->style & WS_VSCROLL;
    // The combo box passes its own handle as the creation parameter. It has to be stored before
    // the font and the item height are found, since NameOf and Owner depend on it.
    if ((cs->style & LBS_COMBOBOX) && IsWindow(static_cast<HWND>(cs->lpCreateParams)))
        s->combo = static_cast<HWND>(cs->lpCreateParams);
    FontMetrics m;
    MeasureFont(FontOf(NameOf(hwnd)), &m);
    s->itemHeight = m.height;
    // With a fixed height the owner is asked once, before there are items, so index and data are
    // 0. For variable heights Insert asks for each item.
    if (ListStyle(hwnd) & LBS_OWNERDRAWFIXED) s->itemHeight = Measure(hwnd, 0, 0, s->itemHeight);
}

void OnSetFont(HWND hwnd, HFONT font) {
    ListState* s = ListOf(hwnd);
    // The row height of an owner-drawn list came from the owner or LB_SETITEMHEIGHT, so the font
    // must not replace it.
    if (OwnerDraw(hwnd)) return;
    FontMetrics m;
    MeasureFont(font, &m);
    s->itemHeight = m.height;
    Changed(hwnd);
}

LRESULT ListMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ListState* s = ListOf(hwnd);
    switch (msg) {
    // LBS_SORT matters here only; LB_INSERTSTRING puts the item at the given place even in a
    // sorted list.
    case LB_ADDSTRING: return Insert(hwnd, -1, reinterpret_cast<const char*>(lParam), ListStyle(hwnd) & LBS_SORT);
    case LB_INSERTSTRING:
        return Insert(hwnd, static_cast<int>(static_cast<intptr_t>(wParam)), reinterpret_cast<const char*>(lParam),
                      false);
    case LB_DELETESTRING: return Delete(hwnd, wParam);
    case LB_RESETCONTENT: Reset(hwnd); return LB_OKAY;
    case LB_GETCOUNT: return Count(hwnd);
    case LB_GETTEXT: return GetText(hwnd, wParam, reinterpret_cast<char*>(lParam));
    case LB_GETTEXTLEN:
        if (!Valid(hwnd, wParam)) return LB_ERR;
        return HasStrings(hwnd) ? static_cast<LRESULT>(s->items[wParam].text.size()) : sizeof(ULONG_PTR);
    case LB_GETITEMDATA: return Valid(hwnd, wParam) ? static_cast<LRESULT>(s->items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!Valid(hwnd, wParam)) return LB_ERR;
        s->items[wParam].data = static_cast<ULONG_PTR>(lParam);
        return TRUE;
    case LB_SETCURSEL: return SetCurSel(hwnd, wParam);
    case LB_GETCURSEL:
        // With multiple selection the answer is the caret's item, selected or not.
        if (MultiSelList(hwnd)) return Count(hwnd) ? std::max(s->caret, 0) : LB_ERR;
        return s->current >= 0 ? s->current : LB_ERR;
    case LB_SETSEL: return SetSel(hwnd, static_cast<BOOL>(wParam), lParam);
    case LB_GETSEL: return Valid(hwnd, wParam) ? (IsSelected(hwnd, static_cast<int>(wParam)) ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
        if (!MultiSelList(hwnd)) return LB_ERR;
        return std::count_if(s->items.begin(), s->items.end(), [](const ListItem& i) { return i.selected; });
    case LB_GETSELITEMS: {
        if (!MultiSelList(hwnd)) return LB_ERR;
        auto* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        // wParam is the room in the caller's array, counted in items; further selected items are
        // left out.
        for (int k = 0; k < Count(hwnd) && n < static_cast<int>(wParam); ++k)
            if (s->items[static_cast<size_t>(k)].selected) out[n++] = k;
        return n;
    }
    case LB_SELITEMRANGE: {
        if (!MultiSelList(hwnd)) return LB_ERR;
        // The ends may come in either order, and the part past the last item is ignored.
        int a = LOWORD(lParam), b = HIWORD(lParam);
        for (int k = std::min(a, b); k <= std::max(a, b) && k < Count(hwnd); ++k)
            s->items[static_cast<size_t>(k)].selected = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return LB_OKAY;
    }
    case LB_SETCARETINDEX:
        if (!Valid(hwnd, wParam)) return LB_ERR;
        SetCaret(hwnd, static_cast<int>(wParam));
        EnsureVisible(hwnd, s->caret);
        return LB_OKAY;
    case LB_GETCARETINDEX: return std::max(s->caret, 0);
    case LB_SETANCHORINDEX:
        if (!Valid(hwnd, wParam)) return LB_ERR;
        s->anchor = static_cast<int>(wParam);
        return LB_OKAY;
    case LB_GETANCHORINDEX: return s->anchor;
    case LB_FINDSTRING: return Find(hwnd, wParam, reinterpret_cast<const char*>(lParam), false);
    case LB_FINDSTRINGEXACT: return Find(hwnd, wParam, reinterpret_cast<const char*>(lParam), true);
    case LB_SELECTSTRING: {
        LRESULT k = Find(hwnd, wParam, reinterpret_cast<const char*>(lParam), false);
        if (k < 0) return LB_ERR;
        if (MultiSelList(hwnd)) {
            s->items[static_cast<size_t>(k)].selected = true;
            s->caret = static_cast<int>(k);
            InvalidateRect(hwnd, nullptr, TRUE);
            return k;
        }
        // SetCurSel also moves the caret and scrolls the item into view; the branch above marks
        // the item without scrolling.
        return SetCurSel(hwnd, static_cast<WPARAM>(k));
    }
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX:
        // Index 0 is accepted for an empty list, although no such item exists.
        if (!Valid(hwnd, wParam) && !(wParam == 0 && Count(hwnd) == 0)) return LB_ERR;
        SetTop(hwnd, static_cast<int>(wParam));
        return LB_OKAY;
    case LB_GETITEMRECT:
        if (!Valid(hwnd, wParam) || !lParam) return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, static_cast<int>(wParam));
        return TRUE;
    case LB_SETITEMHEIGHT: {
        int h = LOWORD(lParam);
        if (h <= 0 || h > 255) return LB_ERR;
        if (Variable(hwnd)) {
            if (!Valid(hwnd, wParam)) return LB_ERR;
            s->items[wParam].height = h;
        } else {
            s->itemHeight = h;
        }
        Changed(hwnd);
        return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
        if (Variable(hwnd)) return Valid(hwnd, wParam) ? s->items[wParam].height : LB_ERR;
        return s->itemHeight;
    case LB_ITEMFROMPOINT: {
        int y = GET_Y_LPARAM(lParam), x = GET_X_LPARAM(lParam);
        RECT client;
        GetClientRect(hwnd, &client);
        int k = ItemAt(hwnd, y);
        // ItemAt gives the top item for a point above the list, so a negative y has to be tested
        // here. The high word of the answer is 1 for a point outside, and the low word still names
        // an item: the last one for a point below them all.
        bool outside = k < 0 || x < 0 || x >= client.right || y < 0;
        if (k < 0) k = std::max(0, Count(hwnd) - 1);
        return MAKELONG(k, outside ? 1 : 0);
    }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) AttachState(hwnd, new ListState);
    ListState* s = ListOf(hwnd);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Runs before CommonMessage, which may return straight away; the font is therefore taken from
    // the message.
    if (msg == WM_SETFONT) OnSetFont(hwnd, reinterpret_cast<HFONT>(wParam));
    LRESULT result;
    if (CommonMessage(hwnd, msg, wParam, lParam, &result)) return result;
    if (msg >= LB_ADDSTRING && msg <= LB_ITEMFROMPOINT) return ListMessage(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY: DeleteState(hwnd); break;
    case WM_CREATE: OnCreate(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam)); return 0;
    case WM_DESTROY:
        // The owner must get WM_DELETEITEM for the remaining items while the list still has its
        // handle and state, which are gone by WM_NCDESTROY.
        if (OwnerDraw(hwnd) && !s->combo) Reset(hwnd);
        break;
    case WM_PAINT: PaintList(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: Changed(hwnd); break;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        s->focused = true;
        // The first time the focus comes, the caret goes to the selected item, or to the first if
        // there is none, so that the focus rectangle has a place.
        if (s->caret < 0 && Count(hwnd) > 0) s->caret = MultiSelList(hwnd) ? 0 : std::max(s->current, 0);
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: OnButtonDown(hwnd, lParam, wParam, false); return 0;
    case WM_LBUTTONDBLCLK: OnButtonDown(hwnd, lParam, wParam, true); return 0;
    case WM_MOUSEMOVE: ListMouseMove(hwnd, lParam); return 0;
    case WM_LBUTTONUP: OnButtonUp(hwnd, lParam); return 0;
    case WM_CAPTURECHANGED:
        s->tracking = false;
        // Losing the capture means the user turned to something else, so a visible dropped list
        // closes. The two exceptions are its own scroll bar taking the capture and the list taking
        // it back.
        if (s->combo && !(ListStyle(hwnd) & WS_CHILD) && IsWindowVisible(hwnd) && !s->barTracking &&
            reinterpret_cast<HWND>(lParam) != hwnd)
            Notify(hwnd, kListCancel);
        return 0;
    // A click must not activate the list's window, or the window holding the combo box would lose
    // its active state.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_KEYDOWN: ListKeyDown(hwnd, wParam); return 0;
    case WM_CHAR: ListChar(hwnd, wParam); return 0;
    case WM_VSCROLL: OnVScroll(hwnd, LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: SetTop(hwnd, s->top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3); return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

unsigned char FoldChar(unsigned char c) {
    // Capitals lie 32 below their small letters both here and in the range on the next line: 'A'
    // is 65 and 'a' is 97, 0xC0 becomes 0xE0. The pair 0xA8 and 0xB8 does not follow that rule and
    // has its own line.
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 32);
    if (c == 0xA8) return 0xB8;
    return c;
}

// A letter's place in the order: Cyrillic letters spread out so that 'ё'
// falls right after 'е'.
int Weight(unsigned char c) {
    c = FoldChar(c);
    // Doubling leaves a gap between neighbours: 0xE5 weighs 458 and 0xE6 weighs 460, so 0xB8 fits
    // between them at 459. Other bytes below 0xE0 keep their own value, far less than the 448 of
    // 0xE0, so they sort first.
    if (c == 0xB8) return 0xE5 * 2 + 1;
    return c >= 0xE0 ? c * 2 : c;
}

}  // namespace

int CompareItemTexts(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
        // The casts matter: where char is signed, bytes above 127 would turn negative and sort
        // before the Latin letters.
        int d = Weight(static_cast<unsigned char>(a[k])) - Weight(static_cast<unsigned char>(b[k]));
        if (d) return d;
    }
    // When one text begins the other, the shorter comes first. Texts that differ only in case give
    // 0, and Insert then keeps them in the order they were added.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool StartsWithFolded(const std::string& text, const std::string& prefix) {
    // An empty prefix matches any text, so a search for one finds the first item looked at.
    if (prefix.size() > text.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k)
        if (FoldChar(static_cast<unsigned char>(text[k])) != FoldChar(static_cast<unsigned char>(prefix[k])))
            return false;
    return true;
}

void RegisterListBoxClass() {
    WNDCLASSA wc{};
    // CS_DBLCLKS makes the system send WM_LBUTTONDBLCLK, from which LBN_DBLCLK comes;
    // CS_GLOBALCLASS lets other modules of the process create the class.
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = ListBoxProc;
    wc.cbWndExtra = kStateBytes;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_LISTBOXA;
    RegisterClassA(&wc);
}

}  // namespace platform::ctl
