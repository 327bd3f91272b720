// Menus built at run time from compact templates (resource type 26), their texts from the string table, with
// command states and shortcut texts kept current.
#include "gui/MenuCfg.h"

#include <cstdio>
#include <cstring>

#include "core/Resources.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "gui/Window.h"
#include "platform/resources.h"
#include "platform/input.h"
#include "platform/mdi.h"

namespace {

const char* const kMenuTemplate = MAKEINTRESOURCEA(26);
// Head of a linked list of the living MenuCfg objects, newest first. It is initialised at compile
// time, so a MenuCfg constructed during static initialisation already finds it null.
constinit MenuCfg* menuHead = nullptr;

// Rounds down to the hundred, so 1234 gives 1200. That number stands for a whole popup when its
// state or its help is asked for.
int Group(int id) { return id / 100 * 100; }

// The first command of a popup, searched depth first; 0 when none.
int FirstCommand(HMENU popup) {
    int n = GetMenuItemCount(popup);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = GetSubMenu(popup, i)) {
            // A submenu without commands yields 0, and the search goes on with the next item.
            if (int id = FirstCommand(sub)) return id;
        } else if (!(GetMenuState(popup, i, MF_BYPOSITION) & MF_SEPARATOR)) {
            return static_cast<int>(GetMenuItemID(popup, i));
        }
    }
    return 0;
}

// Asks the focus window and its parents; never a window behind the
// running modal dialog.
int AskCommandState(int id) {
    int state = 0;
    HWND focus = GetFocus();
    Window* modal = ModalDialog();
    if (modal) {
        bool inside = false;
        for (HWND h = focus; h && !inside; h = GetParent(h)) inside = h == modal->handle;
        // With the focus outside the running dialog nobody is asked, and the command comes out
        // greyed.
        if (!inside) return 0;
    }
    // The search goes outwards from the focus, and the first window that answers decides. When
    // none does, the result is 0: greyed and unchecked.
    for (HWND h = focus; h; h = GetParent(h)) {
        if (Window* w = Window::FromHandle(h); w && w->CommandState(id, &state)) return state;
        if (modal && h == modal->handle) break;
    }
    return 0;
}

// Index after the subtree of the item at i (a popup's children included).
size_t SkipItem(const std::vector<MenuItem>& items, size_t i) {
    // The items form a flat list in which a popup's children follow it directly and the last of
    // each level carries kItemLast. For popup, a, b (last), c, skipping index 0 gives 3.
    if (!(items[i].flags & kItemPopup)) return i + 1;
    size_t j = i + 1;
    while (j < items.size()) {
        // The flag is read before j moves on, because a last child that is itself a popup ends
        // this level only after its own subtree.
        bool last = items[j].flags & kItemLast;
        j = SkipItem(items, j);
        if (last) break;
    }
    return j;
}

// Indices of the direct children of the level starting at first.
std::vector<size_t> LevelItems(const std::vector<MenuItem>& items, size_t first) {
    std::vector<size_t> level;
    for (size_t i = first; i < items.size();) {
        // For popup, a, b (last), c (last), the level starting at 0 is {0, 3}, while the level
        // starting at 1 is {1, 2}.
        level.push_back(i);
        bool last = items[i].flags & kItemLast;
        i = SkipItem(items, i);
        if (last) break;
    }
    return level;
}

}  // namespace

void MenuCommandText(int id, char* buffer, size_t size) {
    // The text of command 1234 is string 2234. The limit of 256 leaves room for a shortcut in the
    // callers' 300-byte buffers, and a string that is not found leaves the text empty.
    if (!LoadResStringTo(id + 1000, buffer, size > 256 ? 256 : size)) buffer[0] = 0;
    // The tab makes Windows set the keys in a column of their own; snprintf cuts them at the end
    // of the buffer if need be.
    if (const char* keys = Shell().GetHotKeyText(id); keys && *keys) {
        size_t used = strlen(buffer);
        snprintf(buffer + used, size - used, "\t%s", keys);
    }
}

