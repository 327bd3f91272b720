// Menu objects and their items: creation, changes, queries, the window's
// bar and system menu.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "menus/Menu.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "window/Manager.h"

namespace platform::menu {

namespace {

// The table owns the menus, and handles are its keys. Each Menu is a separate allocation, so a
// Menu* stays good while others are added, until that menu is destroyed. An Item* is weaker: it
// points into a vector and is lost when items are inserted or erased.
struct Table {
    std::unordered_map<uintptr_t, std::unique_ptr<Menu>> menus;
    uintptr_t next = 0x40000;  // handles are never reused within a run
    std::unordered_map<HWND, HMENU> systemMenus;
};

Table& T() {
    // Made on first use and never deleted, so it is still there for code that runs during static
    // destruction.
    static Table* table = new Table();
    return *table;
}

HMENU NewMenu(bool popup) {
    // The hooks have to be in place before a menu exists, since they free it with its window and
    // on reset.
    InstallHooks();
    Table& t = T();
    auto m = std::make_unique<Menu>();
    m->handle = reinterpret_cast<HMENU>(t.next);
    t.next += 4;
    m->popup = popup;
    HMENU h = m->handle;
    t.menus[reinterpret_cast<uintptr_t>(h)] = std::move(m);
    return h;
}

// Builds an item from the arguments of AppendMenuA and its kin.
bool MakeItem(UINT flags, UINT_PTR id, const char* newItem, Item* item) {
    // The bits taken out tell how to find an item or what to do with it; they aren't state of the
    // item.
    item->flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
    if (flags & MF_POPUP) {
        // With MF_POPUP the id argument carries the submenu's handle, and the item's own id stays
        // 0.
        item->sub = reinterpret_cast<HMENU>(id);
        if (!Get(item->sub) || item->sub == nullptr) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return false;
        }
        // A menu from CreateMenu becomes a popup once it hangs under an item.
        Get(item->sub)->popup = true;
    } else {
        item->id = id;
    }
    if (flags & MF_SEPARATOR) {
        // MF_SEPARATOR wins over the other kinds, so a separator never holds a submenu or an id.
        item->flags &= ~(MF_POPUP | MF_BITMAP | MF_OWNERDRAW);
        item->sub = nullptr;
        item->id = 0;
    } else if (flags & MF_BITMAP) {
        // For bitmaps and owner-drawn items newItem isn't a string but a handle or a caller's
        // value, so it mustn't be read as text.
        item->bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(newItem));
    } else if (flags & MF_OWNERDRAW) {
        item->data = reinterpret_cast<ULONG_PTR>(newItem);
    } else if (newItem) {
        item->text = newItem;
    }
    return true;
}

// Whether `sub` is `menu` or holds it: a menu can't become its own submenu.
bool Contains(HMENU sub, HMENU menu) {
    // If A holds B, putting A under B calls Contains(A, B), which finds B among A's items, and the
    // insertion is refused.
    if (sub == menu) return true;
    Menu* m = Get(sub);
    if (!m) return false;
    for (const Item& i : m->items)
        if (i.sub && Contains(i.sub, menu)) return true;
    return false;
}

void DestroyTree(HMENU handle) {
    Table& t = T();
    auto it = t.menus.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.menus.end()) return;
    std::unique_ptr<Menu> m = std::move(it->second);
    // Taken out of the table before its submenus are visited: a submenu that leads back here, or
    // one held twice, is no longer found and the recursion ends.
    t.menus.erase(it);
    for (const Item& i : m->items)
        if (i.sub) DestroyTree(i.sub);
}

