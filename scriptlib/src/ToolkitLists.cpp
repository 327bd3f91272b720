// "Choice" and "Listbox".
#include <cstring>

#include "ScriptValues.h"
#include "ToolkitControls.h"
#include "ToolkitGeometry.h"
#include "platform/combobox.h"
#include "platform/input.h"
#include "platform/listbox.h"
#include "platform/window.h"
#include "script/GlobalVars.h"
#include "script/StringObj.h"

namespace {

// Backs two script controls, a drop-down list and a list box. Scripts address items by their index
// in the items vector, while a sorted window shows them in its own order; ItemAt and PositionOf
// translate between the two. Until a window exists the selection lives in the objects' fields, and
// CreatePeer fills the window from the vector. Once there is a window it is asked for the
// selection and the fields are refreshed from it. User actions arrive in the peers' OnNotify,
// which updates the fields and then calls the script handler with an event.
const char kChoiceNames[] = "addItem\0countItems\0getItem\0getSelectedIndex\0getSelectedItem\0select\0removeAll\0";
// The positions are the case numbers in ListVal::CallOwn, so a new name belongs at the end. The
// last two, 13 and 14, share its default branch.
const char kListboxNames[] =
    "addItem\0countItems\0getItem\0getSelectedIndex\0getSelectedItem\0select\0clear\0allowsMultipleSelections\0"
    "isSelected\0deselect\0delItem\0delItems\0getSelectedIndexes\0getSelectedItems\0";

// The item index of window position pos (-1 for none).
template <class Box>
int32_t ItemAt(Box& box, bool sorted, int pos) {
    if (pos < 0) return -1;
    // A sorted window keeps the item index as item data. With "pear" and "apple" added in that
    // order, row 0 shows "apple" and carries 1; an unsorted window has row and index equal.
    return sorted ? int32_t(box.GetItemData(pos)) : pos;
}

// The window position of item index (-1 when no window item has it).
template <class Box>
int PositionOf(Box& box, bool sorted, int32_t index) {
    if (!sorted) return index < box.count ? index : -1;
    // Sorted rows have to be searched one by one, since the item data follows no order.
    for (int pos = 0; pos < box.count; ++pos)
        if (int32_t(box.GetItemData(pos)) == index) return pos;
    return -1;
}

// Adds text at the end of the window (a sorted one puts it in order) as
// item index.
template <class Box>
void AddToWindow(Box& box, bool sorted, const std::string& text, int32_t index) {
    // A sorted window may insert the text anywhere, so the index is stored at the row AddString
    // reports.
    const int pos = box.AddString(text.c_str());
    if (sorted) box.SetItemData(LPARAM(index), pos);
}

// The text of argument i that must be given. Errors: 7010 without it.
std::string ItemText(const NativeArgs& args) {
    if (args.Count() == 0) ThrowError(kErrUnknownMethod);
    return TextArg(args, 0).get();
}

// Item i of items. Errors: 7002 out of range.
const std::string& ItemOf(const std::vector<std::string>& items, int32_t i) {
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    // Several callers use this function just for its range check and drop the result.
    if (i < 0 || size_t(i) >= items.size()) ThrowError(kErrCannotCast);
    return items[size_t(i)];
}

// The text value holds, or null when it holds no "String".
const char* StringOf(const Val& value) {
    // Numbers are not converted here, which lets ChoiceVal::Select tell a text from an index.
    auto* text = value.Tag() == kTagObject ? dynamic_cast<StringObj*>(value.Object()) : nullptr;
    return text ? text->Text() : nullptr;
}

// The first item equal to text byte for byte, -1 when none.
int32_t FindItem(const std::vector<std::string>& items, const char* text) {
    // Of several equal items the one with the lowest index is found.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return int32_t(i);
    return -1;
}

void ConstructChoice(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new ChoiceVal(ex, OptionalBool(args, 0, false)));
}

void ConstructListbox(Executor& ex) {
    NativeArgs args(ex);
    const int32_t rows = args.Count() > 0 ? args.GetInt(0) : 0;
    // The script's order is rows, multiple, sorted; the two flags are false when left out.
    args.SetInstance(new ListVal(ex, rows, OptionalBool(args, 1, false), OptionalBool(args, 2, false)));
}

}  // namespace

ClassGlobal ChoiceClass("Choice", MakeClassObj<ConstructChoice>);
ClassGlobal ListboxClass("Listbox", MakeClassObj<ConstructListbox>);

// ---- Choice

ChoiceVal::ChoiceVal(Executor& ex, bool sorted) : ControlVal(ChoiceClass.GetClass(), ex, kChoiceNames), sorted(sorted) {}

void ChoiceVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    DWORD style = WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST | WS_TABSTOP;
    if (sorted) style |= CBS_SORT;
    auto* combo = new ComboBoxJ(parent, id, style, this);
    AttachPeer(parent, combo);
    if (!combo->handle) return;
    // Items go in by list order so that each gets its own index, and the selection follows because
    // it needs the rows to be there.
    for (size_t i = 0; i < items.size(); ++i) AddToWindow(*combo, sorted, items[i], int32_t(i));
    if (!items.empty()) SelectInWindow(selected);
}

int32_t ChoiceVal::WindowSelection() {
    // The peer is used without a test, so callers must know that the window exists.
    auto* combo = static_cast<ComboBoxJ*>(Peer());
    const LRESULT pos = SendMessageA(combo->handle, CB_GETCURSEL, 0, 0);
    return pos == CB_ERR ? -1 : ItemAt(*combo, sorted, int(pos));
}

void ChoiceVal::SelectInWindow(int32_t index) {
    auto* combo = static_cast<ComboBoxJ*>(Peer());
    if (index < 0) {
        // A drop-down list keeps its selection, or shows its first item.
        if (SendMessageA(combo->handle, CB_GETCURSEL, 0, 0) == CB_ERR && combo->count > 0) combo->SetCurSel(0);
        return;
    }
    // The index is a list index, so a sorted window needs its row looked up first.
    const int pos = PositionOf(*combo, sorted, index);
    if (pos >= 0) combo->SetCurSel(pos);
}

void ChoiceVal::Select(const NativeArgs& args) {
    // The reset comes first, so a call that ends in an error, or has no argument, leaves the field
    // at -1.
    selected = -1;
    if (args.Count() == 0) return;
    const Val& x = args.Get(0);
    int32_t index = -1;
    // A string selects by text and must match an item; any other value must be an integer in
    // range, except undefined, which means no selection.
    if (const char* text = StringOf(x)) {
        index = FindItem(items, text);
        if (index < 0) ThrowError(kErrCannotCast);
    } else if (!x.IsUndefined()) {
        if (!x.GetInt(index)) ThrowError(kErrCannotCast);
        ItemOf(items, index);
    }
    selected = index;
    if (!Handle()) return;
    SelectInWindow(index);
    selected = -1;  // the window holds the selection now
}

bool ChoiceVal::CallOwn(int32_t id, Executor& ex) {
    const int32_t pos = Position(id);
    if (!pos) return false;
    NativeArgs args(ex);
    auto* combo = static_cast<ComboBoxJ*>(Peer());
    Val result;
    switch (pos) {
    case 1: {  // addItem
        items.push_back(ItemText(args));
        if (Handle()) {
            AddToWindow(*combo, sorted, items.back(), int32_t(items.size() - 1));
            selected = int32_t(items.size() - 1);
        }
        break;
    }
    case 2: result.SetInt(int32_t(items.size())); break;
    case 3: result.SetString(ItemOf(items, args.GetInt(0)).c_str()); break;
    case 4:
    case 5:
        // A window's selection replaces the field before it is reported. With nothing selected the
        // range test below fails and the answer stays undefined.
        if (Handle()) selected = WindowSelection();
        if (selected >= 0 && size_t(selected) < items.size()) {
            if (pos == 4)
                result.SetInt(selected);
            else
                result.SetString(items[size_t(selected)].c_str());
        }
        break;
    case 6: Select(args); break;
    // The remaining position is 7, "removeAll".
    default:
        items.clear();
        selected = -1;
        if (Handle()) combo->Clear();
        break;
    }
    ReturnValue(ex, result);
    return true;
}

int ComboBoxJ::OnNotify(int code) {
    ComboBox::OnNotify(code);
    // Other notifications end with the base class and never reach the script.
    if (code != CBN_SELCHANGE && code != CBN_DBLCLK && code != 30) return 1;
    Val keep;  // the handler may drop the script's last reference
    keep.SetObject(choice);
    // The field is brought up to date before the handler runs, so it already holds the user's new
    // selection.
    choice->selected = choice->WindowSelection();
    Val event;
    MakeEvent(event, code == CBN_DBLCLK ? 2 : 1);
    choice->HandleEvent(event);
    return 1;
}

void ComboBoxJ::OnKeyDown(unsigned* key) {
    // With the list closed, Enter goes to the owner as a character and is then used up; with the
    // list open it stays with the combo box. The owner gets a local copy, so its changes to the
    // key do not come back.
    if (*key == VK_RETURN && !Dropped() && owner) {
        unsigned enter = VK_RETURN;
        owner->OnChar(&enter);
        *key = 0;
        return;
    }
    ComboBox::OnKeyDown(key);
}

// ---- Listbox

ListVal::ListVal(Executor& ex, int32_t rows, bool multiple, bool sorted)
    : ControlVal(ListboxClass.GetClass(), ex, kListboxNames), multiple(multiple), sorted(sorted), rows(rows) {}

void ListVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    DWORD style = WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP;
    if (sorted) style |= LBS_SORT;
    if (multiple) style |= LBS_MULTIPLESEL;
    auto* box = new ListBoxJ(parent, id, style, this);
    AttachPeer(parent, box);
    if (!box->handle) return;
    // The rows must be in place before PositionOf can find the current item among them.
    for (size_t i = 0; i < items.size(); ++i) AddToWindow(*box, sorted, items[i], int32_t(i));
    if (!items.empty()) {
        const int pos = PositionOf(*box, sorted, current);
        if (pos >= 0) box->SetCurSel(pos);
    }
}

void ListVal::ReadFlags() {
    auto* box = static_cast<ListBoxJ*>(Peer());
    // The flags mirror a multiple-selection window; in all other cases they are left as they are.
    if (!multiple || !Handle()) return;
    for (int pos = 0; pos < box->count; ++pos) {
        // Flags are kept by item index, not by row, so a sorted window needs the translation.
        const int32_t index = ItemAt(*box, sorted, pos);
        if (index >= 0 && size_t(index) < flags.size()) flags[size_t(index)] = box->GetSel(pos) > 0;
    }
}

int32_t ListVal::WindowCurrent() {
    auto* box = static_cast<ListBoxJ*>(Peer());
    // With multiple selection the row with the caret counts as the current one, whether or not it
    // is marked.
    const LRESULT pos = SendMessageA(box->handle, multiple ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0);
    return pos == LB_ERR ? -1 : ItemAt(*box, sorted, int(pos));
}

std::vector<int32_t> ListVal::SelectedIndexes() {
    std::vector<int32_t> found;
    auto* box = static_cast<ListBoxJ*>(Peer());
    if (Handle()) {
        // The result follows the rows, so a sorted window yields the indexes in the order of the
        // texts, not ascending. Without a window the flags yield them ascending.
        for (int pos = 0; pos < box->count; ++pos)
            if (box->GetSel(pos) > 0) found.push_back(ItemAt(*box, sorted, pos));
    } else if (multiple) {
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i]) found.push_back(int32_t(i));
    }
    return found;
}

void ListVal::AddItem(const NativeArgs& args) {
    std::string text = ItemText(args);
    auto* box = static_cast<ListBoxJ*>(Peer());
    // The unsigned type sends negative indexes to the append branch: -1 becomes 4294967295, which
    // is past the end of the list.
    const uint32_t index = args.Count() > 1 ? uint32_t(args.GetInt(1)) : uint32_t(items.size());
    if (index >= items.size()) {
        items.push_back(std::move(text));
        // The flags vector has one entry per item, so both must grow and shrink together.
        flags.push_back(0);
        if (!Handle()) return;
        AddToWindow(*box, sorted, items.back(), int32_t(items.size() - 1));
        current = int32_t(items.size() - 1);
        return;
    }
    // An index inside the list replaces that item's text; nothing is inserted and the other items
    // keep their indexes.
    items[index] = std::move(text);
    if (!Handle()) return;
    const int pos = PositionOf(*box, sorted, int32_t(index));
    if (pos >= 0 && sorted) {
        // A sorted window puts the new text in its order.
        box->DeleteString(pos);
        // The row comes back with the same item index, so the item data of the other rows stays
        // valid.
        AddToWindow(*box, sorted, items[index], int32_t(index));
    } else if (pos >= 0) {
        box->ReplaceString(items[index].c_str(), pos);
    }
    current = int32_t(index);
}

void ListVal::Select(const NativeArgs& args) {
    const Val& x = args.Get(0);
    int32_t index;
    // A number outside the list is not refused at once but tried as a text: with three items, 3 is
    // no index and is looked up among the texts.
    if (!x.GetInt(index) || index < 0 || size_t(index) >= items.size()) {
        OwnedString text(args.GetString(0));
        index = -1;
        if (text && Handle()) {
            auto* box = static_cast<ListBoxJ*>(Peer());
            // The window's search ignores case, whereas FindItem, used without a window, compares
            // byte for byte.
            const LRESULT pos = SendMessageA(box->handle, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.get()));
            if (pos != LB_ERR) index = ItemAt(*box, sorted, int(pos));
        } else if (text) {
            index = FindItem(items, text.get());
        }
        if (index < 0) ThrowError(kErrCannotCast);
    }
    current = index;
    if (Handle()) {
        auto* box = static_cast<ListBoxJ*>(Peer());
        const int pos = PositionOf(*box, sorted, index);
        box->SetCurSel(pos);
        if (multiple) box->SetSel(pos, -1);
        // The marks are read back so that the flags agree with what the window now shows.
        ReadFlags();
    } else if (multiple) {
        // The index was checked or found above and there is a flag for each item, so the access is
        // in range.
        flags[size_t(index)] = 1;
    }
}

