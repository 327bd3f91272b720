// Window, the object bound to one window handle: creation, the handle-to-object map, default message handling and
// the deletion of windows after their last message.
#include "gui/Window.h"

#include <algorithm>
#include <vector>

#include "GuiState.h"
#include "StoreThrown.h"
#include "core/Error.h"
#include "gui/Gdi.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/bitmaps.h"
#include "platform/input.h"
#include "platform/menus.h"
#include "platform/modules.h"
#include "platform/paint.h"

namespace {

// The object's whole address in one pointer-sized property: split into two
// 16-bit halves it would lose 64-bit addresses and take an object whose high
// half is zero for none.
constexpr const char* kObjectProperty = "TavrixWindowObject";

constexpr int32_t kErrWindowCreate = 685;

struct DeleteNode {
    Window* window;
    DeleteNode* next;
};

}  // namespace

namespace gui_state {
// Set only while ShowContextMenu is running a menu, and null otherwise.
MenuCfg* currentPopup = nullptr;
// Where the last context menu was asked for, in screen coordinates.
POINT contextPoint{0, 0};
int inSizeMove = 0;
}  // namespace gui_state

int SuppressResize = 0;
HCURSOR DropCursor = nullptr;
HCURSOR NoDropCursor = nullptr;

bool InSizeMove() { return gui_state::inSizeMove != 0; }

// Creates no window yet. The text pointer is kept as given, so the string must stay valid until
// CreateHandle reads it.
Window::Window(HICON icon_, const char* text_, DWORD style_) : icon(icon_), text(text_), style(style_) {}

// The handle goes first, so no message can reach the object during the rest of the teardown. The
// child objects are not deleted; their owner is cleared so that their own destructors do not walk
// the list of a dead window.
Window::~Window() {
    DestroyWindow();
    for (ChildObject* c = childObjects; c; c = c->next) c->owner = nullptr;
    childObjects = nullptr;
    gui_state::ForgetDragWindow(this);
    RemoveMessageHook(this);
    if (ModalDialog() == this) SetModalDialog(nullptr);
}

// Null for a null handle and for windows that no Window object is bound to, so callers can walk
// any chain of handles.
Window* Window::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    return static_cast<Window*>(GetPropA(hwnd, kObjectProperty));
}

// Releases the present handle and then binds the new one; null only releases. The old window is
// not destroyed here, it just gets its former procedure back if it still exists.
void Window::Attach(HWND hwnd) {
    if (handle) {
        RemovePropA(handle, kObjectProperty);
        if (IsWindow(handle)) SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
        oldProc = nullptr;
        handle = nullptr;
    }
    if (!hwnd) return;
    // The handle must be bound before the children are shown and OnCreate runs, since both may use
    // it.
    BindHandle(hwnd);
    for (ChildObject* c = childObjects; c; c = c->next) c->ShowChild(ChildWindow::kShowAsStyle);
    OnCreate();
}

void Window::BindHandle(HWND hwnd) {
    handle = hwnd;
    // The old procedure is read before it is replaced, because DefaultProc passes messages on to
    // it. The property is set before the switch, as WindowProc finds the object through it.
    oldProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    SetPropA(hwnd, kObjectProperty, this);
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
}

LRESULT Window::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Calling this without a window is an error and throws, so code that may have lost its handle
    // has to test it first, as OnMouse does.
    if (!handle) ThrowError(kErrInternal, 0, "DefaultProc");
    if (oldProc) return CallWindowProcA(oldProc, handle, msg, wParam, lParam);
    return DefWindowProcA(handle, msg, wParam, lParam);
}

const char* Window::ClassName() { return "TavrixWin"; }

void Window::CreateHandle(DWORD exStyle, const RECT& rect, HWND parent, HMENU menuOrId) {
    const char* className = ClassName();
    HWND hwnd = CreateWindowExA(exStyle, className, text ? text : "", style, rect.left, rect.top,
                                rect.right, rect.bottom, parent, menuOrId, GetModuleHandleA(nullptr), nullptr);
    // The object is bound only after CreateWindowExA returns, so WindowProc cannot route messages
    // sent during creation to it; OnCreate is called from Attach instead. On failure this throws
    // and the object stays without a handle.
    if (!hwnd) ThrowError(kErrWindowCreate, 0, className);
    Attach(hwnd);
}

