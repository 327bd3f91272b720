// ComboBox and ListBox over the system controls, keeping their own item count and current item, and EditCombo,
// the edit part of a combo.
#include "gui/Lists.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/ShellServices.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/locale.h"
#include "platform/paint.h"

namespace {

// Longest text handled when comparing or reading the field. Buffers are declared one larger, so
// 256 characters still leave room for the closing zero.
constexpr int kTypedMax = 256;
// Pixels that MoveInside gives up on each side of the list, so that a 3D border can be drawn
// around it.
constexpr int kListRing = 2;
constexpr WORD kClickedText = 30;  // a click that may change the text shown

// Compares without regard to case, since Windows reports the class as "Edit". If the call fails,
// name stays empty and the answer is false.
bool IsEditClass(HWND hwnd) {
    char name[16] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return strcasecmp(name, "EDIT") == 0;
}

// The messages, answers and style bit in which a combo box's items and a
// list box's differ: the item code below serves both with one of these.
struct ItemMessages {
    // The two failure answers that SendItemMessage turns into exceptions.
    LRESULT errSpace, err;
    UINT reset, add, insert, remove, textLength, text, getData, setData, itemHeight;
    // The style bit that makes AddItem let the control choose the place.
    DWORD sorted;
};
// Filled by position, so the order here and in kListItems must follow the fields of ItemMessages
// exactly. A swapped pair of message numbers would still compile.
constexpr ItemMessages kComboItems{CB_ERRSPACE,     CB_ERR,          CB_RESETCONTENT, CB_ADDSTRING,
                                   CB_INSERTSTRING, CB_DELETESTRING, CB_GETLBTEXTLEN, CB_GETLBTEXT,
                                   CB_GETITEMDATA,  CB_SETITEMDATA,  CB_SETITEMHEIGHT, CBS_SORT};
constexpr ItemMessages kListItems{LB_ERRSPACE,     LB_ERR,          LB_RESETCONTENT, LB_ADDSTRING,
                                  LB_INSERTSTRING, LB_DELETESTRING, LB_GETTEXTLEN,   LB_GETTEXT,
                                  LB_GETITEMDATA,  LB_SETITEMDATA,  LB_SETITEMHEIGHT, LBS_SORT};

// Turns the control's failure answers into exceptions, so callers can use the result without
// testing it. Where an error answer is normal, such as reading the selection when nothing is
// selected, the code calls SendMessageA directly instead.
LRESULT SendItemMessage(const ItemMessages& m, HWND handle, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!handle) ThrowError(ComboBox::kErrList, id);
    const LRESULT answer = SendMessageA(handle, msg, wParam, lParam);
    if (answer == m.errSpace) ThrowError(kErrNoMemory);
    if (answer == m.err) ThrowError(ComboBox::kErrList, id);
    return answer;
}

// The item operations of both controls, through the list's own checked
// sender (a combo's may be overridden).
template <class List>
void ClearItems(List& list, const ItemMessages& m) {
    // Without a window there is nothing to empty, but the counters are still reset.
    if (list.handle) SendMessageA(list.handle, m.reset, 0, 0);
    list.count = 0;
    // The remembered item becomes 0, not -1. A following SetCurSel(0) therefore selects the first
    // item without calling OnSelChange, because current does not change.
    list.current = 0;
}

// Returns the position the control actually used, which in a sorted list need not be the index
// asked for. A null text is added as an empty string.
template <class List>
int AddItem(List& list, const ItemMessages& m, const char* text, int index) {
    if (!text) text = "";
    // The live window's style decides; the stored style serves only while there is no window.
    const DWORD style = list.handle ? static_cast<DWORD>(GetWindowLongA(list.handle, GWL_STYLE)) : list.style;
    // Index -1 means append: with three items already counted, the new one is inserted at place 3.
    const WPARAM place = static_cast<WPARAM>(index == -1 ? list.count : index);
    // The insert messages do not sort, so a sorted list must use the add message, and index is
    // then ignored.
    const LRESULT at = (style & m.sorted) ? list.SendChecked(m.add, 0, reinterpret_cast<LPARAM>(text))
                                          : list.SendChecked(m.insert, place, reinterpret_cast<LPARAM>(text));
    // Reached only if the control accepted the item, since SendChecked throws otherwise. This
    // keeps count in step with the control.
    ++list.count;
    return static_cast<int>(at);
}

