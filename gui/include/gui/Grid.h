// The table control. The grid keeps no cells: rows and columns are numbers,
// and what a cell shows, how large it is and how it answers keys, the mouse
// and edits is asked of the row object of its row, then of the column object
// of its column, then of the grid's own default.
//
// Display order: fixed rows 0 .. fixedRows-1, then topRow .. rowCount-1;
// columns likewise. Each row takes its height plus its line, each column its
// width plus its line (client pixels).
#pragma once

#include <memory>

#include "gui/Edit.h"
#include "gui/Window.h"
#include "platform/gdi.h"

class Brush;
class DCHolder;
class Grid;
class MenuCfg;

// A row or column object. Key and command handlers answer nonzero when they
// took the event; "position" is the index along the other axis.
class GridObj {
public:
    GridObj(Grid* grid, int index);
    GridObj(const GridObj&) = delete;
    GridObj& operator=(const GridObj&) = delete;
    virtual ~GridObj();

    virtual int OnChar(unsigned* key);
    virtual int OnKeyDown(unsigned* key);
    virtual int OnSysChar(unsigned* key);
    virtual int OnSysKeyDown(unsigned* key);
    // Nonzero: stored (the editor may close).
    virtual int StoreEdit(Window* editor, int position);
    virtual int OnMouse(UINT msg, WPARAM keys, int x, int y);
    virtual int OnDragStart(int phase, int position);
    virtual int OnDragStep(int code, int step, int position);
    // 0 may a drag start at a, 1 start at a, 2 move a to b, 3 end, 4 may a
    // move to b.
    virtual int DragOp(int op, int a, int b);
    virtual void SetWidth(int size);
    virtual int CanResize(int position, int inFixedArea);
    virtual void MakeCurrent(int position) = 0;
    virtual int CurrentRow() = 0;
    virtual int OnCommand(int id);
    virtual int CommandState(int id, int* state);
    virtual MenuCfg* GetContextMenu();

    // Flags.
    static constexpr unsigned kStretch = 0x01, kAutoSize = 0x02, kMouse = 0x04, kOwnDrag = 0x08, kMovable = 0x10,
                              kOwnResize = 0x20;

    int index;
    int keyMove = 0;     // a Shift+arrow move of rows runs
    Grid* grid;          // borrowed
    unsigned flags = 0;
    GridObj* next = nullptr;
    int vertLine = 1;    // the line right of a column
    int horzLine = 1;    // the line under a cell
    int size = 0;        // computed width (height of a row object); 0 = none yet
};

// A column object; linked at the head of the grid's column list.
class GridCol : public GridObj {
public:
    GridCol(Grid* grid, int column);
    ~GridCol() override;

    void MakeCurrent(int row) override;
    int CurrentRow() override;

    // Nonzero: drawn; 0 leaves the cell to the grid's fill.
    virtual int DrawCell(HDC dc, int row, const RECT& cell, const RECT& update, HBRUSH brush) = 0;
    virtual void DrawHorzLine(HDC dc, int row, int y, int x1, int x2);
    virtual void DrawVertLine(HDC dc, int row, int x, int y1, int y2);
    virtual void Reset();
    virtual int IsCurrentRow(int row);
    virtual int CellHeight(int row) = 0;
    virtual int Width();
    virtual void GetWidthLimits(int* min, int* max);
};

// A row object; linked at the head of the grid's row list. The system has
// no row class of its own: grids that need one derive from this.
class GridRow : public GridObj {
public:
    GridRow(Grid* grid, int row);
    ~GridRow() override;

    void MakeCurrent(int column) override;
    int CurrentRow() override;  // the current column

    virtual int DrawCell(HDC dc, int column, const RECT& cell, const RECT& update, HBRUSH brush);
    // Nonzero: drawn.
    virtual int DrawHorzLine(HDC dc, int column, int y, int x1, int x2);
    virtual int DrawVertLine(HDC dc, int column, int x, int y1, int y2);
    virtual void Reset();
    virtual int Height();
    virtual int CellWidth(int column);
    virtual void GetHeightLimits(int* min, int* max);
};

// The in-place editor, placed over the current cell.
class GridEdit : public ButtonEdit {
public:
    GridEdit(Grid* grid, int multiLine, DisPicture* picture = nullptr, int frame = 0);

    virtual int HasFocus();

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    int OnCommand(int id) override;
    // The formatting rectangle: the client inset by one pixel, the right
    // edge only without a button.
    void SetFormatRect();

    Grid* grid;
};

class Grid : public ChildWindow {
public:
    Grid(Window* owner, int id);
    ~Grid() override;

    // Grid flags.
    static constexpr unsigned kFixedCurrent = 0x01, kNoActivate = 0x02, kSuspended = 0x04, kAlwaysFrame = 0x08;
    // The drag code of row moves inside one grid.
    static constexpr int kMoveCode = 66;

