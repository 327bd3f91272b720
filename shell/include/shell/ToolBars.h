// Toolbars: ordered lists of 16-bit items shown docked in rows above or
// below an owner's client area, or floating in small captioned popups.
//
// Item: 0xFFFE a separator, 0xFFFF a placeholder (a command absent now; the
// toolbar keeps a 32-bit key for it, one per placeholder in item order),
// else a command in bits 0-11 with 0x2000 while disabled and 0x4000 while
// checked. Comparisons with command ids use the low 12 bits.
//
// Geometry, with Wc x Hc the cell of the picture strip: a button is
// A = Wc + 5 wide, a toolbar and every docking row H = Hc + 8 high; the
// first item starts at A/4 + 9 (the gripper lies left of it); a button
// takes A + 1, a control its width + 1, a separator 8, a placeholder 0.
//
// The manager `ToolBars` (one, reached through TheToolBars) keeps the
// controls' pictures, re-evaluates the button states on idle after
// ResetOnIdle, tracks the hot button and shows tool tips.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/IdleLoop.h"
#include "core/Stream.h"
#include "gui/Draw.h"
#include "gui/MenuCfg.h"
#include "gui/ToolbarCombo.h"
#include "gui/Window.h"
#include "gui/CommandIds.h"

class DisPicture;
class ToolBarOwner;
class ToolBarWnd;

constexpr uint16_t kToolSeparator = 0xFFFE, kToolPlaceholder = 0xFFFF;
constexpr uint16_t kToolDisabled = 0x2000, kToolCheckedItem = 0x4000, kToolCommandBits = 0x0FFF;
inline bool IsToolCommand(uint16_t item) { return item < kToolSeparator; }

// Messages of the toolbar machinery.
constexpr UINT kToolCloseList = 1025;   // to a toolbar window: close control wParam's list
constexpr UINT kToolTipGone = 1027;     // to the owner: the pointer left the tip's button
constexpr UINT kToolTipKey = 1028;      // to the owner: a key closed the tip
constexpr UINT kToolDragEnded = 1034;   // to the main window: wParam index, lParam y << 16 | x
constexpr UINT kToolCommandAt = 20484;  // which command is at screen point lParam

class ToolBarDef : public ToolBarDefBase {
public:
    // Empty, type 1, visible, position 0, row 0; linked at the head of
    // owner's list.
    explicit ToolBarDef(ToolBarOwner* owner);
    ~ToolBarDef() override;
    HWND ToolbarWindow() override;

    int Width() const;
    // Inserts an item (a placeholder with its key). Errors: 600 past the
    // end, 617 beyond 64 KB of items.
    void Insert(size_t at, uint16_t item, uint32_t key = 0);
    void Remove(size_t at);
    // The index into keys of the placeholder at item index at.
    size_t KeyIndex(size_t at) const;
    bool Holds(int id) const;
    // Docks or floats the toolbar with its client top-left dropped at the
    // screen point.
    void Place(int x, int y);
    // Posts the end of a drag to the main window.
    void EndDrag(int x, int y);

    std::vector<uint16_t> items;
    std::vector<uint32_t> keys;
    ToolBarOwner* owner;
    std::unique_ptr<ToolBarWnd> window;
    ToolBarDef* next = nullptr;
    int16_t type = 1;  // 0 floating, 1 top, 2 bottom
    int16_t visible = 1;
    int16_t position = 0;  // docked: x in the strip; floating: screen x
    int16_t row = 0;       // docked: row; floating: screen y
    std::string name;      // at most 255
};

class ToolBarOwner {
public:
    ToolBarOwner() = default;
    ToolBarOwner(const ToolBarOwner&) = delete;
    ToolBarOwner& operator=(const ToolBarOwner&) = delete;
    virtual ~ToolBarOwner();

    // The window the toolbars dock in (null: none).
    virtual Window* OwnerWindow() { return nullptr; }

    ToolBarDef* GetToolbar(int n) const;
    int IndexOf(const ToolBarDef* toolbar) const;
    int Count() const;
    void ClearToolbars();
    void ToggleToolbar(int n);
    // The toolbars context menu (template 201); null while a modal dialog
    // runs.
    MenuCfg* GetToolbarsMenu();
    // Moves every toolbar of other here, each from other's head to this
    // head (the order is reversed).
    void TakeToolbars(ToolBarOwner& other);
    // The first toolbar holding an item of id; its control is activated.
    ToolBarDef* FindToolbarOf(int id) const;

