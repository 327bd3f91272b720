// Controls placed on toolbars. A control owns a command id; the toolbar
// window draws it at an x of its own and hands it the mouse with x relative
// to the control's left edge. Every control is in one process-wide list,
// newest first.
//
// What a control needs of the toolbar manager (button and cell sizes, the
// picture of an id, parking its buttons when it goes) comes through the
// `ToolBarHost` the shell registers; without one a control measures as a
// 16 x 16 cell and draws no picture.
//
// `ToolbarCombo`: a button with a drop-down arrow; the arrow opens a list of
// the deriving class's rows (`ItemCount`, `ItemText`) under the toolbar; a
// chosen row is posted to the window that opened the list as WM_USER
// (id + 1, row). The combo asks the focus chain for id (the button part) and
// id + 2 (the arrow).
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "platform/wintypes.h"

class DisPicture;
class ToolBarCtl;
class ToolBarDefBase;
class Window;

class ToolBarHost {
public:
    virtual ~ToolBarHost() = default;
    // The picture strip's cell size (Wc, Hc).
    virtual void CellSize(int* width, int* height) = 0;
    // The strip's cell of a command, -1 when none.
    virtual int PictureIndex(int id) = 0;
    virtual DisPicture* Strip() = 0;
    // A control above 15 goes: its buttons become placeholders keyed by its
    // id and its picture is dropped.
    virtual void ControlGone(ToolBarCtl& control) = 0;
};
// Registered by the toolbar manager (null: none).
void SetToolBarHost(ToolBarHost* host);
ToolBarHost* GetToolBarHost();
// Wc, Hc and H = Hc + 8 through the host, else 16, 16, 24.
void ToolBarCellSize(int* width, int* height);
int ToolBarButtonHeight();

// The focus window, then its parents, are asked Window::CommandState for id
// until one answers; the flags it gave (bit 0 enabled, bit 1 checked), or
// -1 when nobody answered.
int FocusChainState(int id);
// Fills (left, top)-(right, bottom) with a system colour.
void FillSysRect(HDC dc, int left, int top, int right, int bottom, int sysColor);

class ToolBarCtl {
public:
    // Id 0 takes the first free id from 116 upward.
    explicit ToolBarCtl(int id);
    ToolBarCtl(const ToolBarCtl&) = delete;
    ToolBarCtl& operator=(const ToolBarCtl&) = delete;
    // Above 15 the control's buttons are parked first.
    virtual ~ToolBarCtl();

    // hot is 0x8000 while the pointer is over the control.
    virtual void Draw(HDC dc, int x, int hot);
    // x from the control's left edge; nonzero accepts.
    virtual int OnMouse(UINT msg, int x, int y);
    virtual int GetWidth();
    virtual void ResetPressed();
    // Opens the drop-down on behalf of window (null closes it).
    virtual void Activate(ToolBarDefBase* toolbar, Window* window);
    // Nonzero when the control must be repainted.
    virtual int UpdateState();

    // The control of exactly this id, or null; the head of the list.
    static ToolBarCtl* Find(int id);
    static ToolBarCtl* First();

    ToolBarCtl* next = nullptr;
    int id;
};

// The toolbar a control sits on, as far as the drop-down needs it: its
// window (for the placement and message 1025).
class ToolBarDefBase {
public:
    virtual ~ToolBarDefBase() = default;
    virtual HWND ToolbarWindow() = 0;
};

class ToolbarCombo : public ToolBarCtl {
public:
    class DropDown;
    // The message that closes an open list, sent to the toolbar window.
    static constexpr UINT kCloseList = 1025;

    ToolbarCombo(int id, int marks = 0);
    ~ToolbarCombo() override;

    void Draw(HDC dc, int x, int hot) override;
    int OnMouse(UINT msg, int x, int y) override;
    int GetWidth() override;
    void ResetPressed() override;
    void Activate(ToolBarDefBase* toolbar, Window* window) override;
    int UpdateState() override;

    virtual const char* ItemText(int row) = 0;
    // Fills the list for window; the number of rows.
    virtual int ItemCount(Window* window) = 0;

    // Whether a row is marked (its number is in the term set).
    bool IsMarked(int row) const;
    // Posts WM_USER (id + 1, row) to target; false without one.
    bool Choose(int row);
    // Closes an open list.
    void CloseList();

    int pressed = 0;       // 0 none, 1 the button part, 2 the arrow
    int noList = 0;        // no list was open at the last press
    std::unique_ptr<DropDown> list;
    int drawnX = 0;        // left edge where last drawn
    int buttonDisabled = 0, arrowDisabled = 0;
    std::vector<int32_t> termSet;  // ascending: the rows marked in the list
    int marks;             // the list has a mark column
    HWND target = nullptr; // the window that opened the list
};

// The drop-down list of a combo: a popup grid with the mark column (when the
// combo has marks) and the text column, on the pre-translation list while
// it exists.
class ToolbarCombo::DropDown : public Grid {
public:
    class DropDownCur : public PictCol {
    public:
        DropDownCur(DropDown* list, int column);
        int FrameOf(int row) override;
        DropDown* list;
    };
    class DropDownCol : public TextCol {
    public:
        DropDownCol(DropDown* list, int column);
        const char* Text(int row) override;
        DropDown* list;
    };

    // arrow: the arrow part in the toolbar window's client coordinates.
    DropDown(ToolbarCombo* combo, ToolBarDefBase* toolbar, Window* opener, const RECT& arrow);
    ~DropDown() override;

    // Sizes and places the list inside the desktop's bounds (as the screen
    // rectangle bounds; 20 pixels off each side when no desktop window) and
    // shows it without activation.
    void Open(const RECT& bounds);
    void Create(const RECT& rect, HWND parent) override;
    int RowHeight(int row) override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    void OnChar(unsigned* key) override;
    void OnKeyDown(unsigned* key) override;
    void OnCurrentChanged() override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;

    // Posts the current row to the opener and closes.
    void Pick();
    // Hides the list and asks the toolbar to delete it.
    void Close();

    ToolbarCombo* combo;
    ToolBarDefBase* toolbar;
    Window* opener;
    RECT arrow;
    int width = 0, height = 0, rowHeight = 0;
    std::unique_ptr<DropDownCur> cur;
    std::unique_ptr<DropDownCol> col;
    int seenRow = 0;
};

// A boxed text field on a toolbar (the base of the script class
// "ToolbarText").
class ToolbarTextCtl : public ToolBarCtl {
public:
    explicit ToolbarTextCtl(int id) : ToolBarCtl(id) {}
    void Draw(HDC dc, int x, int hot) override;
    int GetWidth() override { return width; }
    int UpdateState() override;
    void SetText(const char* text);
    // Null clears.
    const char* GetText() const { return text.c_str(); }

    std::string text;
    int width = 300;
};
