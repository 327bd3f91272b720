// HotKeyDlg, the settings page of keyboard shortcuts: a command group, its commands and the keys given to each.
#include "HotKeyDlg.h"

#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/MenuCfg.h"
#include "platform/combobox.h"
#include "platform/dialogs.h"
#include "platform/input.h"
#include "platform/window.h"

namespace {

// Runs the shortcut page as a chain of selections over the live table of GetMenuStyle(). Choosing
// a group refills the commands, which refills the grid with the shortcuts of the chosen command;
// choosing a key, by list or by typing it, goes through KeyChosen, which updates the label and the
// Assign button. OnCommand changes the table and then runs the same refreshes, since the grid
// holds copies. The filling flags keep the lists from setting off this chain while they are being
// built.
constexpr uint16_t kGroupType = 90;
constexpr size_t kInUseLimit = 512;

// Packs both numbers into one item value, the form Find compares: key 67 with modifiers 2 gives 2
// * 65536 + 67 = 131139.
LPARAM KeyData(int key, int modifiers) { return LPARAM(modifiers) << 16 | key; }

// A button that goes off while it holds the focus hands the focus to a
// field first: a disabled focus would leave the page deaf to the keyboard.
void EnableButton(Button& button, bool on, Window& fallback) {
    if (!button.handle) return;
    if (!on && GetFocus() == button.handle && fallback.handle) SetFocus(fallback.handle);
    EnableWindow(button.handle, on);
}

// -1 stands both for no window yet and for no selection.
int CurSel(ComboBox& combo) { return combo.handle ? int(SendMessageA(combo.handle, CB_GETCURSEL, 0, 0)) : -1; }

// The keys the page reacts to when typed.
bool PageKey(WPARAM key) {
    return (key >= 'A' && key <= 'Z') || (key >= WPARAM(VK_F2) && key <= WPARAM(VK_F9)) || key == WPARAM(VK_BACK) || key == WPARAM(VK_INSERT) ||
           key == WPARAM(VK_DELETE);
}

}  // namespace

std::vector<uint16_t> CommandGroup(int group) {
    std::vector<uint16_t> ids;
    try {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(uint16_t(group + 1), MAKEINTRESOURCEA(kGroupType), &size);
        const auto* p = static_cast<const uint8_t*>(LockResource(data));
        // Comparing i + 1 with the size skips an odd last byte and copes with size 0. The ids are
        // little-endian: bytes 0x34 0x12 give 0x1234.
        for (uint32_t i = 0; i + 1 < size; i += 2) {
            const uint16_t id = uint16_t(p[i] | p[i + 1] << 8);
            if (!id) break;
            ids.push_back(id);
        }
    } catch (const Error&) {
        // A hot-key table that does not read further ends there.
    }
    return ids;
}

Window* MenuStyle::CreatePage(Window* parent) { return new HotKeyDlg(parent); }

// ---- Controls ----

void HotKeyDlg::GroupCombo::OnSelChange() {
    const int sel = CurSel(*this);
    // The item's data is the group number, so its position in the list does not matter.
    if (sel >= 0) page->commands.Fill(int(GetItemData(sel)));
}

// Rebuilds the list with filling set, then calls FillAssignments once at the end, so the grid
// matches the new first command. An empty group leaves no command and so an empty grid.
void HotKeyDlg::CmdCombo::Fill(int group) {
    filling = 1;
    Clear();
    char text[300];
    for (uint16_t id : CommandGroup(group)) {
        // The name of a command is the string 1000 above its id; the loop below drops its '&'
        // marks, so "&Open" is listed as "Open".
        LoadResStringTo(id + 1000, text, sizeof text);
        std::string shown;
        for (const char* c = text; *c; ++c)
            if (*c != '&') shown += *c;
        const int at = AddString(shown.c_str());
        SetItemData(id, at);
    }
    SetCurSel(0);
    filling = 0;
    page->FillAssignments();
}

void HotKeyDlg::CmdCombo::OnSelChange() {
    if (!filling) page->FillAssignments();
}

// Offers 96 items: the blank one, 52 letters with Ctrl or Alt, 32 for F2-F9, 8 for Insert and
// Delete, and 3 for Backspace and Enter. Letters without a modifier are left out.
void HotKeyDlg::HotKeyCombo::Fill() {
    filling = 1;
    Clear();
    auto add = [this](int key, int modifiers) {
        const char* name = GetKeyName(key, modifiers);
        const int at = AddString(name ? name : "");
        SetItemData(KeyData(key, modifiers), at);
    };
    // Data 0 marks the blank item, which ChosenKey reports as no key.
    SetItemData(0, AddString(" "));
    for (int k = 'A'; k <= 'Z'; ++k) add(k, kHotCtrl);
    for (int k = 'A'; k <= 'Z'; ++k) add(k, kHotAlt);
    for (int modifiers : {0, int(kHotCtrl), int(kHotShift), int(kHotAlt)})
        for (int k = int(VK_F2); k <= int(VK_F9); ++k) add(k, modifiers);
    for (int key : {int(VK_INSERT), int(VK_DELETE)})
        for (int modifiers : {0, int(kHotCtrl), int(kHotShift), int(kHotAlt)}) add(key, modifiers);
    add(int(VK_BACK), kHotCtrl);
    add(int(VK_BACK), kHotAlt);
    add(int(VK_RETURN), kHotAlt);
    SetCurSel(0);
    filling = 0;
}