// Reads one level of the flat list and returns whether it held a command. The position is passed
// by reference, so a nested call leaves it just past the popup's subtree. A null menu makes a dry
// run that creates nothing.
bool BuildMenuItems(HMENU menu, const MenuItem*& it, const MenuItem* end) {
    bool any = false, lastSeparator = false;
    char text[300];
    while (it < end) {
        // A copy, because the test for kItemLast at the end needs this item's flags after a nested
        // call has moved the position on.
        MenuItem item = *it++;
        if (item.flags & kItemPopup) {
            HMENU sub = menu ? CreatePopupMenu() : nullptr;
            if (BuildMenuItems(sub, it, end)) {
                if (menu) {
                    // A context menu's popup header is never shown.
                    if (!LoadOptionalResStringTo(item.id + 1000, text, 256)) text[0] = 0;
                    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text);
                }
                any = true;
                lastSeparator = false;
            } else if (sub) {
                // An empty popup was never attached to a parent that would destroy it, so it is
                // destroyed here.
                DestroyMenu(sub);
            }
        } else if (item.flags & kItemSeparator) {
            // A separator counts only after a shown item, so leading and doubled ones disappear.
            if (any && !lastSeparator) {
                if (menu) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
                lastSeparator = true;
            }
        } else {
            if (menu) {
                MenuCommandText(item.id, text, sizeof text);
                AppendMenuA(menu, MF_STRING, item.id, text);
            }
            any = true;
            lastSeparator = false;
        }
        if (item.flags & kItemLast) break;
    }
    return any;
}

// Appends to what the target already holds. Grey and check marks are not copied; OnInitMenu sets
// them when a popup opens.
void CopyMenuItems(HMENU from, HMENU to) {
    int n = GetMenuItemCount(from);
    char text[256];
    for (int i = 0; i < n; ++i) {
        // A popup's state carries its item count in the high byte, which
        // may look like MF_SEPARATOR: popups are told by their submenu.
        HMENU sub = GetSubMenu(from, i);
        UINT state = GetMenuState(from, i, MF_BYPOSITION);
        if (!sub && (state & MF_SEPARATOR)) {
            AppendMenuA(to, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        GetMenuStringA(from, i, text, sizeof text, MF_BYPOSITION);
        if (sub) {
            // A popup belongs to the menu it hangs in and is destroyed with it, so each target
            // gets its own deep copy rather than the same handle.
            HMENU copy = CreatePopupMenu();
            CopyMenuItems(sub, copy);
            AppendMenuA(to, MF_POPUP, reinterpret_cast<UINT_PTR>(copy), text);
        } else {
            AppendMenuA(to, MF_STRING, GetMenuItemID(from, i), text);
        }
    }
}

// Rewrites the label of one command throughout the menu tree, or of all of them when id is 0.
void UpdateMenuShortcutText(HMENU menu, int id) {
    int n = GetMenuItemCount(menu);
    char text[300];
    for (int i = 0; i < n; ++i) {
        // A popup's state carries its item count in the high byte, which
        // may look like MF_SEPARATOR: popups are told by their submenu.
        if (HMENU sub = GetSubMenu(menu, i)) {
            UpdateMenuShortcutText(sub, id);
            continue;
        }
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        if (state & (MF_BITMAP | MF_SEPARATOR)) continue;
        int command = static_cast<int>(GetMenuItemID(menu, i));
        if (id && command != id) continue;
        MenuCommandText(command, text, sizeof text);
        // Keep the grey and check marks the item had.
        ModifyMenuA(menu, i, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)), command, text);
    }
}

void UpdateMenuShortcuts(int id) {
    // Menus not built yet are passed over, since building them fetches the current keys anyway.
    for (MenuCfg* m = menuHead; m; m = m->next)
        if (m->handle) UpdateMenuShortcutText(m->handle, id);
}

// ---- Menu ----

Menu::~Menu() {
    if (handle) DestroyMenu(handle);
}