// Replaces by removing and adding again. The new item does not inherit the old one's item data,
// and in a sorted list it may land at another position. If adding throws, the old item is already
// gone and count stays one lower.
template <class List>
void ReplaceItem(List& list, const ItemMessages& m, const char* text, int at) {
    list.SendChecked(m.remove, static_cast<WPARAM>(at), 0);
    --list.count;
    list.AddString(text, at);
}

// Item at's text into buffer, cut to size. Requires: size > 0.
template <class List>
void CopyItemText(List& list, const ItemMessages& m, char* buffer, int size, int at) {
    // The control's text messages take no buffer size, so the length is asked first and the whole
    // text goes to a temporary of that length plus one. Only then is it cut: with size 5, "Sample"
    // becomes "Samp" and a zero.
    const LRESULT length = list.SendChecked(m.textLength, static_cast<WPARAM>(at), 0);
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    list.SendChecked(m.text, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    strncpy(buffer, text.data(), static_cast<size_t>(size) - 1);
    // strncpy writes no closing zero when the text fills the space, so it is set here.
    buffer[size - 1] = 0;
}

template <class List>
LPARAM ItemData(List& list, const ItemMessages& m, int at) {
    return static_cast<LPARAM>(list.SendChecked(m.getData, static_cast<WPARAM>(at), 0));
}

template <class List>
void SetItemDataAt(List& list, const ItemMessages& m, LPARAM data, int at) {
    list.SendChecked(m.setData, static_cast<WPARAM>(at), data);
}

// Every item's height from MeasureItem (0 keeps the control's).
template <class List>
void MeasureEveryItem(List& list, const ItemMessages& m) {
    // Needed for variable-height items, where each one has its own height. The loop trusts count,
    // so count must match what the control holds.
    for (int i = 0; i < list.count; ++i)
        if (const int h = list.MeasureItem(i)) SendMessageA(list.handle, m.itemHeight, static_cast<WPARAM>(i), h);
}

// WM_MEASUREITEM: the list's height for the item, else the control's.
template <class List>
LRESULT OnMeasureItem(List& list, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    // The control asks through the structure: a nonzero height is written back into it and 1
    // reports the message as handled.
    if (const int h = list.MeasureItem(static_cast<int>(item->itemID))) {
        item->itemHeight = static_cast<UINT>(h);
        return 1;
    }
    return list.DefaultProc(msg, wParam, lParam);
}

}  // namespace

// --- EditCombo ---

EditCombo::EditCombo(ComboBox* combo_, int id) : ButtonEdit(combo_, id), combo(combo_) {
    inset = 0;
    shown = 0;
}

// The combo sees the key first and may consume it by setting it to 0; only a key left nonzero
// reaches the edit field.
void EditCombo::OnChar(unsigned* key) {
    combo->OnChar(key);
    if (*key) Edit::OnChar(key);
}

// Same order as OnChar. Enter on a closed drop-down combo survives the combo's handler and so
// continues to the edit field.
void EditCombo::OnKeyDown(unsigned* key) {
    combo->OnKeyDown(key);
    if (*key) Edit::OnKeyDown(key);
}

// The combo is told first on gaining focus and last on losing it, so its handlers enclose those of
// the field.
void EditCombo::OnSetFocus() {
    combo->OnSetFocus();
    Edit::OnSetFocus();
}

void EditCombo::OnKillFocus() {
    Edit::OnKillFocus();
    // Closes a list left open when focus goes. The message is posted, so it is handled after the
    // focus change rather than in the middle of it.
    if (combo->handle) PostMessageA(combo->handle, CB_SHOWDROPDOWN, FALSE, 0);
    combo->OnKillFocus();
}