    // Slots of the grid.
    virtual int DrawCell(HDC dc, int column, int row, const RECT& cell, const RECT& update, HBRUSH brush);
    virtual void DrawHorzLines(HDC dc, int column, int row, int y, int x1, int x2);
    virtual void DrawVertLines(HDC dc, int column, int row, int x, int y1, int y2);
    virtual void DrawFocusFrame(HDC dc, const RECT& rect);
    virtual int CanResize(int column, int row, int isRow, int inFixedArea);
    virtual void SetSize(int index, int isRow, int size);
    virtual void GetSizeLimits(int index, int isRow, int* min, int* max);
    virtual int CanLeaveCell();
    virtual void OnCurrentChanged();
    virtual void OnScrolled();
    virtual HCURSOR GetCellCursor(int column, int row);
    virtual int GetCellRect(RECT* rect, int row, int column);
    virtual int HasFocus();
    virtual int RowHeight(int row);
    virtual int ColumnWidth(int column);
    virtual int RowLineWidth(int row);
    virtual int ColumnLineWidth(int column);
    virtual void CloseDropDown();

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void Paint(HDC dc, const RECT& update) override;
    void Paint(HDC dc, const RECT* update) override;  // the frame on the owner
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    int OnWheel(int lines) override;
    int OnMouseRepeat(int phase, int x, int y) override;
    int OnDragOver(uint32_t item, int phase, int x, int y) override;
    void GetContextPoint(int* x, int* y) override;
    MenuCfg* GetContextMenu(int x, int y) override;
    void OnResize() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    void OnSysKeyDown(unsigned* key) override;
    void OnSysChar(unsigned* key) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    void OnDoubleClicked() override;
    const char* TemplateClass(DLGITEMTEMPLATE* item) override;

    // 1 moved or nothing to do, 0 refused by CanLeaveCell.
    int SetCurrentCell(int column, int row, int sameIsNoop);
    void ScrollToRow(int row);
    void ScrollToColumn(int column);
    // The on-line flag; the index (-1 before, -2 past the end) in *column.
    int ColumnAt(int x, int* column);
    int RowAt(int y, int* row);
    // -1 = current.
    void InvalidateCell(int column, int row);
    void Refresh();
    void ClampPositions();
    void BeginEdit(Window* editor);
    // 1 done (or not editing), 0 refused: the editor stays.
    int CommitEdit();
    void CloseEditor();
    void CancelEdit() { CloseEditor(); }
    void PlaceEditor();
    void TrackObject(GridObj* object, int row, int column);
    GridRow* FindRowObject(int row);
    GridCol* FindColumn(int column);
    void AutoSizeColumns();
    void UpdateRowScroll(int recompute);
    void UpdateColumnScroll(int recompute);
    // Selects the font of the grid's display style (none: the dialog font).
    void SelectFont(DCHolder& dc);
    HFONT Font();

    int otherRow = 0, otherColumn = 0;
    GridRow* rows = nullptr;
    GridCol* columns = nullptr;
    int lastTopRow = 0, lastLeftColumn = 0;
    int fixedColumnsWidth = 0, fixedRowsHeight = 0;
    int resizeMode = 0;  // 0 none, 1 a row height, 2 a column width
    int resized = 0, trackPos = 0, resizeStart = 0;
    int frame = 0;       // the owner draws the sunken border around the grid
    GridObj* tracking = nullptr;
    int trackRow = 0, trackColumn = 0;
    GridObj* dragSource = nullptr;
    int dragSourcePos = 0;
    GridObj* dropTarget = nullptr;
    int dropTargetPos = 0;
    int editing = 0;
    std::unique_ptr<Window> editor;
    unsigned gridFlags = 0;
    int columnCount = 0, rowCount = 0;
    int currentColumn = 0, currentRow = 0;
    int leftColumn = 0, topRow = 0;
    int fixedRows = 0, fixedColumns = 0;
    Brush* gridBackground = nullptr;  // borrowed; null: the owner's list colours
    std::unique_ptr<Window> dropDown;
    int disabled = 0;

private:
    int ClientWidth();
    int ClientHeight();
    HBRUSH OwnerBrush(HDC dc);
    GridObj* ObjectAt(int column, int row, unsigned flag, int* position);
    void KeyPageUp(bool ctrl);
    void KeyPageDown(bool ctrl);
    void KeyHomeEnd(bool home, bool ctrl);
    int Scroll(bool vert, int code, int pos);
    void MouseDown(UINT msg, WPARAM keys, int x, int y);
    void MouseMove(WPARAM keys, int x, int y);
    void MouseUp(int x, int y);
    // Nonzero when (x, y) is on a line that may be dragged.
    int LineAt(int x, int y, int* column, int* row, int* isRow);
    int StartOf(bool isRow, int index);
    void EndResize();
    void SendToObjects(UINT msg, WPARAM keys, int column, int row, int x, int y);
    int sizing = 0;  // AutoSizeColumns runs
    int resizeMin = 0, resizeMax = 0;  // the band of the tracking line
};