void ListVal::Remove(int32_t from, int32_t to) {
    auto* box = static_cast<ListBoxJ*>(Peer());
    // Going from the last to the first keeps the indexes still to be removed from shifting.
    // Callers check the range beforehand. Removing 1 to 2 of four items takes out 2, then 1, and
    // the row data of the last item goes from 3 to 2 to 1.
    for (int32_t i = to; i >= from; --i) {
        items.erase(items.begin() + i);
        flags.erase(flags.begin() + i);
        if (!Handle()) continue;
        // The rows still carry the old numbers at this point, so i finds its row although the item
        // has already left the vector.
        const int pos = PositionOf(*box, sorted, i);
        if (pos >= 0) box->DeleteString(pos);
        // Later items moved down by one in the list: so does their item data.
        if (sorted)
            for (int p = 0; p < box->count; ++p)
                if (const int32_t data = int32_t(box->GetItemData(p)); data > i) box->SetItemData(LPARAM(data - 1), p);
    }
}

bool ListVal::CallOwn(int32_t id, Executor& ex) {
    const int32_t pos = Position(id);
    if (!pos) return false;
    NativeArgs args(ex);
    auto* box = static_cast<ListBoxJ*>(Peer());
    Val result;
    switch (pos) {
    case 1: AddItem(args); break;
    case 2: result.SetInt(int32_t(items.size())); break;
    case 3: result.SetString(ItemOf(items, args.GetInt(0)).c_str()); break;
    case 4:
    case 5: {
        // A live window knows the current item better than the field, which counts only until the
        // window exists.
        const int32_t index = Handle() ? WindowCurrent() : current;
        if (pos == 4 && index >= 0)
            result.SetInt(index);
        else if (pos == 5 && index >= 0 && size_t(index) < items.size())
            result.SetString(items[size_t(index)].c_str());
        break;
    }
    case 6: Select(args); break;
    case 7:
        items.clear();
        flags.clear();
        current = 0;
        if (Handle()) box->Clear();
        break;
    case 8: result.SetBool(multiple); break;
    case 9: {
        const int32_t i = args.GetInt(0);
        bool on = false;
        // An index outside the list answers false, where "getItem" would raise an error.
        if (i >= 0 && size_t(i) < items.size()) {
            if (Handle())
                on = box->GetSel(PositionOf(*box, sorted, i)) > 0;
            else
                on = multiple ? flags[size_t(i)] != 0 : i == current;
        }
        result.SetBool(on);
        break;
    }
    case 10: {
        const int32_t i = args.GetInt(0);
        // This call is just the range check; a bad index raises its error before any field
        // changes.
        ItemOf(items, i);
        current = i;
        if (Handle() && multiple) {
            const int at = PositionOf(*box, sorted, i);
            if (box->GetSel(at) > 0) box->SetSel(at, 0);
            ReadFlags();
        } else {
            flags[size_t(i)] = 0;
        }
        break;
    }
    case 11: {
        const int32_t i = args.GetInt(0);
        ItemOf(items, i);
        current = i;
        Remove(i, i);
        break;
    }
    case 12: {
        const int32_t from = args.GetInt(0), to = args.GetInt(1);
        ItemOf(items, from);
        // Both ends are checked before anything is removed, so a bad second index leaves the list
        // whole. A range whose end lies before its start removes nothing.
        ItemOf(items, to);
        current = from;
        if (to >= from) Remove(from, to);
        break;
    }
    default: {
        ArrObj& array = NewArray(result);
        // Both members walk the same indexes, so entry n of the texts belongs to entry n of the
        // numbers.
        for (int32_t index : SelectedIndexes()) {
            if (pos == 13) {
                Val v;
                v.SetInt(index);
                array.Append(v);
            } else if (index >= 0 && size_t(index) < items.size()) {
                AppendString(array, items[size_t(index)].c_str());
            }
        }
        break;
    }
    }
    ReturnValue(ex, result);
    return true;
}

void ListBoxJ::OnSelChange() {
    ListBox::OnSelChange();
    // The flags follow each change the user makes, separately from the notification that calls the
    // script.
    list->ReadFlags();
}

int ListBoxJ::OnNotify(int code) {
    ListBox::OnNotify(code);
    if (code != LBN_SELCHANGE && code != LBN_DBLCLK) return 1;
    Val keep;  // the handler may drop the script's last reference
    keep.SetObject(list);
    // Flags and current item are refreshed before the handler runs, because the script may ask for
    // them there.
    list->ReadFlags();
    list->current = list->WindowCurrent();
    Val event;
    // A double click reports clickCount 2 and a plain change of selection 1, as in the drop-down
    // list.
    MakeEvent(event, code == LBN_DBLCLK ? 2 : 1);
    list->HandleEvent(event);
    return 1;
}