    // Docks and places the toolbars in r (the owner's client coordinates)
    // and leaves in r, and in freeArea, what is left for the client.
    void Layout(RECT& r);
    // Rows in use: highest row + 1 over the visible docked toolbars of type.
    int Rows(int type) const;
    void DropRect(int x, int y, RECT* out, const ToolBarDef* toolbar);
    void GetMinHeight(int width, int* height);
    void PaintDock(HDC dc, const RECT& client, int band);
    void InvalidateDock(int band);

    bool IsRemoved(uint32_t key) const;
    void AddRemoved(uint32_t key);
    void DropRemoved(uint32_t key);

    ToolBarDef* toolbars = nullptr;
    RECT freeArea{0, 0, 0, 0};
    std::vector<uint32_t> removedKeys;  // ascending, no duplicates
    int bandHeight = 0;
    std::unique_ptr<MenuCfg> toolbarsMenu;
};

// The main window's toolbars (null without a main window); set by the
// frame.
ToolBarOwner* MainToolBarOwner();
void SetMainToolBarOwner(ToolBarOwner* owner);
// The owner holding the configured toolbars until the main window takes them.
ToolBarOwner& GetSavedToolBars();
// The main window's owner, else the saved one.
ToolBarOwner& TargetToolBarOwner();
// The client rectangle of the main window without its status bar, in screen
// coordinates; false without a main window.
bool MainDockArea(RECT* area);
// Hs: the caption height of floating toolbars.
int ToolCaptionHeight();

// The picture of a command drawn instead of the strip's cell.
class ToolBarPict {
public:
    ToolBarPict(int id, std::unique_ptr<DisPicture> picture, uint32_t key);
    virtual ~ToolBarPict();
    int id;
    std::unique_ptr<DisPicture> picture;
    uint32_t key;
    ToolBarPict* next = nullptr;
};

// Document-contributed commands 200 + i come with the main menus; until
// they register, there are none.
struct DocumentCommands {
    int count = 0;
    int (*menuNumber)(int id) = nullptr;
};
DocumentCommands& GetDocumentCommands();
inline bool IsDocumentCommand(int id) { return id >= 200 && id < 200 + GetDocumentCommands().count; }

class ToolTipWnd : public ChildWindow {
public:
    ToolTipWnd(Window* owner, const char* text, POINT pointer);
    ~ToolTipWnd() override;
    using ChildObject::Paint;
    void Paint(HDC dc, const RECT& update) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    // Where a tip of w x h goes for the pointer at p on a screen of sw x sh.
    static POINT Place(POINT p, int w, int h, int sw, int sh);

    std::string tipText;
    HWND parent;
};

class ToolBars : public IdleLoop, public ToolBarHost {
public:
    class IdleReset : public IdleLoop {
    public:
        explicit IdleReset(ToolBars* manager) : manager(manager) {}
        int Step() override;
        ToolBars* manager;
        int steps = 0;
        int flag = 0;
    };

    ToolBars();
    ~ToolBars() override;

    int Step() override;  // the idle step

    // ToolBarHost.
    void CellSize(int* width, int* height) override;
    int PictureIndex(int id) override;
    DisPicture* Strip() override;
    void ControlGone(ToolBarCtl& control) override;

    // H (loads the strip).
    int GetButtonSize();
    int ButtonWidth();  // A
    void LoadPictureOrder();
    void ActivateControl(int id, Window* window);
    void ResetOnIdle(int mode);
    void ReplaceInToolbars(int id, uint32_t key, int menuNumber);
    void ParkCommand(int id, uint32_t key);
    void AddPicture(HBITMAP bitmap, int id, uint32_t key);
    void ResetPicture(int id);
    void RemovePicture(int id);
    ToolBarPict* FindPicture(int id);
    void PurgePictures();
    void PlaceControls();
    // The owner whose toolbars are active: the running modal dialog when
    // one runs (null when it owns none), else the main window.
    ToolBarOwner* ActiveOwner();
    // Clears the hot button (repainting it) and the tip.
    void ClearHot();
    void CloseTip(bool keyPressed);
    // The hot-tracking and tip part of the idle step.
    void TrackPointer();
    void UpdateAllStates();