void EditCombo::OnTextChanged() { combo->OnEditChange(); }

// --- ComboBox ---

ComboBox::ComboBox(Window* owner_, int id, DWORD style_) : ChildWindow(owner_, style_, id) {}

ComboBox::~ComboBox() { DropEdit(); }

// Attach also calls this before taking a new window, so edit never refers to the field of the
// previous one.
void ComboBox::DropEdit() {
    // The field's window belongs to the combo control, which destroys it:
    // the object lets go of it without destroying it.
    if (edit) edit->Attach(nullptr);
    edit.reset();
}

LRESULT ComboBox::SendChecked(UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendItemMessage(kComboItems, handle, controlId, msg, wParam, lParam);
}

// The low two bits of the style hold the combo type: 1 simple, 2 drop-down, 3 drop-down list.
int ComboBox::Kind() { return handle ? static_cast<int>(GetWindowLongA(handle, GWL_STYLE) & 3) : int(style & 3); }

bool ComboBox::Dropped() { return handle && SendMessageA(handle, CB_GETDROPPEDSTATE, 0, 0); }

// Finds the item sharing the longest start with the typed text, ignoring case. Typing "be" with
// the items "Alpha", "Beta" and "Berlin" gives 1: both later items match two characters and the
// first of them is kept. With no field or nothing in common the answer is 0.
int ComboBox::FindTypedItem() {
    if (!edit) return 0;
    char typed[kTypedMax + 1] = "";
    edit->GetText(typed, sizeof typed);
    CharUpperA(typed);
    const size_t typedLength = strlen(typed);
    int best = 0;
    size_t bestLength = 0;
    std::vector<char> item;
    for (int i = 0; i < count; ++i) {
        const LRESULT length = SendMessageA(handle, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // An item whose length cannot be read is passed over; its negative answer must not become
        // a buffer size.
        if (length < 0) continue;
        item.assign(static_cast<size_t>(length) + 1, 0);
        SendMessageA(handle, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
        CharUpperA(item.data());
        // The item's closing zero ends the comparison when the item is shorter than the typed
        // text, so the index never runs past its buffer.
        size_t common = 0;
        while (common < typedLength && common < kTypedMax && item[common] == typed[common]) ++common;
        // Strictly greater, so that the earliest of equally good items wins.
        if (common > bestLength) {
            best = i;
            bestLength = common;
        }
    }
    return best;
}

// Gives the index -1 its meaning for the item methods: the current item, or if there is none, the
// one closest to the typed text. Other values pass unchanged and are left for the control to
// check.
int ComboBox::Resolve(int index) {
    if (index != -1) return index;
    return current != -1 ? current : FindTypedItem();
}

std::unique_ptr<EditCombo> ComboBox::CreateEdit() { return std::make_unique<EditCombo>(this, controlId); }

// Binds the object to a window and looks among its direct children for the edit field. A drop-down
// list has none, so edit stays null and the text methods use the items instead.
void ComboBox::Attach(HWND hwnd) {
    DropEdit();
    ChildWindow::Attach(hwnd);
    if (!hwnd) return;
    for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!IsEditClass(child)) continue;
        edit = CreateEdit();
        // The field lies within the combo's own frame, so it gets no inset or 3D look of its own.
        edit->inset = 0;
        edit->look3D = 0;
        edit->Attach(child);
        break;
    }
}

void ComboBox::OnCreate() {
    SendMessageA(handle, CB_SETEXTENDEDUI, TRUE, 0);
    SetStyleFont(this);
    ChildWindow::OnCreate();
}

const char* ComboBox::TemplateClass(DLGITEMTEMPLATE* item) {
    if (ThreeDDialog(owner)) look3D = 1;
    return ChildWindow::TemplateClass(item);
}

// Handles two requests itself: a 3D border is recorded for WM_PAINT to draw, and an open list is
// closed on kCloseDropDowns. Other codes go to the base class.
intptr_t ComboBox::Notify(int code, intptr_t a, intptr_t b) {
    if (code == Dialog::kDrawBorder) {
        look3D = 1;
        return 1;
    }
    if (code == kCloseDropDowns) {
        if (Dropped()) SendMessageA(handle, CB_SHOWDROPDOWN, FALSE, 0);
        return 0;
    }
    return ChildWindow::Notify(code, a, b);
}