int Menu::CommandHelpTopic(int id) {
    switch (id) {
        case SC_SIZE: return 12;
        case SC_MOVE: return 15;
        case SC_CLOSE: return 10;
        case SC_TASKLIST: return 13;
        default: return id;
    }
}

HMENU Menu::Load() {
    // Must come first, or a handle that Windows has already destroyed would be returned as if it
    // were still alive.
    DropDestroyedHandle();
    if (!handle) handle = LoadLanguageMenu(static_cast<uint16_t>(resourceId));
    return handle;
}

void Menu::DropDestroyedHandle() {
    // The handle may have gone behind this object's back (destroyed with a
    // window that held it as its bar, or with every menu): build it anew.
    if (handle && !IsMenu(handle)) handle = nullptr;
}

LRESULT Menu::OnInitMenu(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITMENUPOPUP: {
            auto popup = reinterpret_cast<HMENU>(wParam);
            // Returning here leaves the marks of a system menu to Windows.
            if (HIWORD(lParam) || GetMenuItemID(popup, 0) == SC_RESTORE) return 0;  // a system menu
            int n = GetMenuItemCount(popup);
            for (int i = 0; i < n; ++i) {
                UINT flags = GetMenuState(popup, i, MF_BYPOSITION);
                if (flags & MF_SEPARATOR) continue;
                int state;
                if (HMENU sub = GetSubMenu(popup, i)) {
                    int first = FirstCommand(sub);
                    // A popup is asked about by its group number. One that holds no command at all
                    // has nobody to ask and stays enabled.
                    state = first ? AskCommandState(Group(first)) : 1;
                } else {
                    state = AskCommandState(static_cast<int>(GetMenuItemID(popup, i)));
                }
                // Bit 1 enables and bit 2 checks: 3 is enabled with a check mark, 2 is checked but
                // greyed, 0 is neither.
                EnableMenuItem(popup, i, MF_BYPOSITION | ((state & 1) ? MF_ENABLED : MF_GRAYED));
                CheckMenuItem(popup, i, MF_BYPOSITION | ((state & 2) ? MF_CHECKED : MF_UNCHECKED));
            }
            return 0;
        }
        case WM_MENUSELECT: {
            // Moving to another item forgets an F1 press still waiting for its release.
            f1Down = 0;
            UINT flags = HIWORD(wParam);
            // The menu closed: its hint goes with it.
            if (flags == 0xFFFF && !lParam) {
                Shell().ShowMenuHint(0);
                return 0;
            }
            if (flags == 0xFFFF || flags == 0) return 0;
            int id = LOWORD(wParam);
            if (flags & MF_POPUP) {
                // For a popup the low word is a position in the parent menu, not a command. It is
                // turned into the group of the popup's first command, such as 1200 for 1234.
                HMENU sub = GetSubMenu(reinterpret_cast<HMENU>(lParam), id);
                id = sub ? Group(FirstCommand(sub)) : 0;
            } else if (!(flags & MF_HILITE)) {
                return 0;
            }
            helpTopic = CommandHelpTopic(id);
            if (!helpTopic) helpTopic = Shell().HelpTopicOfCommand(static_cast<WPARAM>(id));
            if (helpTopic) Shell().ShowMenuHint(helpTopic);
            return 0;
        }
        case WM_ENTERIDLE:
            // Help opens when F1 is let go: one idle message notes the key as down and a later one
            // finds it up. Holding the key therefore doesn't open help again and again.
            if (GetKeyState(VK_F1) < 0) {
                f1Down = 1;
            } else if (f1Down) {
                f1Down = 0;
                if (helpTopic) Shell().ShowHelpTopic(helpTopic);
            }
            return 0;
        default: return 0;
    }
}

void Menu::CopyFrom(MenuCfg& other) {
    HMENU source = other.Load();
    if (handle) DestroyMenu(handle);
    // The old menu is replaced even when the source could not be loaded, which leaves an empty
    // one.
    handle = CreateMenu();
    if (source) CopyMenuItems(source, handle);
}

