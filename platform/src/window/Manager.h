// The window manager's state and the operations its files share: the window
// tree, classes, the queue, input state, timers, caret and device contexts.
// One instance serves the one thread; M() makes it on first use.
//
// Window objects outlive their handles: a destroyed window leaves the handle
// table at once (IsWindow is false) but its object is freed only when no
// window procedure is running (next queue access at depth 0), so code that
// holds a Window* across a call into a window procedure checks `alive`.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/window.h"
#include "gdi/Bitmap.h"
#include "gdi/Region.h"
#include "window/DeviceContext.h"

namespace platform::win {

class Backend;

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;       // a named menu
    const char* menuId = nullptr;  // an integer menu id, or menuName's text
    std::vector<uint8_t> extra;
    int windows = 0;     // live windows of the class
    bool system = false;  // the desktop's class, kept by Reset
};

enum class ShowState { Normal, Minimized, Maximized };

// A window's life:
//   creating   CreateWindowExA until WM_CREATE returns (a failure there frees it)
//   live       shown or hidden, in one ShowState (ShowWindow, ChangeState)
//   destroying DestroyWindow sent WM_DESTROY (destroying = true)
//   dead       after WM_NCDESTROY: out of the handle table (alive = false),
//              kept in the graveyard until no window procedure runs
struct Window {
    HWND handle = nullptr;
    WindowClass* cls = nullptr;
    Window* parent = nullptr;  // the desktop for top-level windows; null for the desktop
    Window* owner = nullptr;
    std::vector<Window*> children;  // Z order, topmost first
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;  // control id of a child, menu of any other window
    LONG_PTR userData = 0;
    std::vector<uint8_t> extra;
    std::vector<std::pair<std::string, HANDLE>> props;  // folded name, value
    RECT rect{};    // window rectangle in the parent's client coordinates
    RECT client{};  // client rectangle in window coordinates
    RECT normal{};  // placement to restore from minimized or maximized
    ShowState state = ShowState::Normal;
    bool restoreMaximized = false;  // minimized from maximized
    Region update;                  // invalid part, client coordinates
    bool erase = false;             // WM_ERASEBKGND due with the next paint
    bool frameDue = false;          // WM_NCPAINT due
    bool captionActive = false;     // the last WM_NCACTIVATE's state
    bool redraw = true;             // WM_SETREDRAW
    bool painted = false;           // BeginPaint ran during the current WM_PAINT
    bool destroying = false;
    bool alive = true;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    std::shared_ptr<Bitmap> backing;  // top-level windows only
};

// Input as it arrives, turned into a window message when it is taken.
struct InputEvent {
    enum class Kind { Key, MouseMove, MouseDown, MouseUp, Wheel } kind;
    UINT vk = 0;        // keys: the virtual key; mouse buttons: VK_LBUTTON...
    LPARAM lParam = 0;  // keys: the finished lParam
    bool sys = false;   // keys: a WM_SYSKEY... message
    int ch = -1;        // keys: the character it gives, -1 none
    int repeat = 1;
    POINT pt{};          // cursor position (screen)
    WPARAM keys = 0;     // MK_ flags after the event
    int wheel = 0;
    DWORD time = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    DWORD due;
    TIMERPROC proc;
};

struct Caret {
    HWND owner = nullptr;
    HBITMAP bitmap = nullptr;  // (HBITMAP)1: grey
    int width = 0;
    int height = 0;
    POINT pos{};
    int hideCount = 0;
    DWORD blinkStart = 0;
};

// A key taken from the queue and the character it gives, for TranslateMessage.
struct TranslatedKey {
    MSG msg;
    int ch;
};

struct LastClick {
    bool valid = false;
    UINT vk = 0;
    DWORD time = 0;
    POINT pt{};
    HWND hwnd = nullptr;
};

enum class Layout { Latin, Russian };

// Services built beside the window manager (clipboard, menus) hook in here;
// each adds its hooks the first time it is used, and they stay for the run.
struct ServiceHooks {
    void (*windowDestroying)(HWND) = nullptr;  // DestroyWindow, before WM_DESTROY
    // Runs before DefWindowProcA's own handling; true when it answered.
    bool (*defaultProc)(HWND, UINT, WPARAM, LPARAM, LRESULT*) = nullptr;
    void (*paintFrame)(HWND, HDC) = nullptr;  // after the default frame, window DC
    void (*reset)() = nullptr;                // headless Reset, windows gone
};
void AddServiceHooks(const ServiceHooks& hooks);