LRESULT ComboBox::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // With an edit field, EditCombo reports focus changes to the combo. Passing these messages
        // on as well would report them twice.
        if (edit) return DefaultProc(msg, wParam, lParam);
        break;
    case WM_ERASEBKGND: return DefaultProc(msg, wParam, lParam);
    case WM_PAINT: {
        // The control paints first, because the sunken ring is drawn over its outermost pixels and
        // would otherwise be painted over.
        const LRESULT r = DefaultProc(msg, wParam, lParam);
        HWND parent = GetParent(handle);
        if (look3D && parent && (GetWindowLongA(parent, GWL_STYLE) & DS_3DLOOK)) {
            WindowDC dc(handle, nullptr, WholeWindow::Yes);
            RECT w;
            GetWindowRect(handle, &w);
            // Whole-window drawing starts at the window's own corner, so the screen rectangle is
            // reduced to its width and height.
            RECT ring{0, 0, w.right - w.left, w.bottom - w.top};
            DrawFrame3D(dc.dc, &ring, 1, Sunken::Yes, Fill::No);
        }
        return r;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        DrawItem(item->hDC, item->rcItem, static_cast<int>(item->itemID), item->itemState);
        return 1;
    }
    case WM_MEASUREITEM: return OnMeasureItem(*this, msg, wParam, lParam);
    case WM_SETFONT: {
        const DWORD live = static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE));
        if (live & CBS_OWNERDRAWFIXED) {
            // For the height message, -1 stands for the selection field and 0 for the list items,
            // which share one height in this style.
            for (int item : {-1, 0})
                if (const int h = MeasureItem(item))
                    SendMessageA(handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(item), h);
        } else if (live & CBS_OWNERDRAWVARIABLE) {
            MeasureEveryItem(*this, kComboItems);
        }
        break;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == kClickedText) {
            OnClicked();
            return 0;
        }
        break;
    case CB_SHOWDROPDOWN:
        if (wParam) {
            HWND focus = GetFocus();
            // An opening request is dropped unless the combo or one of its children has the focus.
            // Closing requests have wParam 0 and always pass.
            if (focus != handle && !IsChild(handle, focus)) return 0;
        }
        break;
    default: break;
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

int ComboBox::OnNotify(int code) {
    switch (code) {
    case CBN_DBLCLK: OnDoubleClicked(); break;
    case CBN_EDITUPDATE: OnEditChange(); break;
    case CBN_DROPDOWN: {
        const LRESULT sel = SendMessageA(handle, CB_GETCURSEL, 0, 0);
        // Remembers the selection at opening. CBN_CLOSEUP compares against it, and Escape goes
        // back to it.
        current = sel == CB_ERR ? -1 : static_cast<int>(sel);
        break;
    }
    case CBN_CLOSEUP: {
        const LRESULT raw = SendMessageA(handle, CB_GETCURSEL, 0, 0);
        const int sel = raw == CB_ERR ? -1 : static_cast<int>(raw);
        // Changes are reported only once the list closes, so moving through an open list calls
        // nothing. Opening on item 2 and closing on 5 gives one OnSelChange; closing on 2 gives
        // none.
        if (sel != current) {
            current = sel;
            OnSelChange();
            OnEditChange();
            // Also tells the parent that the text changed. Posting lets the control finish closing
            // before the parent reacts.
            if (HWND parent = GetParent(handle))
                PostMessageA(parent, WM_COMMAND, MAKEWPARAM(controlId, CBN_EDITUPDATE),
                             reinterpret_cast<LPARAM>(handle));
        }
        break;
    }
    // A click handler may or may not alter the text, so it is compared before and after, and
    // OnEditChange runs only on a real difference.
    case kClickedText: {
        char before[kTypedMax + 1], after[kTypedMax + 1];
        GetText(before, sizeof before);
        OnClicked();
        GetText(after, sizeof after);
        if (strcmp(before, after) != 0) OnEditChange();
        break;
    }
    default: break;
    }
    return 1;
}