void Menu::CopyPopupFrom(MenuCfg& other) {
    HMENU source = other.Load();
    HMENU own = Load();
    if (!source || !own) return;
    // The items are added after those already in the first popup, so a second call adds them a
    // second time.
    if (HMENU from = GetSubMenu(source, 0), to = GetSubMenu(own, 0); from && to) CopyMenuItems(from, to);
}

// ---- MenuCfg ----

MenuCfg::MenuCfg(int resourceId_) : Menu(resourceId_), next(menuHead) { menuHead = this; }

MenuCfg::~MenuCfg() {
    // Walks the links rather than the objects, so that removing the head needs no special case.
    for (MenuCfg** link = &menuHead; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

void MenuCfg::LoadTemplate() {
    // Read once only: InsertItem and DeleteItem change items, and reading the resource again would
    // lose their edits.
    if (!items.empty()) return;
    uint32_t size = 0;
    HGLOBAL data = FindResourceData(static_cast<uint16_t>(resourceId), kMenuTemplate, &size);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(data));
    // Each item takes four bytes, the id and then the flags, low byte first: D2 04 is 1234. A
    // remainder of fewer than four bytes is ignored.
    std::vector<MenuItem> all(size / 4);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = MenuItem{static_cast<uint16_t>(bytes[4 * i] | bytes[4 * i + 1] << 8),
                          static_cast<uint16_t>(bytes[4 * i + 2] | bytes[4 * i + 3] << 8)};
    // The template ends with the item that closes level 1.
    size_t length = 0;
    for (size_t i = 0; i < all.size();) {
        bool last = all[i].flags & kItemLast;
        i = SkipItem(all, i);
        // Set after the skip, so a popup closing the bar keeps its children while whatever follows
        // in the resource is cut off.
        length = i;
        if (last) break;
    }
    all.resize(length);
    items = std::move(all);
    // The list is already stored here, so a call from AfterLoad back into LoadTemplate finds it
    // filled and returns at once.
    AfterLoad();
}

HMENU MenuCfg::Load() {
    LoadTemplate();
    DropDestroyedHandle();
    // Built from the current list, so edits made while there was no live menu are included.
    if (!handle) {
        handle = CreateMenu();
        const MenuItem* it = items.data();
        BuildMenuItems(handle, it, items.data() + items.size());
    }
    return handle;
}

int MenuCfg::LivePopupPosition(int k) {
    int shift = 0;
    // A maximised child puts its icon in front of the frame's own menu bar and moves the popups
    // right by one. Where each popup holds a command, number 2 is then found at position 3.
    if (MDIframe* frame = Shell().MainWindow(); frame && frame->frameMenu == this && frame->client.handle) {
        BOOL maximised = FALSE;
        SendMessageA(frame->client.handle, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised));
        shift = maximised ? 1 : 0;
    }
    std::vector<size_t> tops = LevelItems(items, 0);
    int position = shift;
    for (int i = 0; i < k && i < static_cast<int>(tops.size()); ++i) {
        const MenuItem* it = &items[tops[i]];
        if (BuildMenuItems(nullptr, it, items.data() + items.size())) ++position;
    }
    return position;
}