    ToolBarPict* pictures = nullptr;
    IdleReset* resetTask = nullptr;
    int statesPending = 0;
    std::vector<uint16_t> order;
    int orderLoaded = 0;
    std::unique_ptr<DisPicture> strip;
    uint16_t dragItem = 0;
    ToolBarOwner* dragOwner = nullptr;
    std::unique_ptr<ToolTipWnd> tip;
    ToolBarDef* tipBar = nullptr;
    int tipIndex = -1;
    uint32_t tipDue = 0;
    ToolBarWnd* hotWindow = nullptr;
    int hotIndex = -1;
};

ToolBars* TheToolBars();

// The button face: state 0 normal, 1 pressed, 0x2000 disabled, 0x4000
// checked, 0x8000 hot; cell of picture centred, embossed when disabled.
void DrawToolButton(HDC dc, const RECT& rect, DisPicture* picture, int cell, int state, int border);
// The picture of command id and its cell: the command's own picture, else
// the manager's strip (null when it cannot be loaded); cell -1 for none.
DisPicture* ToolPicture(ToolBars* manager, int id, int* cell);

class ToolBarWnd : public ChildWindow {
public:
    ToolBarWnd(ToolBarDef* toolbar, Window* parent);
    ~ToolBarWnd() override;

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create(const RECT& rect, HWND parent) override;
    using ChildObject::Paint;
    void Paint(HDC dc, const RECT& update) override;
    void OnCancelMode() override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    MenuCfg* GetContextMenu(int x, int y) override;
    int HelpTopic(POINT* point) override;
    // Button drags while the toolbars are customised (drag type 88).
    int OnMouseRepeat(int phase, int x, int y) override;
    int OnDragOver(uint32_t item, int phase, int x, int y) override;
    // The dragged button lands at client x: before the button whose left
    // half x is on (a separator first), after the one whose right half it
    // is on, else at the end.
    void DropButton(int x);
    // The dragged button leaves this toolbar, with a separator it no longer
    // needs.
    void RemoveDragged();

    int HitTest(int x, int y, int withDisabled);
    int ButtonLeft(int n, int next);
    void InvalidateButton(int n);
    void UpdateStates();
    void SetDragState(int state);
    void DragFeedback(int draw);

    ToolBarDef* toolbar;
    Window* parentWindow;
    int pressedIndex = -1;
    ToolBarCtl* pressedControl = nullptr;
    int dragState = 0;
    std::unique_ptr<DisplayDraw> observer;
    int dragIndex = -1;  // the item a button drag took
    POINT dragOffset{0, 0};  // the press from the dragged button's corner
};

class ToolBarPopup : public ToolBarWnd {
public:
    using ToolBarWnd::ToolBarWnd;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    void Create(const RECT& rect, HWND parent) override;
};

// The union of x-intervals of the etched line between two rows.
class DockSegments {
public:
    void Add(int start, int end);
    void Draw(HDC dc, int y, int left, int right);
    std::vector<std::pair<int, int>> spans;  // sorted, not overlapping
};

// The back button 2603: the visited documents of the active document
// window, newest first: the entries of the history stream the window answers
// to request 25667 (shell/History.h). Only the entries' starts are kept; the
// labels are read from the window's stream when the list draws them.
class BackBtn : public ToolbarCombo {
public:
    static constexpr int kCommand = cmd::kGoBack;
    static constexpr int kHistoryRequest = 25667;
    BackBtn() : ToolbarCombo(kCommand) {}
    // The number of entries of window's history (0 without one); a trailer
    // that is no entry's ends the walk.
    int Fill(Window* window);
    // The label of row i, in a buffer shared until the next call; "" past
    // the rows.
    const char* GetItemText(int i);
    const char* ItemText(int row) override { return GetItemText(row); }
    int ItemCount(Window* window) override { return Fill(window); }

    Stream* history = nullptr;      // the window's, not owned
    std::vector<uint32_t> offsets;  // entry starts, newest first
};