int HotKeyDlg::HotKeyCombo::Find(LPARAM data) {
    const int n = handle ? int(SendMessageA(handle, CB_GETCOUNT, 0, 0)) : 0;
    for (int i = 0; i < n; ++i)
        if (GetItemData(i) == data) return i;
    return -1;
}

void HotKeyDlg::HotKeyCombo::OnSelChange() {
    if (!filling) page->KeyChosen();
}

HotKeyDlg::HotKeyList::HotKeyList(HotKeyDlg* page) : Grid(page, kGrid) { columnCount = 1; }

const char* HotKeyDlg::HotKeyList::KeysCol::Text(int row) {
    auto* list = static_cast<HotKeyList*>(grid);
    if (row < 0 || size_t(row) >= list->set.size()) return "";
    const char* name = GetKeyName(list->set[size_t(row)].key, list->set[size_t(row)].modifiers);
    return name ? name : "";
}

// ---- The page ----

HotKeyDlg::HotKeyDlg(Window* owner_) : ChildDialog(owner_, kTemplate, kTemplate) {}

void HotKeyDlg::OnCreate() {
    ChildDialog::OnCreate();
    for (int g = 0;; ++g) {
        // The first empty group ends the list, so group ids must follow each other without a gap.
        if (CommandGroup(g).empty()) break;
        const int at = groups.AddString(LoadResString(kGroupNames + g));
        groups.SetItemData(g, at);
    }
    groups.SetCurSel(0);
    keys.Fill();
    commands.Fill(0);
    KeyChosen();
}

LPARAM HotKeyDlg::ChosenKey() {
    const int sel = CurSel(keys);
    return sel >= 0 ? keys.GetItemData(sel) : 0;
}

int HotKeyDlg::ChosenCommand() {
    const int sel = CurSel(commands);
    return sel >= 0 ? int(commands.GetItemData(sel)) : 0;
}

// Copies the matching entries out of the table. It has to run again after each change, or the grid
// would go on showing removed shortcuts; command 0 matches nothing.
void HotKeyDlg::FillAssignments() {
    grid.set.clear();
    const int command = ChosenCommand();
    for (const HotKeyDef& e : GetMenuStyle().keys)
        if (command && e.command == command) grid.set.push_back(e);
    grid.rowCount = int(grid.set.size());
    grid.currentRow = 0;
    if (grid.handle) grid.Refresh();
    EnableButton(unassign, !grid.set.empty(), grid);
}

void HotKeyDlg::KeyChosen() {
    const LPARAM data = ChosenKey();
    EnableButton(assign, data != 0, keys);
    std::string list;
    if (data) {
        const auto key = uint16_t(data & 0xFFFF), modifiers = uint16_t(data >> 16);
        char text[300];
        for (const HotKeyDef& e : GetMenuStyle().keys) {
            if (e.key != key || e.modifiers != modifiers) continue;
            LoadResStringTo(e.command + 1000, text, sizeof text);
            // Keeps the text at 511 characters or fewer: with 500 in the list a name of 10 still
            // fits with its newline, one of 11 ends the list.
            if (list.size() + strlen(text) + 1 >= kInUseLimit) break;
            list += text;
            list += '\n';
        }
    }
    if (handle) SetDlgItemTextA(handle, kInUse, list.c_str());
}

int HotKeyDlg::OnCommand(int id) {
    MenuStyle& style = GetMenuStyle();
    switch (id) {
    case kAssign: {
        const LPARAM data = ChosenKey();
        const int command = ChosenCommand();
        if (!data || !command) return 1;
        // Insert ignores a shortcut the command already has. The key list then returns to its
        // blank item, and KeyChosen turns Assign off.
        style.Insert(HotKeyDef{uint16_t(command), uint16_t(data & 0xFFFF), uint16_t(data >> 16)});
        FillAssignments();
        keys.SetCurSel(0);
        KeyChosen();
        UpdateMenuShortcuts(command);
        return 1;
    }
    case kUnassign: {
        if (grid.currentRow < 0 || size_t(grid.currentRow) >= grid.set.size()) return 1;
        // A copy, because FillAssignments rebuilds the grid's set before the command is used
        // again.
        const HotKeyDef def = grid.set[size_t(grid.currentRow)];
        style.Remove(def);
        FillAssignments();
        KeyChosen();
        UpdateMenuShortcuts(def.command);
        return 1;
    }
    case kReset:
        // SetDefaults refreshes the menu texts itself, so no UpdateMenuShortcuts call follows
        // here.
        style.SetDefaults();
        FillAssignments();
        KeyChosen();
        return 1;
    default: return ChildDialog::OnCommand(id);
    }
}

int HotKeyDlg::PreTranslate(MSG* msg, int* handled, int fromHook) {
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (PageKey(msg->wParam)) return 1;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (PageKey(msg->wParam)) {
            int modifiers = msg->message == WM_SYSKEYUP ? kHotAlt : 0;
            if (GetKeyState(VK_CONTROL) < 0) modifiers |= kHotCtrl;
            if (GetKeyState(VK_SHIFT) < 0) modifiers |= kHotShift;
            // A combination that is not listed, such as A alone or Ctrl+Alt+A, gives -1 and leaves
            // the selection as it was.
            const int at = keys.Find(KeyData(int(msg->wParam), modifiers));
            if (at >= 0) {
                keys.SetCurSel(at);
                KeyChosen();
            }
        }
        break;
    default: break;
    }
    return ChildDialog::PreTranslate(msg, handled, fromHook);
}
