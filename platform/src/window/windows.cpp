// Creating and destroying windows, the window tree, window longs,
// properties, text and enabling.
#include <algorithm>
#include <cstring>

#include "mdi/Mdi.h"
#include "window/Manager.h"

using namespace platform::win;

namespace {

HWND NewHandle() {
    Manager& m = M();
    // Handles stay unique in their low 16 bits for a long time: some callers
    // compare only the low word of a handle packed into a message.
    for (;;) {
        uintptr_t h = m.nextHandle;
        m.nextHandle += 2;
        if (m.nextHandle > 0x7FFFFFF0) m.nextHandle = 0x10020;
        if (!m.windows.count(h)) return reinterpret_cast<HWND>(h);
    }
}

void Unlink(Window* w) {
    if (!w->parent) return;
    auto& list = w->parent->children;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// New top-level windows go on top, new children at the bottom, so that
// children enumerate in the order they were made (dialog tab order).
void Link(Window* w, Window* parent) {
    w->parent = parent;
    if (parent == M().desktop)
        parent->children.insert(parent->children.begin(), w);
    else
        parent->children.push_back(w);
}

void SendDestroy(Window* w) {
    if (!w->alive) return;
    Call(w, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    for (Window* c : w->children) kids.push_back(c->handle);
    for (HWND h : kids)
        if (Window* c = Get(h)) {
            c->destroying = true;
            SendDestroy(c);
        }
}

void Free(Window* w) {
    Manager& m = M();
    std::vector<HWND> kids;
    for (Window* c : w->children) kids.push_back(c->handle);
    for (HWND h : kids)
        if (Window* c = Get(h)) Free(c);
    if (!w->alive) return;
    ForgetWindow(w->handle);
    CaretWindowGone(w->handle);
    Call(w, WM_NCDESTROY, 0, 0);
    if (!w->alive) return;
    // Children created during WM_NCDESTROY go with the window.
    while (!w->children.empty()) {
        Window* c = w->children.front();
        Free(c);
        if (!w->children.empty() && w->children.front() == c) Unlink(c);
    }
    w->alive = false;
    w->props.clear();
    ReleaseWindowDCs(w->handle);
    if (m.focus == w->handle) m.focus = nullptr;
    if (m.active == w->handle) m.active = nullptr;
    if (m.capture == w->handle) m.capture = nullptr;
    if (m.lastClick.hwnd == w->handle) m.lastClick.valid = false;
    for (auto& [h, other] : m.windows)
        if (other->owner == w) other->owner = nullptr;
    Unlink(w);
    if (w->cls) --w->cls->windows;
    bool top = w->parent == m.desktop;
    auto it = m.windows.find(reinterpret_cast<uintptr_t>(w->handle));
    m.graveyard.push_back(std::move(it->second));
    m.windows.erase(it);
    if (top) m.backend->TopLevelChanged(w);
}

}  // namespace

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parentHandle, HMENU menuOrId, HINSTANCE instance, void* param) {
    Manager& m = M();
    WindowClass* cls = FindClass(className);
    if (!cls || cls->system) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parent = nullptr;
    Window* owner = nullptr;
    if (parentHandle && !(parent = GetOrFail(parentHandle))) return nullptr;
    if (style & WS_CHILD) {
        if (!parent) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
    } else {
        // The parent argument of a top-level window names its owner, which is
        // always a top-level window itself.
        if (parent && parent != m.desktop) owner = Root(parent);
        parent = m.desktop;
    }
    bool overlapped = !(style & (WS_CHILD | WS_POPUP));
    if (overlapped) style |= WS_CAPTION | WS_CLIPSIBLINGS;

    SIZE screen = m.backend->ScreenSize();
    if (overlapped) {
        if (x == CW_USEDEFAULT) {
            int step = 22 * (m.createdTopLevels++ % 8);
            x = 20 + step;
            y = 20 + step;
        }
        if (width == CW_USEDEFAULT) {
            width = screen.cx * 3 / 4;
            height = screen.cy * 3 / 4;
        }
    } else {
        // An MDI child made directly takes the client's default place and
        // size, as one made through WM_MDICREATE does.
        int dx = 0, dy = 0, dcx = 0, dcy = 0;
        if ((exStyle & WS_EX_MDICHILD) && (x == CW_USEDEFAULT || width == CW_USEDEFAULT) &&
            platform::mdi::DefaultChildRect(parent->handle, &dx, &dy, &dcx, &dcy)) {
            if (x == CW_USEDEFAULT) {
                x = dx;
                y = dy;
            }
            if (width == CW_USEDEFAULT) {
                width = dcx;
                height = dcy;
            }
        }
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
    }
    if (y == CW_USEDEFAULT) y = 0;
    if (height == CW_USEDEFAULT) height = 0;

    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    w->handle = NewHandle();
    w->cls = cls;
    w->owner = owner;
    w->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
    w->exStyle = exStyle;
    w->proc = cls->proc;
    w->instance = instance;
    w->id = reinterpret_cast<LONG_PTR>(menuOrId);
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->normal = w->rect;
    ++cls->windows;
    m.windows[reinterpret_cast<uintptr_t>(w->handle)] = std::move(owned);
    Link(w, parent);
    HWND hwnd = w->handle;
    if (IsTopLevel(w)) w->backing = std::make_shared<Bitmap>(Width(w->rect), Height(w->rect), 0xFFFFFFFF);

    if (overlapped || (style & WS_THICKFRAME)) {
        MINMAXINFO mmi;
        FillMinMaxInfo(w, &mmi);
        if (!Get(hwnd)) return nullptr;
        int cx = std::clamp<int>(Width(w->rect), mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        int cy = std::clamp<int>(Height(w->rect), mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
        w->normal = w->rect;
        if (w->backing) w->backing->Resize(cx, cy, 0xFFFFFFFF);
    }

    CREATESTRUCTA cs{param,
                     instance,
                     menuOrId,
                     parentHandle,
                     Height(w->rect),
                     Width(w->rect),
                     w->rect.top,
                     w->rect.left,
                     static_cast<LONG>(style),
                     windowName,
                     className,
                     exStyle};
    if (!Call(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (Get(hwnd)) {
            w->destroying = true;
            Free(w);
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!Get(hwnd)) return nullptr;
    w->client = CalcClient(w, w->rect, true);
    if (!Get(hwnd)) return nullptr;
    if (Call(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!Get(hwnd)) return nullptr;
    Call(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(w->client), Height(w->client)));
    if (!Get(hwnd)) return nullptr;
    Call(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
    if (!Get(hwnd)) return nullptr;
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY) && w->parent != m.desktop)
        Call(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, w->id), reinterpret_cast<LPARAM>(hwnd));
    if (!Get(hwnd)) return nullptr;
    if (style & WS_DISABLED) w->style |= WS_DISABLED;
    if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
        ChangeState(w, (style & WS_MINIMIZE) ? ShowState::Minimized : ShowState::Maximized,
                    SWP_NOACTIVATE | SWP_NOZORDER);
        if (!Get(hwnd)) return nullptr;
    }
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return Get(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    Manager& m = M();
    Window* w = GetOrFail(hwnd);
    if (!w) return FALSE;
    if (w == m.desktop) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Owned windows go first.
    std::vector<HWND> owned;
    for (auto& [h, other] : m.windows)
        if (other->owner == w && other->alive) owned.push_back(other->handle);
    for (HWND h : owned) DestroyWindow(h);
    if (!Get(hwnd)) return TRUE;
    for (size_t i = 0; i < m.serviceHooks.size(); ++i)
        if (m.serviceHooks[i].windowDestroying) m.serviceHooks[i].windowDestroying(hwnd);
    if (!Get(hwnd)) return TRUE;
    if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && w->parent != m.desktop)
        Call(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id), reinterpret_cast<LPARAM>(hwnd));
    if (!Get(hwnd)) return TRUE;
    bool wasVisible = Visible(w);
    LeaveWindow(w, true);
    if (!Get(hwnd)) return TRUE;
    w->style &= ~WS_VISIBLE;
    if (wasVisible) Expose(w->parent, w->rect);
    SendDestroy(w);
    if (Get(hwnd)) Free(w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Get(hwnd) != nullptr; }

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

// ---- Window longs ----

namespace {

LONG_PTR GetLong(Window* w, int index) {
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: {
        Window* p = (w->style & WS_CHILD) ? w->parent : w->owner;
        return p && p != M().desktop ? reinterpret_cast<LONG_PTR>(p->handle) : 0;
    }
    case GWL_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWL_USERDATA: return w->userData;
    }
    LONG_PTR v = 0;
    if (index < 0 || static_cast<size_t>(index) + sizeof v > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    std::memcpy(&v, &w->extra[static_cast<size_t>(index)], sizeof v);
    return v;
}

struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};

LONG_PTR SetLong(Window* w, int index, LONG_PTR value) {
    HWND hwnd = w->handle;
    switch (index) {
    case GWL_WNDPROC: {
        LONG_PTR old = reinterpret_cast<LONG_PTR>(w->proc);
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    }
    case GWL_HINSTANCE: {
        LONG_PTR old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    }
    case GWL_HWNDPARENT: {
        LONG_PTR old = GetLong(w, index);
        if (w->style & WS_CHILD) {
            SetParent(hwnd, reinterpret_cast<HWND>(value));
        } else {
            Window* o = Get(reinterpret_cast<HWND>(value));
            w->owner = o ? Root(o) : nullptr;
        }
        return old;
    }
    case GWL_ID: {
        LONG_PTR old = w->id;
        w->id = value;
        return old;
    }
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
        STYLESTRUCT ss{field, static_cast<DWORD>(value)};
        Call(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        if (!Get(hwnd)) return 0;
        DWORD old = field;
        field = ss.styleNew;
        ss.styleOld = old;
        Call(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        return static_cast<LONG_PTR>(static_cast<LONG>(old));
    }
    case GWL_USERDATA: {
        LONG_PTR old = w->userData;
        w->userData = value;
        return old;
    }
    }
    LONG_PTR old = GetLong(w, index);
    if (index < 0 || static_cast<size_t>(index) + sizeof value > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    std::memcpy(&w->extra[static_cast<size_t>(index)], &value, sizeof value);
    return old;
}

bool PointerIndex(int index) { return index == GWL_WNDPROC || index == GWL_HINSTANCE || index == GWL_HWNDPARENT; }

}  // namespace

LONG GetWindowLongA(HWND hwnd, int index) {
    Window* w = GetOrFail(hwnd);
    if (!w) return 0;
    if (PointerIndex(index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (index >= 0) {
        LONG v = 0;
        if (static_cast<size_t>(index) + sizeof v > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        std::memcpy(&v, &w->extra[static_cast<size_t>(index)], sizeof v);
        return v;
    }
    return static_cast<LONG>(GetLong(w, index));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    Window* w = GetOrFail(hwnd);
    if (!w) return 0;
    if (PointerIndex(index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (index >= 0) {
        LONG old = 0;
        if (static_cast<size_t>(index) + sizeof value > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        std::memcpy(&old, &w->extra[static_cast<size_t>(index)], sizeof old);
        std::memcpy(&w->extra[static_cast<size_t>(index)], &value, sizeof value);
        return old;
    }
    return static_cast<LONG>(SetLong(w, index, value));
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    Window* w = GetOrFail(hwnd);
    return w ? GetLong(w, index) : 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = GetOrFail(hwnd);
    return w ? SetLong(w, index, value) : 0;
}

// ---- The tree ----

HWND GetDesktopWindow() { return M().desktop->handle; }

HWND GetParent(HWND hwnd) {
    Window* w = GetOrFail(hwnd);
    if (!w) return nullptr;
    Window* p = (w->style & WS_CHILD) ? w->parent : w->owner;
    return p ? p->handle : nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
    Manager& m = M();
    Window* w = GetOrFail(child);
    if (!w || w == m.desktop) return nullptr;
    Window* p = newParent ? GetOrFail(newParent) : m.desktop;
    if (!p) return nullptr;
    if (IsDescendant(w, p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Window* old = w->parent;
    bool visible = Visible(w);
    if (visible) Expose(old, w->rect);
    bool wasTop = IsTopLevel(w);
    Unlink(w);
    // A window that changes parent keeps its position in the new parent's
    // coordinates and goes on top of its new siblings.
    w->parent = p;
    p->children.insert(p->children.begin(), w);
    if (IsTopLevel(w) && !w->backing) {
        w->backing = std::make_shared<Bitmap>(Width(w->rect), Height(w->rect), 0xFFFFFFFF);
    } else if (!IsTopLevel(w)) {
        w->backing.reset();
    }
    if (wasTop || IsTopLevel(w)) m.backend->TopLevelChanged(w);
    if (Visible(w)) Invalidate(w, nullptr, true, true, Children::All);
    return old == m.desktop ? m.desktop->handle : old->handle;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Manager& m = M();
    Window* w = GetOrFail(hwnd);
    if (!w || w == m.desktop) return nullptr;
    switch (flags) {
    case GA_PARENT: return w->parent->handle;
    case GA_ROOT: return Root(w)->handle;
    case GA_ROOTOWNER: {
        Window* r = Root(w);
        while (r->owner) r = Root(r->owner);
        return r->handle;
    }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    Window* w = GetOrFail(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    if (cmd == GW_OWNER) return w->owner ? w->owner->handle : nullptr;
    if (!w->parent) return nullptr;
    auto& sib = w->parent->children;
    auto it = std::find(sib.begin(), sib.end(), w);
    switch (cmd) {
    case GW_HWNDFIRST: return sib.front()->handle;
    case GW_HWNDLAST: return sib.back()->handle;
    case GW_HWNDNEXT: return it + 1 != sib.end() ? (*(it + 1))->handle : nullptr;
    case GW_HWNDPREV: return it != sib.begin() ? (*(it - 1))->handle : nullptr;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : M().desktop->handle, GW_CHILD); }

BOOL IsChild(HWND parent, HWND hwnd) {
    Window* p = Get(parent);
    Window* w = Get(hwnd);
    if (!p || !w || p == w) return FALSE;
    for (w = w->parent; w && w != M().desktop; w = w->parent)
        if (w == p) return TRUE;
    return FALSE;
}

HWND GetDlgItem(HWND parent, int id) {
    Window* p = GetOrFail(parent);
    if (!p) return nullptr;
    for (Window* c : p->children)
        if (c->id == id) return c->handle;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = GetOrFail(hwnd);
    return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

HWND FindWindowA(const char* className, const char* windowName) {
    std::string key = className ? NameKey(className) : std::string();
    for (Window* w : M().desktop->children) {
        if (className && NameKey(w->cls->name.c_str()) != key) continue;
        if (windowName && w->text != windowName) continue;
        return w->handle;
    }
    if (className && !windowName)
        if (HWND other = FindForeignWindow(className)) return other;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    std::vector<HWND> list;
    for (Window* w : M().desktop->children) list.push_back(w->handle);
    for (HWND h : list)
        if (Get(h) && !proc(h, lParam)) return FALSE;
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    Window* p = parent ? GetOrFail(parent) : M().desktop;
    if (!p) return FALSE;
    std::vector<HWND> list;
    std::function<void(Window*)> walk = [&](Window* w) {
        for (Window* c : w->children) {
            list.push_back(c->handle);
            walk(c);
        }
    };
    walk(p);
    for (HWND h : list)
        if (Get(h) && !proc(h, lParam)) return FALSE;
    return TRUE;
}

// ---- State ----

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && Visible(w);
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Manager& m = M();
    Window* w = GetOrFail(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        Call(w, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        Call(w, WM_CANCELMODE, 0, 0);
        if (!Get(hwnd)) return FALSE;
        w->style |= WS_DISABLED;
        Window* f = Get(m.focus);
        if (f && IsDescendant(w, f)) SetFocus(nullptr);
        if (Get(hwnd)) Call(w, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled;
}

BOOL IsIconic(HWND hwnd) {
    if (uint64_t id = ForeignId(hwnd)) return ForeignIsIconic(id);
    Window* w = Get(hwnd);
    return w && w->state == ShowState::Minimized;
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && w->state == ShowState::Maximized;
}

// ---- Properties ----

BOOL SetPropA(HWND hwnd, const char* name, HANDLE value) {
    Window* w = GetOrFail(hwnd);
    if (!w) return FALSE;
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string key = NameKey(name);
    for (auto& p : w->props)
        if (p.first == key) {
            p.second = value;
            return TRUE;
        }
    w->props.emplace_back(key, value);
    return TRUE;
}

HANDLE GetPropA(HWND hwnd, const char* name) {
    Window* w = Get(hwnd);
    if (!w || !name) return nullptr;
    std::string key = NameKey(name);
    for (auto& p : w->props)
        if (p.first == key) return p.second;
    return nullptr;
}

HANDLE RemovePropA(HWND hwnd, const char* name) {
    Window* w = GetOrFail(hwnd);
    if (!w || !name) return nullptr;
    std::string key = NameKey(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (it->first == key) {
            HANDLE v = it->second;
            w->props.erase(it);
            return v;
        }
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
}

// ---- Text ----

BOOL SetWindowTextA(HWND hwnd, const char* text) {
    if (!GetOrFail(hwnd)) return FALSE;
    return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextA(HWND hwnd, char* buffer, int bufferMax) {
    if (!GetOrFail(hwnd) || !buffer || bufferMax <= 0) return 0;
    buffer[0] = 0;
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(bufferMax),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
    if (!GetOrFail(hwnd)) return 0;
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