struct Manager {
    Manager();

    std::unique_ptr<Backend> backend;
    std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Window>> graveyard;
    uintptr_t nextHandle = 0x10020;
    Window* desktop = nullptr;
    std::vector<std::unique_ptr<WindowClass>> classes;
    struct AtomEntry {
        std::string name;
        int refs;
    };
    std::unordered_map<ATOM, AtomEntry> atoms;
    std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>> dcs;
    int callDepth = 0;  // window procedures running
    int createdTopLevels = 0;

    // Queue.
    std::deque<MSG> posted;
    bool quitPosted = false;
    int quitCode = 0;
    std::deque<InputEvent> input;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimer = 0x7FFF0000;
    std::deque<TranslatedKey> translated;

    // Input state.
    BYTE asyncKeys[256] = {};
    BYTE syncKeys[256] = {};
    Layout layout = Layout::Latin;
    POINT cursorPos{};
    bool clipOn = false;
    RECT clip{};
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    bool appActive = false;
    LastClick lastClick;
    UINT doubleClickTime = 500;
    HCURSOR cursor = nullptr;
    Caret caret;
    UINT caretBlinkTime = 530;
    unsigned keyDowns = 0;  // key-down messages taken from the queue so far

    std::vector<ServiceHooks> serviceHooks;

    // Windows of other processes found by FindWindowA: handle -> the
    // backend's name for it (an X window). Never in `windows`.
    std::unordered_map<uintptr_t, uint64_t> foreign;
};

Manager& M();