// Sets the key to 0 when the combo has used it. Enter closes an open list, and CBN_CLOSEUP then
// picks up the choice. On a closed drop-down combo Enter selects the item equal to the typed text.
void ComboBox::OnKeyDown(unsigned* key) {
    switch (*key) {
    case VK_RETURN:
        if (Dropped()) {
            SendMessageA(handle, CB_SHOWDROPDOWN, FALSE, 0);
        } else if (Kind() == CBS_DROPDOWN) {
            char text[kTypedMax + 1] = "";
            GetText(text, sizeof text);
            int found = current;
            try {
                // Starting from -1 searches the whole list. SendChecked throws when nothing
                // matches, which is an ordinary outcome here and is caught.
                found = static_cast<int>(SendChecked(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                     reinterpret_cast<LPARAM>(text)));
            } catch (const Error&) {
                found = current;  // no such item: the remembered one stays
            }
            if (found >= 0) SetCurSel(found);
            // A closed list leaves Enter to the dialog's default button.
            return;
        }
        *key = 0;
        return;
    case VK_ESCAPE:
        if (Dropped()) {
            // The old selection must be restored before closing: CBN_CLOSEUP then finds it equal
            // to current and reports no change. The range test avoids an exception when there was
            // no selection.
            if (current >= 0 && current < count) SendChecked(CB_SETCURSEL, static_cast<WPARAM>(current), 0);
            SendMessageA(handle, CB_SHOWDROPDOWN, FALSE, 0);
        } else if (owner) {
            // With the list closed, Escape goes to the owner.
            unsigned ch = VK_ESCAPE;
            owner->OnChar(&ch);
        }
        *key = 0;
        return;
    default: ChildWindow::OnKeyDown(key);
    }
}

// Enter and Escape are acted on in OnKeyDown; their character messages are swallowed so they do
// not count a second time.
void ComboBox::OnChar(unsigned* key) {
    if (*key == VK_RETURN || *key == VK_ESCAPE) {
        *key = 0;
        return;
    }
    ChildWindow::OnChar(key);
}

// Offers Enter and Escape to the combo before normal handling. A key set to 0 was used, and
// returning 1 ends the matter; otherwise the base class decides.
int ComboBox::PreTranslate(MSG* msg, int* handled, int fromHook) {
    if ((msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        unsigned key = static_cast<unsigned>(msg->wParam);
        if (msg->message == WM_KEYDOWN)
            OnKeyDown(&key);
        else
            OnChar(&key);
        if (!key) return 1;
    }
    return ChildWindow::PreTranslate(msg, handled, fromHook);
}

void ComboBox::OnDoubleClicked() {
    if (Dropped()) SendMessageA(handle, CB_SHOWDROPDOWN, FALSE, 0);
}

void ComboBox::Clear() { ClearItems(*this, kComboItems); }

int ComboBox::AddString(const char* text, int index) { return AddItem(*this, kComboItems, text, index); }

// A null text leaves the item alone, whereas AddString would treat it as empty.
void ComboBox::ReplaceString(const char* text, int index) {
    if (text) ReplaceItem(*this, kComboItems, text, Resolve(index));
}

void ComboBox::GetItemText(char* buffer, int size, int index) {
    if (size <= 0) return;
    buffer[0] = 0;
    // An empty list gives an empty text; asking the control for item 0 would throw.
    if (count == 0) return;
    CopyItemText(*this, kComboItems, buffer, size, Resolve(index));
}

void ComboBox::GetText(char* buffer, int size) {
    if (edit)
        edit->GetText(buffer, size);
    else
        GetItemText(buffer, size, current);
}

// Works only with an edit field. The whole content is selected and replaced, and null clears it.
void ComboBox::SetText(const char* text) {
    if (!edit) return;
    edit->SetSel(0, -1);
    SendMessageA(edit->handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text ? text : ""));
    OnEditChange();
}