// Changes the list and, if there is one, the live menu, so the item survives a later rebuild. An
// index out of range is moved to the nearest popup, whereas DeleteItem ignores it.
void MenuCfg::InsertItem(int k, int id, const char* text, int atEnd) {
    LoadTemplate();
    std::vector<size_t> tops = LevelItems(items, 0);
    if (tops.empty()) return;
    if (k >= static_cast<int>(tops.size())) k = static_cast<int>(tops.size()) - 1;
    if (k < 0) k = 0;
    size_t popup = tops[k];
    if (!(items[popup].flags & kItemPopup)) return;
    // Worked out while the list still matches the live menu, before the insertion below.
    int live = LivePopupPosition(k);
    std::vector<size_t> children = LevelItems(items, popup + 1);
    bool exists = false;
    size_t lastSeparator = 0;
    bool hasSeparator = false;
    for (size_t c : children) {
        // A command already in this popup is not added twice; only its text is replaced.
        if (!(items[c].flags & (kItemPopup | kItemSeparator)) && items[c].id == id) exists = true;
        if (items[c].flags & kItemSeparator) {
            lastSeparator = c;
            hasSeparator = true;
        }
    }
    bool beforeSeparator = !atEnd && hasSeparator;
    if (!exists) {
        auto newId = static_cast<uint16_t>(id);
        if (beforeSeparator) {
            items.insert(items.begin() + static_cast<ptrdiff_t>(lastSeparator), MenuItem{newId, 0});
        } else {
            // The end mark has to move from the old last child to the new item, or LevelItems
            // would stop short of it. The insertion point lies past the old child's subtree, in
            // case that child is a popup.
            size_t lastChild = children.back();
            size_t after = SkipItem(items, lastChild);
            items[lastChild].flags &= static_cast<uint16_t>(~kItemLast);
            items.insert(items.begin() + static_cast<ptrdiff_t>(after), MenuItem{newId, kItemLast});
        }
    }
    RemoveStringOverride(id + 1000);
    // Stored under the number MenuCommandText loads, and before the label is made below. It is
    // stored without a live menu too, for the time when one is built.
    SetStringOverride(id + 1000, text);
    if (!handle) return;
    HMENU livePopup = GetSubMenu(handle, live);
    if (!livePopup) return;
    char label[300];
    MenuCommandText(id, label, sizeof label);
    if (exists) {
        ModifyMenuA(livePopup, static_cast<UINT>(id), MF_BYCOMMAND | MF_STRING, static_cast<UINT_PTR>(id), label);
        return;
    }
    int n = GetMenuItemCount(livePopup), separatorAt = -1;
    // Looks for the last separator from the end. The live popup may lack the one in the list, as
    // building drops leading and doubled ones; the item is then appended.
    for (int i = n - 1; i >= 0 && beforeSeparator && separatorAt < 0; --i)
        if (GetMenuState(livePopup, i, MF_BYPOSITION) & MF_SEPARATOR) separatorAt = i;
    if (separatorAt >= 0)
        InsertMenuA(livePopup, static_cast<UINT>(separatorAt), MF_BYPOSITION | MF_STRING, static_cast<UINT_PTR>(id), label);
    else
        AppendMenuA(livePopup, MF_STRING, static_cast<UINT_PTR>(id), label);
}

void MenuCfg::DeleteItem(int k, int id) {
    LoadTemplate();
    std::vector<size_t> tops = LevelItems(items, 0);
    if (k < 0 || k >= static_cast<int>(tops.size()) || !(items[tops[k]].flags & kItemPopup)) return;
    int live = LivePopupPosition(k);
    std::vector<size_t> children = LevelItems(items, tops[k] + 1);
    for (size_t n = 0; n < children.size(); ++n) {
        size_t c = children[n];
        if (items[c].flags & (kItemPopup | kItemSeparator) || items[c].id != id) continue;
        if (children.size() == 1) {
            // A popup keeps one child to stay well formed: a lone separator,
            // which building drops.
            items[c] = MenuItem{0, static_cast<uint16_t>(kItemSeparator | kItemLast)};
        } else {
            // When the closing item goes, its end mark passes to the child before it, or this
            // level would run on into the next popup.
            if ((items[c].flags & kItemLast) && n > 0) items[children[n - 1]].flags |= kItemLast;
            items.erase(items.begin() + static_cast<ptrdiff_t>(c));
        }
        // The erase has shifted the list, so the remaining indices in children no longer hold.
        break;
    }
    RemoveStringOverride(id + 1000);
    if (handle)
        if (HMENU livePopup = GetSubMenu(handle, live)) DeleteMenu(livePopup, static_cast<UINT>(id), MF_BYCOMMAND);
}