void WindowDestroying(HWND hwnd) {
    // For a child window GWL_ID is the control id, which could happen to equal a menu handle.
    if (!(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) {
        HMENU bar = reinterpret_cast<HMENU>(GetWindowLongPtrA(hwnd, GWL_ID));
        if (Get(bar)) DestroyTree(bar);
    }
    Table& t = T();
    auto it = t.systemMenus.find(hwnd);
    if (it != t.systemMenus.end()) {
        DestroyTree(it->second);
        t.systemMenus.erase(it);
    }
}

void Reset() {
    Table& t = T();
    // The table owns submenus directly, so no walk over the trees is needed. next keeps counting,
    // so handles from before the reset stay unknown.
    t.menus.clear();
    t.systemMenus.clear();
}

Item* FindIn(Menu* m, UINT item, UINT flags, Menu** holder, size_t* index, int depth) {
    // A position counts in this menu alone; submenus are searched just for commands.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (holder) *holder = m;
        if (index) *index = item;
        return &m->items[item];
    }
    // This level is searched before the submenus, so with duplicate ids the outer item wins. Popup
    // items and separators are passed over, as their id is 0.
    for (size_t k = 0; k < m->items.size(); ++k) {
        Item& i = m->items[k];
        if (!i.sub && !IsSeparator(i) && i.id == item) {
            if (holder) *holder = m;
            if (index) *index = k;
            return &i;
        }
    }
    if (depth > 32) return nullptr;  // a loop made through ModifyMenuA: stop
    for (Item& i : m->items)
        if (Menu* s = i.sub ? Get(i.sub) : nullptr)
            if (Item* found = FindIn(s, item, flags, holder, index, depth + 1)) return found;
    return nullptr;
}

// Only the frame is painted again, not the client area under it.
void Repaint(HWND hwnd) {
    if (platform::win::Window* w = platform::win::Get(hwnd)) w->frameDue = true;
}

}  // namespace

Menu* Get(HMENU handle) {
    auto& menus = T().menus;
    auto it = menus.find(reinterpret_cast<uintptr_t>(handle));
    return it == menus.end() ? nullptr : it->second.get();
}

Menu* GetOrFail(HMENU handle) {
    Menu* m = Get(handle);
    if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

Item* Find(HMENU menu, UINT item, UINT flags, Menu** holder, size_t* index) {
    // A bad handle sets the last error here, while an item that isn't found leaves it to the
    // caller.
    Menu* m = GetOrFail(menu);
    return m ? FindIn(m, item, flags, holder, index, 0) : nullptr;
}

void InstallHooks() {
    static bool installed = false;
    // A second registration would run the hooks twice, for example painting the bar twice.
    if (installed) return;
    installed = true;
    platform::win::ServiceHooks hooks;
    hooks.windowDestroying = WindowDestroying;
    hooks.defaultProc = DefaultProc;
    hooks.paintFrame = [](HWND hwnd, HDC dc) {
        if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) return;
        Menu* bar = Get(GetMenu(hwnd));
        if (bar) PaintBar(hwnd, dc, *bar, BarSelection(hwnd));
    };
    hooks.reset = Reset;
    platform::win::AddServiceHooks(hooks);
}

}  // namespace platform::menu

using namespace platform::menu;

HMENU CreateMenu() { return NewMenu(false); }

HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    if (!GetOrFail(menu)) return FALSE;
    DestroyTree(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return Get(menu) != nullptr; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* newItem) {
    // The largest position lies past the end, which InsertMenuA takes as "append".
    return InsertMenuA(menu, 0xFFFFFFFF, flags | MF_BYPOSITION, id, newItem);
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* newItem) {
    Menu* m = GetOrFail(menu);
    if (!m) return FALSE;
    Item item;
    // On a failure from here on the submenu isn't destroyed; it still belongs to the caller.
    if (!MakeItem(flags, id, newItem, &item)) return FALSE;
    if (item.sub && Contains(item.sub, menu)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Menu* holder = m;
    size_t index = m->items.size();
    if (flags & MF_BYPOSITION) {
        // In a menu of 3 items, position 1 puts the new one second, and position 9 leaves index at
        // 3, the end.
        if (position < m->items.size()) index = position;
    } else if (!Find(menu, position, MF_BYCOMMAND, &holder, &index)) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    holder->items.insert(holder->items.begin() + static_cast<long>(index), std::move(item));
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* newItem) {
    Item* old = Find(menu, position, flags);
    if (!old) {
        if (GetLastError() != ERROR_INVALID_MENU_HANDLE) SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    Item item;
    if (!MakeItem(flags, id, newItem, &item)) return FALSE;
    if (item.sub && Contains(item.sub, menu)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Read before the item is overwritten. Passing the same submenu again keeps it alive; a
    // replaced one is destroyed with its tree.
    HMENU gone = old->sub != item.sub ? old->sub : nullptr;
    // The highlight isn't among the arguments, so it is carried over.
    item.hilite = old->hilite;
    *old = std::move(item);
    if (gone) DestroyTree(gone);
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    Menu* holder;
    size_t index;
    if (!Find(menu, position, flags, &holder, &index)) {
        if (GetLastError() != ERROR_INVALID_MENU_HANDLE) SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    // The submenu of a removed item lives on under its handle, and the caller may attach it again
    // or destroy it.
    holder->items.erase(holder->items.begin() + static_cast<long>(index));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    Item* item = Find(menu, position, flags);
    // Read before RemoveMenu, because the erase leaves item pointing at another item or past the
    // end.
    HMENU sub = item ? item->sub : nullptr;
    if (!RemoveMenu(menu, position, flags)) return FALSE;
    if (sub) DestroyTree(sub);
    return TRUE;
}

DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    Item* i = Find(menu, item, flags);
    if (!i) return 0xFFFFFFFF;
    DWORD old = i->flags & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is 0, so it clears both bits: on a grayed item it answers 1, the old state. No
    // repaint is asked for; for a bar that takes DrawMenuBar.
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    Item* i = Find(menu, item, flags);
    if (!i) return 0xFFFFFFFF;
    DWORD old = i->flags & MF_CHECKED;
    i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = GetOrFail(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = GetOrFail(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFF;
    const Item& i = m->items[static_cast<size_t>(position)];
    // A popup item answers 0xFFFFFFFF like a bad position, and a separator answers 0.
    return i.sub ? 0xFFFFFFFF : static_cast<UINT>(i.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = GetOrFail(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    return m->items[static_cast<size_t>(position)].sub;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    Item* i = Find(menu, item, flags);
    if (!i) return 0xFFFFFFFF;
    UINT state = i->flags | (i->hilite ? UINT{MF_HILITE} : 0u);
    if (i->sub) {
        Menu* s = Get(i->sub);
        // For a popup the low byte holds the flags and the bits above it the item count: MF_POPUP
        // with 5 items gives 0x0510. A submenu that is gone counts as 0.
        state = (state & 0xFF) | (static_cast<UINT>(s ? s->items.size() : 0) << 8);
    }
    return state;
}

int GetMenuStringA(HMENU menu, UINT item, char* buffer, int bufferMax, UINT flags) {
    Item* i = Find(menu, item, flags);
    // Done before the item is checked, so the caller has a terminated string on failure too.
    if (buffer && bufferMax > 0) buffer[0] = 0;
    if (!i || (i->flags & (MF_BITMAP | MF_SEPARATOR | MF_OWNERDRAW))) return 0;
    if (!buffer) return static_cast<int>(i->text.size());
    if (bufferMax <= 0) return 0;
    // One byte is kept for the NUL: "&Close" into a buffer of 5 gives "&Clo" and answers 4.
    size_t n = std::min(i->text.size(), static_cast<size_t>(bufferMax - 1));
    std::memcpy(buffer, i->text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

HMENU GetMenu(HWND hwnd) {
    if (!IsWindow(hwnd) || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return nullptr;
    HMENU menu = reinterpret_cast<HMENU>(GetWindowLongPtrA(hwnd, GWL_ID));
    // The slot keeps the handle after DestroyMenu, so a bar that is no longer live counts as none.
    return Get(menu) ? menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    InstallHooks();
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Null is allowed and takes the bar away.
    if (menu && !GetOrFail(menu)) return FALSE;
    // The former bar isn't destroyed; from here its owner is the caller, as WindowDestroying frees
    // just the bar still attached.
    SetWindowLongPtrA(hwnd, GWL_ID, reinterpret_cast<LONG_PTR>(menu));
    // Position, size and order stay; SWP_FRAMECHANGED has the frame worked out again, since a bar
    // that comes or goes changes the client area.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Repaint(hwnd);
    return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Repaint(hwnd);
    return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Table& t = T();
    auto it = t.systemMenus.find(hwnd);
    // Reverting drops the changed menu and answers null; the next call without revert builds a
    // standard one.
    if (revert) {
        if (it != t.systemMenus.end()) {
            DestroyTree(it->second);
            t.systemMenus.erase(it);
        }
        return nullptr;
    }
    // The cached menu may have been destroyed through DestroyMenu; then a new one is built and
    // replaces the entry below.
    if (it != t.systemMenus.end() && Get(it->second)) return it->second;
    bool mdiChild = GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD;
    HMENU m = CreatePopupMenu();
    Get(m)->systemOf = hwnd;
    AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING, SC_CLOSE, mdiChild ? "&Close\tCtrl+F4" : "&Close\tAlt+F4");
    if (mdiChild) {
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
    }
    t.systemMenus[hwnd] = m;
    return m;
}