void ComboBox::SetCurSel(int index) {
    // -1 clears the field; the control answers CB_ERR for it.
    if (index == -1)
        SendMessageA(handle, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    else
        SendChecked(CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Taken after the control accepted the index, so an exception leaves current as it was.
    // Current is updated before the callbacks, which therefore see the new item.
    const int before = current;
    current = index;
    if (before != index) {
        OnSelChange();
        OnEditChange();
    }
}

LPARAM ComboBox::GetItemData(int index) { return ItemData(*this, kComboItems, Resolve(index)); }

void ComboBox::SetItemData(LPARAM data, int index) { SetItemDataAt(*this, kComboItems, data, Resolve(index)); }

// Posted, so the list does not open or close before this returns.
void ComboBox::ShowDropDown(int show) {
    if (handle) PostMessageA(handle, CB_SHOWDROPDOWN, show ? TRUE : FALSE, 0);
}

void ComboBox::SetEditSel(int start, int length) {
    // The message takes a start and an end, not a length: start 2 and length 3 select from 2 up to
    // 5.
    SendChecked(CB_SETEDITSEL, 0, MAKELPARAM(start, start + length));
}

// --- ListBox ---

ListBox::ListBox(Window* owner_, int id, DWORD style_) : ChildWindow(owner_, style_, id) {}

LRESULT ListBox::SendChecked(UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendItemMessage(kListItems, handle, controlId, msg, wParam, lParam);
}

// In a multiple-selection list several items can be selected, so the item with the caret counts as
// current. Answers -1 when there is none.
int ListBox::ReadCurrent() {
    const bool multiple = GetWindowLongA(handle, GWL_STYLE) & LBS_MULTIPLESEL;
    const LRESULT at = SendMessageA(handle, multiple ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0);
    return at == LB_ERR ? -1 : static_cast<int>(at);
}

// Shrinks the window by the ring: a placement of 100 by 50 at (10, 10) becomes 96 by 46 at (12,
// 12). Each call shrinks it again, so it must run once per window.
void ListBox::MoveInside() {
    if (!handle) return;
    const RECT r = GetPlacement();
    MoveWindow(handle, r.left + kListRing, r.top + kListRing, r.right - r.left - 2 * kListRing,
               r.bottom - r.top - 2 * kListRing,
               TRUE);
}

const char* ListBox::TemplateClass(DLGITEMTEMPLATE* item) {
    if (ThreeDDialog(owner)) {
        look3D = 1;
        // The plain border is removed because Paint draws the 3D one in its place.
        item->style &= ~WS_BORDER;
    }
    return ChildWindow::TemplateClass(item);
}

intptr_t ListBox::Notify(int code, intptr_t a, intptr_t b) {
    if (code == Dialog::kDrawBorder) {
        // Guards MoveInside against a repeated request. If no window exists yet, only look3D is
        // set and OnCreate does the move.
        if (!look3D) {
            look3D = 1;
            MoveInside();
        }
        return 1;
    }
    return ChildWindow::Notify(code, a, b);
}

void ListBox::Paint(HDC dc, const RECT* update) {
    if (look3D && handle) DrawChildBorder(dc, handle, update);
}

void ListBox::OnCreate() {
    ChildWindow::OnCreate();
    if (look3D) MoveInside();
    SetStyleFont(this);
    // With fixed-height items one height, set through item 0, serves the whole list.
    if (GetWindowLongA(handle, GWL_STYLE) & LBS_OWNERDRAWFIXED)
        if (const int h = MeasureItem(0)) SendMessageA(handle, LB_SETITEMHEIGHT, 0, h);
}

LRESULT ListBox::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: return DefaultProc(msg, wParam, lParam);
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // This item number means no item, as when an empty list gets the focus, so there is
        // nothing to draw.
        if (item->itemID != 0xFFFFFFFFu)
            DrawItem(item->hDC, item->rcItem, static_cast<int>(item->itemID), item->itemState);
        return 1;
    }
    case WM_MEASUREITEM: return OnMeasureItem(*this, msg, wParam, lParam);
    case WM_LBUTTONUP: {
        const LRESULT r = ChildWindow::HandleMessage(msg, wParam, lParam);
        // Handling the click may have destroyed the window, so the handle is tested before the
        // list is read.
        if (handle) {
            current = ReadCurrent();
            OnClicked();
        }
        return r;
    }
    default: return ChildWindow::HandleMessage(msg, wParam, lParam);
    }
}

