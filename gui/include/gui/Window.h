// Window objects. Every window of the program is a `Window` (or a class
// derived from it) bound to one handle: the object exists before its handle
// (construction sets fields only) and outlives it (WM_NCDESTROY unbinds).
//
// Binding (`Attach`) subclasses the handle with `WindowProc` through the
// pointer-sized window long and keeps the object's address in one
// pointer-sized window property. `WindowProc` turns messages into calls of
// `HandleMessage`, whose base dispatcher calls the virtual operations below.
// Errors thrown inside a window procedure never cross it: `Error`,
// `ErrCancel` and `QuitApp` are stored and rethrown by `FlushDeferred`
// (MessageLoop.h) in the code that pumps messages; the sender gets 0.
//
// Press and drag, program-wide (one at a time):
//   none     --left press, OnMouseRepeat(0) nonzero-->   tracking (capture, timer 1)
//   tracking --release, WM_CANCELMODE, OnMouseRepeat(1) 0--> none
//   tracking --timer 1 or a move past the drag threshold, OnMouseRepeat(1)
//              nonzero (BeginDrag)-->                      dragging
//   dragging --drop accepted: target leave, source phase 2--> none
//   dragging --Esc, WM_CANCELMODE, refused drop (EndMouseTracking):
//              target leave, source phase 3-->              none
// A drag request is the item in bits 0-30 and, in bit 31, "inside the
// source" (the source stays the target and timer 66 lets it scroll).
//
// Keys travel by pointer: a handler consumes a key by setting it to 0.
// Key-up messages carry bit 15 (0x8000) in the key.
//
// One thread; the capture state, the deletion queue and the stored
// exceptions are process-wide.
#pragma once

#include <cstdint>

#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/window.h"

class ChildObject;
class MenuCfg;
class SysColor;

class Window {
public:
    // Sets icon, text (borrowed: it must outlive creation) and style.
    explicit Window(HICON icon = nullptr, const char* text = nullptr, DWORD style = 0);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Binds hwnd (unbinding first a handle bound already); null unbinds and
    // gives the handle back the window procedure it had before.
    virtual void Attach(HWND hwnd);
    // The window procedure found at binding, or DefWindowProcA. Errors: 600
    // without a handle.
    virtual LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual const char* ClassName();
    // Creates and binds the handle; rect holds x, y, width and height.
    // Errors: 685 with the class name.
    virtual void Create(const RECT& rect, HWND parent);
    virtual void OnCreate();
    virtual void OnDestroy();
    virtual void Paint(HDC dc, const RECT& update);
    virtual void PaintIcon(HDC dc, const RECT& update);
    virtual void OnSetFocus();
    virtual void OnKillFocus();
    virtual void OnCancelMode();
    // Mouse messages with signed client coordinates.
    virtual void OnMouse(UINT msg, WPARAM keys, int x, int y);
    // lines > 0 scrolls toward the end; nonzero: handled.
    virtual int OnWheel(int lines);
    // Phase 0 press (nonzero: track it), 1 held or moved (nonzero: a drag
    // request), 2 dropped, 3 cancelled.
    virtual int OnMouseRepeat(int phase, int x, int y);
    // Phase 0 enter, 1 leave, 2 move, 3 drop; nonzero accepts.
    virtual int OnDragOver(uint32_t item, int phase, int x, int y);
    virtual int OnNotify(int code);
    virtual void OnChildFocus(HWND child);
    virtual void GetContextPoint(int* x, int* y);
    virtual MenuCfg* GetContextMenu(int x, int y);
    virtual void OnResize();
    // Nonzero: handled.
    virtual int OnCommand(int id);
    virtual int CommandState(int id, int* state);
    virtual int HelpTopic(POINT* point);
    virtual void OnKeyDown(unsigned* key);
    virtual void OnChar(unsigned* key);
    virtual void OnSysKeyDown(unsigned* key);
    virtual void OnSysChar(unsigned* key);
    // Nonzero (or *handled set): the queued message is consumed.
    virtual int PreTranslate(MSG* msg, int* handled, int fromHook);
    virtual void DestroyWindow();
    // Client sizes, which the handler may change.
    virtual void GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH);
    virtual void OnStyleChanged(int code, intptr_t styleNumber);
    virtual ~Window();
    virtual void Show(int cmdShow);
    virtual intptr_t Notify(int code, intptr_t a, intptr_t b);
    virtual int GetStyle();

    // The object bound to hwnd, or null.
    static Window* FromHandle(HWND hwnd);
    void SetFocus();
    void Invalidate(const RECT* rect, int erase);
    // Client coordinates.
    void ShowContextMenu(int x, int y);
    void MouseRepeatTick();
    void BeginDrag(uint32_t request);
    void EndMouseTracking();
    int OnWheelMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // Library notices through Notify.
    static constexpr int kListColours = 10000;  // a = HDC
    static constexpr int kCloseDropDowns = 10001;
    static constexpr int kMayClose = 10005;
    // A popup control's colour request reached its top-level owner: the
    // control may answer it (a = HDC; nonzero: the background brush).
    static constexpr int kPopupColours = 10006;

    WNDPROC oldProc = nullptr;              // the procedure before subclassing; null while unbound
    ChildObject* childObjects = nullptr;    // newest first
    int helpTopic = 0;                      // 0 = none
    int destroyed = 0;                      // set by DestroyWindow
    HICON icon = nullptr;                   // big and small icon
    SysColor* background = nullptr;         // null = the COLOR_WINDOW brush
    HCURSOR cursor = nullptr;               // over the client area; null = class cursor
    MenuCfg* contextMenu = nullptr;         // the default context menu
    const char* text = nullptr;             // borrowed, for creation
    DWORD style = 0;                        // creation style
    HWND handle = nullptr;                  // null while no handle exists
    int styleNumber = 0;                    // 1-based display style; 0 none