// rect holds x, y, width and height.
void Window::Create(const RECT& rect, HWND parent) { CreateHandle(0, rect, parent, nullptr); }

void Window::OnCreate() {
    if (!icon) return;
    SendMessageA(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void Window::OnDestroy() {}
void Window::Paint(HDC, const RECT&) {}
void Window::PaintIcon(HDC dc, const RECT&) {
    if (icon) DrawIcon(dc, 0, 0, icon);
}
void Window::OnSetFocus() {}
void Window::OnKillFocus() {}
void Window::OnCancelMode() {}

void Window::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    // A right release while the left button is held opens no menu. The focus is moved first, so
    // the menu's commands find this window focused.
    if (msg == WM_RBUTTONUP && !(keys & MK_LBUTTON)) {
        SetFocus();
        ShowContextMenu(x, y);
    }
    // Tested again because a menu command or focus change may have destroyed the window, and
    // DefaultProc would then throw.
    if (handle) DefaultProc(msg, keys, MAKELPARAM(x, y));
}

int Window::OnWheel(int) { return 0; }
int Window::OnMouseRepeat(int, int, int) { return 0; }
int Window::OnDragOver(uint32_t, int, int, int) { return 0; }
int Window::OnNotify(int) { return 0; }
void Window::OnChildFocus(HWND) {}
void Window::GetContextPoint(int*, int*) {}
MenuCfg* Window::GetContextMenu(int, int) { return contextMenu; }
void Window::OnResize() {}
int Window::OnCommand(int) { return 0; }
// 0 means the command is unknown here, which lets FocusChainState go on to the parent.
int Window::CommandState(int, int*) { return 0; }
int Window::HelpTopic(POINT*) { return helpTopic; }
void Window::OnKeyDown(unsigned*) {}
void Window::OnChar(unsigned*) {}

// Shift+F10 and the menu key act as a right click in the middle of the client area, at 100, 50 for
// one of 200 by 100, unless GetContextPoint moves it. Clearing the key reports it as handled.
void Window::OnSysKeyDown(unsigned* key) {
    const bool shiftF10 = *key == VK_F10 && GetKeyState(VK_SHIFT) < 0;
    if (!shiftF10 && *key != VK_APPS) return;
    if (!handle) return;
    RECT client;
    GetClientRect(handle, &client);
    int x = (client.left + client.right) / 2, y = (client.top + client.bottom) / 2;
    GetContextPoint(&x, &y);
    OnMouse(WM_RBUTTONUP, 0, x, y);
    *key = 0;
}

void Window::OnSysChar(unsigned*) {}

// Returns nonzero when a handler set the key to 0, which is how the key methods say that they used
// it.
int Window::PreTranslate(MSG* msg, int*, int) {
    if (msg->message < WM_KEYDOWN || msg->message > WM_SYSCHAR) return 0;
    unsigned key = static_cast<unsigned>(msg->wParam);
    switch (msg->message) {
    case WM_KEYDOWN:
        if (key != VK_APPS) return 0;
        OnSysKeyDown(&key);
        break;
    case WM_SYSKEYDOWN: OnSysKeyDown(&key); break;
    case WM_SYSKEYUP:
        // The high bit marks a release, so the handler shared with key presses can tell them
        // apart. With it set, the base OnSysKeyDown matches neither of its keys. It is removed
        // again before the test for 0.
        key |= 0x8000;
        OnSysKeyDown(&key);
        key &= ~0x8000u;
        break;
    case WM_SYSCHAR: OnSysChar(&key); break;
    default: return 0;
    }
    return key == 0;
}

void Window::DestroyWindow() {
    destroyed = 1;
    HWND hwnd = handle;
    if (!hwnd) return;
    // Unbound before the system call, so the messages of destruction go to the old procedure and
    // not to this object. It also means handle is already null if anything comes back here.
    Attach(nullptr);
    ::DestroyWindow(hwnd);
}

void Window::GetMinMaxInfo(int*, int*, int*, int*) {}

void Window::OnStyleChanged(int code, intptr_t number) {
    if (code == 1001 && number == styleNumber && handle) Invalidate(nullptr, 1);
}

// The first call creates the window, with cmdShow deciding whether the visible style is set at
// creation.
void Window::Show(int cmdShow) {
    if (!handle) {
        if (cmdShow)
            style |= WS_VISIBLE;
        else
            style &= ~WS_VISIBLE;
        Create(RECT{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT}, nullptr);
    }
    // A normal show would undo the maximised style, so it is turned into a maximised one.
    if (cmdShow == SW_SHOWNORMAL && (style & WS_MAXIMIZE)) cmdShow = SW_SHOWMAXIMIZED;
    if (!(style & WS_VISIBLE)) cmdShow = SW_HIDE;
    ShowWindow(handle, cmdShow);
}

intptr_t Window::Notify(int code, intptr_t, intptr_t) {
    if (code != kCloseDropDowns || !handle) return 0;
    // Collected first: a notice may destroy windows.
    std::vector<HWND> children;
    EnumChildWindows(
        handle,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    // EnumChildWindows also lists nested children. A handle destroyed by an earlier notice has no
    // property left, so FromHandle gives null and it is skipped.
    for (HWND child : children)
        if (Window* w = FromHandle(child)) w->Notify(kCloseDropDowns, 0, 0);
    return 0;
}

int Window::GetStyle() { return styleNumber; }

void Window::SetFocus() {
    if (handle) ::SetFocus(handle);
}

void Window::Invalidate(const RECT* rect, int erase) {
    if (handle) InvalidateRect(handle, rect, erase);
}

// The menu comes from this window or the nearest parent that offers one; the search ends at the
// first parent without a Window object. That supplier also becomes the owner of the popup and so
// receives its commands.
void Window::ShowContextMenu(int x, int y) {
    if (!handle) return;
    POINT p{x, y};
    ClientToScreen(handle, &p);
    gui_state::contextPoint = p;
    Window* supplier = this;
    MenuCfg* menu = GetContextMenu(p.x, p.y);
    for (HWND h = GetParent(handle); !menu && h; h = GetParent(h)) {
        Window* w = FromHandle(h);
        if (!w) break;
        menu = w->GetContextMenu(p.x, p.y);
        supplier = w;
    }
    if (!menu) return;
    try {
        menu->target = supplier;
        // Set before the menu is tracked and cleared on both the normal and the Error path, so it
        // does not point at a closed menu.
        gui_state::currentPopup = menu;
        HMENU bar = menu->GetHandle();
        Shell().ResetToolBarsOnIdle(255);
        TrackPopupMenu(GetSubMenu(bar, 0), TPM_RIGHTBUTTON, p.x, p.y, 0, supplier->handle, nullptr);
        gui_state::currentPopup = nullptr;
    } catch (const Error& e) {
        gui_state::currentPopup = nullptr;
        // Shown here rather than passed on, so a failing menu does not break off the mouse
        // handling that opened it.
        Shell().ShowError(e);
    }
}


LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Window::FromHandle(hwnd);
    if (!w) return DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    // The handler runs inside StoringThrown because a C++ exception must not unwind through the
    // system code that calls this procedure. The result starts at 0 for a handler that does not
    // finish.
    StoringThrown([&] { result = w->HandleMessage(msg, wParam, lParam); });
    return result;
}

// --- Child objects ---

ChildObject::ChildObject(Window* owner_, int id) : controlId(id), owner(owner_) {
    // Without an owner the object joins no list, and the destructor then has nothing to undo.
    if (!owner) return;
    // Pushed to the front, so Attach shows the children in reverse order of construction.
    next = owner->childObjects;
    owner->childObjects = this;
}

ChildObject::~ChildObject() {
    // The owner is also null once the window has been destroyed first, in which case its list must
    // not be touched.
    if (!owner) return;
    for (ChildObject** link = &owner->childObjects; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

void ChildObject::Paint(HDC, const RECT*) {}
const char* ChildObject::TemplateClass(DLGITEMTEMPLATE*) { return nullptr; }
int ChildObject::ScrollBars() { return 0; }
void ChildObject::GetMinMaxInfo(int*, int*, int*, int*) {}
intptr_t ChildObject::Notify(int, intptr_t, intptr_t) { return 0; }
Window* ChildObject::GetWindow() { return nullptr; }
void ChildObject::MoveChild(const RECT&) {}
int ChildObject::FocusChild() { return 0; }
// Attach calls this for each child when a window is bound; the base ignores it.
void ChildObject::ShowChild(int) {}
int ChildObject::StateQuery() { return 0; }