// Refreshes current on every notification, but reports a change only for LBN_SELCHANGE with a
// different item.
int ListBox::OnNotify(int code) {
    const int before = current;
    current = ReadCurrent();
    if (code == LBN_SELCHANGE && current != before) OnSelChange();
    if (code == LBN_DBLCLK) OnDoubleClicked();
    return 1;
}

// Space acts as a click and is consumed here; OnChar drops the matching character so the control
// does not act on it too.
void ListBox::OnKeyDown(unsigned* key) {
    if (*key == VK_SPACE) {
        OnClicked();
        *key = 0;
        return;
    }
    ChildWindow::OnKeyDown(key);
}

void ListBox::OnChar(unsigned* key) {
    if (*key == ' ') {
        *key = 0;
        return;
    }
    // Enter and Escape mean nothing to the list itself and are passed to the owner, if there is
    // one.
    if ((*key == VK_RETURN || *key == VK_ESCAPE) && owner) {
        owner->OnChar(key);
        return;
    }
    ChildWindow::OnChar(key);
}

void ListBox::OnResize() {
    if (!handle || !(GetWindowLongA(handle, GWL_STYLE) & LBS_OWNERDRAWVARIABLE)) return;
    MeasureEveryItem(*this, kListItems);
}

void ListBox::Clear() { ClearItems(*this, kListItems); }

int ListBox::AddString(const char* text, int index) { return AddItem(*this, kListItems, text, index); }

void ListBox::ReplaceString(const char* text, int index) {
    if (text) ReplaceItem(*this, kListItems, text, Resolve(index));
}

// Count drops only after the control has removed the item, as a failed removal throws. Current is
// not adjusted.
void ListBox::DeleteString(int index) {
    SendChecked(LB_DELETESTRING, static_cast<WPARAM>(Resolve(index)), 0);
    --count;
}

void ListBox::GetItemText(char* buffer, int size, int index) {
    if (size <= 0) return;
    buffer[0] = 0;
    CopyItemText(*this, kListItems, buffer, size, Resolve(index));
}

// Moves the caret in a multiple-selection list, leaving the selected items alone, and the
// selection in a single one. OnSelChange runs only if the index differs from the remembered one.
void ListBox::SetCurSel(int index) {
    const bool multiple = GetWindowLongA(handle, GWL_STYLE) & LBS_MULTIPLESEL;
    if (index == -1 && !multiple)
        SendMessageA(handle, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);  // answers LB_ERR for "none"
    else
        SendChecked(multiple ? LB_SETCARETINDEX : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    const int before = current;
    current = index;
    if (before != index) OnSelChange();
}

LPARAM ListBox::GetItemData(int index) { return ItemData(*this, kListItems, Resolve(index)); }

void ListBox::SetItemData(LPARAM data, int index) { SetItemDataAt(*this, kListItems, data, Resolve(index)); }

int ListBox::GetSel(int index) {
    return static_cast<int>(SendChecked(LB_GETSEL, static_cast<WPARAM>(Resolve(index)), 0));
}

int ListBox::GetSelCount() { return static_cast<int>(SendChecked(LB_GETSELCOUNT, 0, 0)); }

void ListBox::SetSel(int index, int state) {
    const int at = Resolve(index);
    // State -1 toggles: a selected item becomes unselected and the reverse.
    if (state == -1) state = GetSel(at) ? 0 : 1;
    // Unlike the other item messages, this one takes the state first and the index second.
    SendChecked(LB_SETSEL, state ? TRUE : FALSE, at);
}