protected:
    // Binds hwnd without showing the child objects or calling OnCreate
    // (dialogs bind their controls in between).
    void BindHandle(HWND hwnd);
    // CreateWindowExA with this object's class, text and style; binds the
    // handle. Errors: 685 with the class name.
    void CreateHandle(DWORD exStyle, const RECT& rect, HWND parent, HMENU menuOrId);

private:
    // The press-and-drag protocol; true when it finished the message.
    bool TrackMouse(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    LRESULT RouteCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
    LRESULT ListBoxColours(HDC dc, HWND list);
    LRESULT MinMaxInfo(WPARAM wParam, LPARAM lParam);
    LRESULT KeyMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void PaintMessage();
};

// The procedure of every bound handle.
LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues window for deletion by the next FlushDeferred, newest first.
void DeleteLater(Window* window);

// Set while windows create or rearrange themselves: WM_SIZE calls no OnResize.
extern int SuppressResize;
// True between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE (or a capture change).
bool InSizeMove();
// The two cursors of a drag, set by the drag source before it starts one.
extern HCURSOR DropCursor;
extern HCURSOR NoDropCursor;

// A child element of a window (control, pane). The constructor links the
// face at the head of its owner's list; the destructor unlinks it.
class ChildObject {
public:
    ChildObject(Window* owner, int id);
    ChildObject(const ChildObject&) = delete;
    ChildObject& operator=(const ChildObject&) = delete;

    // After the owner's own Paint, in the owner's device context. (The update
    // rectangle comes by pointer so that a control's own Window::Paint never
    // overrides this.)
    virtual void Paint(HDC dc, const RECT* update);
    // The window class for a dialog item; null in the base.
    virtual const char* TemplateClass(DLGITEMTEMPLATE* item);
    // Bit 0 horizontal, bit 1 vertical bar shown.
    virtual int ScrollBars();
    virtual void GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH);
    virtual intptr_t Notify(int code, intptr_t a, intptr_t b);
    virtual Window* GetWindow();
    virtual void MoveChild(const RECT& rect);
    virtual int FocusChild();
    virtual void ShowChild(int cmdShow);
    virtual ~ChildObject();
    virtual int StateQuery();

    int controlId;             // the control id
    Window* owner;             // null once the owner is gone
    ChildObject* next = nullptr;
};

// A control or pane: a child window that is also its owner's child object.
class ChildWindow : public Window, public ChildObject {
public:
    // ShowChild's "as the style says".
    static constexpr int kShowAsStyle = 128;
    // Scroll flags.
    static constexpr uint32_t kHorzShown = 1, kVertShown = 2, kForceHidden = 0x1000, kForceShown = 0x2000,
                              kVertRangeSet = 0x4000, kHorzRangeSet = 0x8000;

    // style gets WS_CHILD | WS_VISIBLE.
    ChildWindow(Window* owner, DWORD style, int id);
    ~ChildWindow() override;

    virtual void AfterStart();
    virtual void SaveDesktop(int);
    virtual int OnClicked();
    virtual void OnDoubleClicked();
    virtual void RememberPlacement();

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void OnSetFocus() override;
    void OnChildFocus(HWND child) override;
    int HelpTopic(POINT* point) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    const char* TemplateClass(DLGITEMTEMPLATE* item) override;
    int ScrollBars() override;
    void GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    Window* GetWindow() override;
    void MoveChild(const RECT& rect) override;
    int FocusChild() override;
    void ShowChild(int cmdShow) override;

    // Positions and pages on the scale 0-1000. The owner may show a bar
    // itself: notices 11000/11001 show, 11002/11003 position, 11004/11005
    // page (horizontal/vertical), a = the control's handle.
    void ShowHorzScroll(int show);
    void ShowVertScroll(int show);
    void SetHorzPos(int pos);
    void SetVertPos(int pos);
    void SetHorzPage(int page);
    void SetVertPage(int page);
    // Takes kForceHidden and kForceShown from flags and applies them at once.
    void SetScrollMode(uint32_t flags);
    // The remembered placement in the owner's client coordinates.
    RECT GetPlacement() const;

    uint32_t scrollFlags = 0;
    int horzPos = 0, vertPos = 0, horzPage = 0, vertPage = 0;
    int placeX = 0, placeY = 0, placeWidth = 0, placeHeight = 0;
    int enterAsTab = 0;  // Enter moves on as Tab does

private:
    void ShowBar(int bar, int show);
    void SetBarPos(int bar, int pos);
    void SetBarPage(int bar, int page);
};