// Windows.
Window* Get(HWND hwnd);        // null unless a live window
Window* GetOrFail(HWND hwnd);  // the same, setting 1400 when null
WindowClass* FindClass(const char* name);
// Calls the window's current procedure (recorded by the backend).
LRESULT Call(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
inline bool IsTopLevel(const Window* w) { return w->parent == M().desktop; }
Window* Root(Window* w);  // the top-level window holding w
bool IsDescendant(const Window* ancestor, const Window* w);
bool Visible(const Window* w);  // w and its ancestors have WS_VISIBLE
void FlushGraveyard();
std::string Fold(const std::string& text);  // Windows-1251 lower case
// Key of a property or class name: folded text, or "#n" for an integer atom.
std::string NameKey(const char* name);

// Geometry (placement.cpp).
inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }
inline RECT ClientLocal(const Window* w) { return RECT{0, 0, Width(w->client), Height(w->client)}; }
POINT WindowOrigin(const Window* w);  // window rectangle's origin on the screen
POINT ClientOrigin(const Window* w);  // client area's origin on the screen
POINT OriginInRoot(const Window* w);  // window origin in its top-level's bitmap
struct NonClient {
    RECT caption, menu, vscroll, hscroll, client;  // window coordinates; empty when absent
    int frame;                                     // outer frame width
};
NonClient LayoutNonClient(const Window* w, int width, int height);
int HitTestDefault(const Window* w, POINT screen);
// Sends WM_NCCALCSIZE for a new window rectangle (parent coordinates) and
// answers the client rectangle in window coordinates.
RECT CalcClient(Window* w, const RECT& newRect, bool creating);
void FillMinMaxInfo(Window* w, MINMAXINFO* info);  // defaults, then WM_GETMINMAXINFO
bool SetPosition(Window* w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Minimizes, maximizes or restores in place (SetPosition with these flags).
bool ChangeState(Window* w, ShowState state, UINT flags);
// Internal SetWindowPos flags for WM_WINDOWPOSCHANGED's default.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;
constexpr UINT kStateChanged = 0x8000;

// Painting (paint.cpp).
// Adds clientRect (null: all) to the invalid part; children follow unless
// the window clips them (or `children` says all / none).
enum class Children { Auto, All, None };
void Invalidate(Window* w, const RECT* clientRect, bool erase, bool frame, Children children);
// Invalidates what of the parent a window covered at rect (parent coordinates).
void Expose(Window* parent, const RECT& rect);
Region VisibleRegion(const Window* w, bool wholeWindow);  // bitmap coordinates
Window* FindPaintWindow(HWND filter);
HDC MakeDC(Window* w, DeviceContext::Kind kind);  // w null: the screen
void PaintFrameDefault(Window* w);
LRESULT EraseDefault(Window* w, HDC dc);
void ReleaseWindowDCs(HWND hwnd);

// Input (input.cpp).
void InjectKey(UINT vk, bool down, int repeat, int ch);
void InjectMouse(InputEvent::Kind kind, UINT vk, POINT pt, int wheel);
int CharForKey(UINT vk, const BYTE* keys, Layout layout);
// Turns queued input into the message to hand out; false when it goes to no
// window or is eaten (MA_...ANDEAT). Commit does what taking it does: key
// state, WM_MOUSEACTIVATE, WM_SETCURSOR, double-click tracking.
bool ResolveInput(const InputEvent& e, MSG* out, bool commit);
Window* WindowAt(POINT screen, int* hit, bool* disabled);
void ActivateWindow(Window* w, WPARAM how);
// Called as a window is hidden or destroyed: focus, activation and capture
// leave it and its descendants.
void LeaveWindow(Window* w, bool destroying);

// Queue (queue.cpp).
bool Retrieve(MSG* out, HWND filter, UINT first, UINT last, bool remove);
void ForgetWindow(HWND hwnd);  // its timers and posted messages
void CaretWindowGone(HWND hwnd);

// Wait without a timer.
constexpr DWORD kForever = 0xFFFFFFFF;

// What one process asks of another's window (foreign.cpp). Arguments
// travel as 32-bit integers: nothing that points into the sender.
struct ForeignRequest {
    enum Op : int { kSend, kIsIconic, kShow, kToTop, kFocus };
    int op = kSend;
    UINT msg = 0;  // kSend
    WPARAM wParam = 0;  // kSend; kShow: the show command
    LPARAM lParam = 0;
};
// The foreign handle's backend name, 0 when hwnd is not one.
uint64_t ForeignId(HWND hwnd);
// Carries out a request another process made of local window hwnd and
// answers what the caller gets back. Messages reach the window only when
// the program accepts them from other processes (AcceptForeignMessage).
LRESULT AnswerForeign(HWND hwnd, const ForeignRequest& request);
// The calls of window.h on such a handle (id its ForeignId).
HWND FindForeignWindow(const char* className);  // null when none
BOOL ForeignIsIconic(uint64_t id);
BOOL ForeignShowWindow(uint64_t id, int cmdShow);
BOOL ForeignSetWindowPos(uint64_t id, HWND insertAfter, UINT flags);
BOOL ForeignSetFocus(uint64_t id);

class Backend {
public:
    virtual ~Backend() = default;
    virtual SIZE ScreenSize() = 0;
    // Returns once input may have arrived or timeout ms passed (kForever: no
    // timer is pending); false when nothing can ever arrive.
    virtual bool Wait(DWORD timeout) = 0;
    // The descriptor input from a display arrives on, -1 without one.
    virtual int WaitFd() { return -1; }
    virtual void Beep(UINT type) = 0;
    virtual int MessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
    virtual void Record(const MSG&) {}
    virtual void CursorChanged(HCURSOR) {}
    // SetCursorPos: a display moves its own pointer there too.
    virtual void PointerMoved(POINT) {}
    virtual void TopLevelChanged(Window*) {}  // shown, hidden, moved, resized or gone
    // Another top-level window (or none) became the active one: a display
    // gives it the input focus, so that keys come to it.
    virtual void ActiveChanged() {}
    virtual void Reset() {}
    // Called whenever the queue is looked at, waiting or not: a display
    // takes the input that arrived and shows what was painted.
    virtual void Poll() {}
    // Returns once the display has processed everything sent to it, so
    // that another client reading the screen sees it.
    virtual void Sync() {}
    // Top-level windows of other processes on the same display: the first
    // of the class (folded name), 0 when none; this process's own windows
    // are never answered. The headless backend knows no other process.
    virtual uint64_t FindForeign(const std::string&) { return 0; }
    // Asks the window's process to carry out the request and waits up to
    // timeout ms for its answer; false without one.
    virtual bool AskForeign(uint64_t, const ForeignRequest&, DWORD, LRESULT*) { return false; }
    // The same without waiting for an answer; false when it could not go.
    virtual bool TellForeign(uint64_t, const ForeignRequest&) { return false; }
};

std::unique_ptr<Backend> MakeHeadlessBackend();
// The X11 backend (x11/), or null when there is no display to use.
std::unique_ptr<Backend> MakeX11Backend();

// The dialog and control classes (controls/): registered when the manager
// starts and again after a headless reset has removed every class.
void RegisterStandardClasses();

}  // namespace platform::win
