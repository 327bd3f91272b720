// The screen table: one object that is the stored table of a document text
// (rows of cells and the flat list of the objects that fill them), a screen
// object the viewer lays out and paints, the owner of the screen objects in
// its cells and their creator.
//
// The table is laid out lazily and whole: the first question about a row, a
// position or a paint lays out every row, widening cells too narrow for
// their contents, and fills the row index (one entry per laid-out row, in
// ascending row, top y and caret positions), so that later lookups are one
// bisection plus a walk inside one row. A cell object that changes inside
// its cell costs only its row: the row is measured again and the rows below
// move (InvalidateRowLayout), unless its cell would have to widen. The
// viewer sees the table as a run of equal virtual lines (the last one may be
// shorter).
//
// Caret positions: the cell objects' positions numbered one after another
// in object order. Widths, margins and gaps of the rows are screen pixels.
//
// One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "docmodel/DocObjTable.h"
#include "screentables/TableSelection.h"
#include "viewer/ScreenObj.h"
#include "viewer/ViewerSelection.h"

class PaletteHandler;
class ProgressGauge;
class ScrObjText;
class Viewer;

// Registers the screen table for type code 7 in the screen list, ahead of
// any earlier node of the code. A start-up call (idempotent).
void RegisterScrObjTable();
DocObject* CreateScrObjTable(DocObjOwner* owner);
// Makes the viewer's "Insert table" build a screen table. A start-up call.
void RegisterTableCommands();

// Edge styles of the grid.
enum TableEdgeStyle : int {
    kEdgeHidden = 0,    // background: no visible line
    kEdgeSelected = 1,  // window colour, solid
    kEdgeDotted = 2,    // window-text colour, dotted (edit mode, table active, no border)
    kEdgeBorder = 3,    // window-text colour, solid
};
// Flag bits given to EdgeStyle.
enum : int {
    kEdgeFlagBorder = 0x80,
    kEdgeFlagSelected = 0x100,
    kEdgeFlagPrinting = 0x70,
};

class PrintContext;

// The print area a cell narrows while it prints: saved and put back.
void PushPrintDCParams(PrintContext* job);
// Error 604 when nothing is saved.
void PopPrintDCParams(PrintContext* job);
// Screen pixels to the printer's units.
int ScaleToPrinterX(PrintContext* job, int n);
int ScaleToPrinterY(PrintContext* job, int n);

class ScrObjTable : public DocObjTable, public ScreenObj, public ScrObjOwner, public ScrObjCreator {
public:
    // Where a page starts inside the table: the row, and for each cell of it
    // the object (-1 when the cell has finished) and offset it resumes at.
    struct PrintFrom {
        int key = 0;  // the table caret position of the page start
        int row = 0;
        std::vector<int> objects;
        std::vector<int> offsets;
        void Resize(int n) {
            objects.assign(size_t(n), -1);
            offsets.assign(size_t(n), -1);
        }
        void Assign(const PrintFrom& other) { *this = other; }
        bool AllOffsetsZero() const;
        // The caret position of the first cell that resumes.
        int Position(ScrObjTable& table) const;
    };
    // The page starts, sorted by key, and the print mode of the run
    // (0 before it; 1 the table prints nothing itself; else whole rows).
    struct PrintPosition {
        std::vector<PrintFrom> points;
        int mode = 0;
        // The last point whose key is not above position; null when none.
        const PrintFrom* Find(int position) const;
        void Insert(const PrintFrom& point);
    };
    const PrintPosition& PrintPoints() const { return printPosition; }
    int PrintPart(PrintContext* job, int* position, int end, int xShift, int* tooWide, int draw) override;
    // Ends a print run: the page starts go and the mode returns to 0.
    void EndPrint();
    void ReleaseCaches() override;
    int PrintRowX(PrintContext* job, int width, int indent, int row);
    void DrawCellEdges(PrintContext* job, uint32_t row, uint32_t cell, const RECT& rect, int flags);

    explicit ScrObjTable(DocObjOwner* owner);
    ~ScrObjTable() override;

    DocObject* AsDocObject() override { return static_cast<DocObjTable*>(this); }

    // ---- Document side ----
    // A cell object from the screen list. Errors: 615.
    DocObject* CreateObject(uint16_t code) override;
    // Also the owner list's insert: the object's owner becomes the table.
    // In a viewer both record undo; a heading rebuilds the contents.
    void InsertObject(DocObject* object, int32_t index) override;
    void DeleteObjects(uint32_t start, uint32_t count) override;
    void DeleteObjects(int index, int count) override { DeleteObjects(uint32_t(index), uint32_t(count)); }
    // The stored table; errors: 601 when the cells' object counts do not add
    // up to the objects read; those of the stored table.
    void Load(Stream& objects, StringsUser*& previous) override;
    // The editing commands count a split's new paragraph into its cell
    // themselves (InsertIntoCell, DeleteFromCell).
    int SplitParagraph(uint32_t index, uint32_t position) override {
        return DocObjOwner::SplitParagraph(index, position);
    }

    // ---- Model ----
    uint32_t RowCount() { return Rows().Count(); }
    uint32_t CellCount(uint32_t row) { return Rows()[row]->cells.Count(); }
    TableRow& Row(uint32_t row) { return *Rows()[row]; }
    // The address of a cell; no layout, no range check.
    TableCell* Cell(uint32_t row, uint32_t cell) { return &Rows()[row]->cells[cell]; }
    // The cell owning object index; cell keeps its value past the last cell.
    void CellOfObject(int index, TableCellPos& cell);
    // The object holding a caret position of the table, its index and the
    // offset in it; null without objects. preferPrevious: an offset of at
    // most 1 with an object before it is answered as that object's end.
    ScreenObj* ObjectAtOffset(int position, int* index, int* offset, bool preferPrevious);
    // Caret positions before object index.
    int PositionOf(int index);
    int RowObjectCount(uint32_t row);
    // Row -1: the placement offset of the table.
    int RowX(int row);
    // In the owner's coordinates.
    int CellX(uint32_t row, uint32_t cell);
    int CellBorders(uint32_t row, uint32_t cell, bool withRows);
    void SetCellBorders(uint32_t row, uint32_t cell, int bits);
    void InvalidateLayout();
    // A cell object of row changed its height, links or text with the rows,
    // cells and objects as they are: the next layout measures that row alone
    // and moves the rows below, with the same result as a whole layout. A
    // whole layout is still done when one is due, when the last one widened
    // cells (widths it set would differ now), or when the row's cells would
    // have to widen.
    void InvalidateRowLayout(uint32_t row);
    int TotalHeight() { EnsureLayout(false); return totalHeight; }
    // An empty paragraph (two blanks) as object index, owned by the table;
    // the modified marker is kept. dropCurrent: the table has no current
    // object while it is made, then the object before it. record: inserted
    // through the table's own insert (undo record, caret at its start).
    // cell: the cell that gains it (null: the cell of index).
    ScrObjText* InsertEmptyText(int index, bool dropCurrent = false, bool record = true, TableCellPos* cell = nullptr);

    // ---- Cell and row primitives (each keeps the cells' counts equal to
    // their objects and invalidates the layout) ----
    // n empty cells (width 0, no borders, one empty paragraph each) at
    // index at of a row; nothing for a row or index out of range.
    void InsertCells(uint32_t row, uint32_t at, uint32_t n);
    void DeleteCell(uint32_t row, uint32_t cell);
    // One cell becomes n of equal width.
    void DivideCell(uint32_t row, uint32_t cell, uint32_t n);
    // n rows shaped like row (-1 the last), before it or after it.
    void InsertRows(int row, uint32_t n, bool before, bool noTexts);
    // The row's objects must be gone.
    void DeleteRow(uint32_t row);
    void DeleteBlock(const TableBlock& block);
    // The object splits at position; its cell counts the new part.
    ScreenObj* InsertIntoCell(ScreenObj* object, TableCellPos cell, int position, int* atStart, int bothSides,
                              int* seamFlags);
    // The object joins the next one; answers the join's seam (0 none).
    int DeleteFromCell(ScreenObj* object, TableCellPos cell, int mode, int* seamFlags);
    // Cuts the table before row; the shorter half moves into a new table
    // beside this one. Answers the table holding rows row.. on, null for a
    // row out of range. Errors: a cell object that cannot be copied fails
    // the move with the table unchanged (600).
    ScrObjTable* SplitTable(uint32_t row);
    // The text selection inside one cell is deleted (the owner face's
    // delete); answers 0.
    int DeleteTextInCell(int flags);

    // ---- Selection ----
    // The table's own selection, rebuilt from the owner's ranges.
    TableSelection& CellSelection() { return selection; }
    void UpdateCellSelection();
    // Whether a point of the owner's coordinates lies in the selection.
    bool PointInSelection(int x, int y);
    void ClearCellSelection();
    // The viewer's list with the table's slot cut out of its ranges and the
    // table's own rows (or the whole table) appended; 0 (the list as it
    // was) when the table has nothing selected.
    int ContributeSelection(ViewerSelection& list) override;
    void SelectRows(uint32_t row, uint32_t n);
    void SelectColumns(uint32_t cell, uint32_t n);
    void SelectAll();

    // ---- Finding (table coordinates: x from the table's left in its
    // owner, y from its top) ----
    enum : int { kHitNearest = 1, kHitClamp = 2 };
    // The cell object under a point, its index and the caret offset there.
    // Nearest: a point in no cell's contents finds the nearest cell of its
    // row; clamp: above the table object 0, below a cell's contents its
    // last object's end, a row boundary belongs to the upper row.
    ScreenObj* HitTest(int x, int y, int flags, int* index, int* offset);
    bool CellAtPoint(int x, int y, int flags, TableCellPos& cell);
    // Within 2 pixels of a column line of the row at y; while no drag runs
    // the row and the line's x become the drag's start.
    bool NearBorder(int x, int y);

    // ---- Keys and the column-border drag ----
    void NavigateKey(int* key);
    void FinishBorderDrag();
    // The line at x moves to newX in row and the unbroken runs of rows above
    // and below that share it, as far as every one of them allows.
    void DragBorder(uint32_t row, int x, int newX);
    // With computeOnly newX becomes what the row allows; selectedOnly
    // refuses (and clears itself) for a cell outside the selection.
    bool MoveBorder(uint32_t row, int x, int* newX, bool* selectedOnly, bool computeOnly);
    bool Dragging() const { return dragging; }

    // ---- Commands (0 for every command outside a viewer) ----
    int Command(int id) override;
    // Only ORs bits in; never throws.
    int CommandState(int id, int* state) override;
    // "Insert table" at the viewer's caret, one undo step.
    static void InsertNewTable(Viewer& viewer);
    // The same with the dialog's values: columns x rows cells of width,
    // row gap gapValue / 2, all borders with grid.
    static void InsertTableAtCaret(Viewer& viewer, int columns, int rows, int width, int gapValue, int grid);
    // The caret target is set to the cell the caret goes to.
    void InsertRowsCommand(TableCellPos& target);
    // 1 when columns were inserted.
    int InsertColumnsCommand(TableCellPos& target);

    // ---- Paragraph formats and fonts across the cells ----
    // Nothing inside selected, or everything.
    bool SelectionIsEmptyOrWhole();
    // The placement as a format word (0x8000 when never set).
    int FormatCommandMask() override;
    int Format() override;
    // Undo type 14 with the old word.
    void SetFormat(int word) override;
    // Nothing selected inside (or all): the placement (2902 right, 2903
    // centred, others 0); else the command on every covered cell object,
    // the rows recorded for undo first.
    void FormatSelection(int command, int checked) override;
    // The common value of the mask's format bits over the covered cell
    // objects, -1 when none or they differ.
    int SelectedCellsState(int mask) override;
    int FontAttrState(int from, int to, const FontRecord& record, int kind) override;
    // The rows are recorded first; every covered object is changed even
    // when one fails, then the first error is passed on.
    void ApplyFontAttrs(const FontRecord& record, int* from, int* to, int kind) override;
    void ClearFontAttrs(int* from, int* to) override;
    int GatherFontAttrs(FontRecord* record, int from, int to) override;
    int UsesDefaultFontAttrs(int from, int to) override;

    // ---- Copies and plain text ----
    // The table's text without layout: cells' texts from from to to.
    void SaveAsText(Stream& output, uint32_t from, uint32_t to, uint32_t width, DataBaseYield* progress) override;

    // ---- Layout ----
    struct LayoutCursor {
        uint32_t row = 0;
        int firstObject = 0;
        int margin = 0;      // the reference indent when the layout started
        int positions = 0;   // caret positions before the row
    };
    // Lays the table out when stale; answers whether widths or heights
    // changed. With notify and a change, the table's owner is told.
    int EnsureLayout(bool notify);
    void StartLayout(LayoutCursor& cursor);
    void LayOutRow(LayoutCursor& cursor);
    void LayoutStep();
    int MinCellWidth(uint32_t row, uint32_t cell);
    void AdjustCellWidth(uint32_t row, uint32_t cell, int delta);
    // Widens every cell whose right edge is at the x of the cursor cell's.
    void WidenColumn(uint32_t row, uint32_t cell, int delta);
    // The cell of a row at an x from the row's start.
    uint32_t CellAtX(uint32_t row, int x);
    // The virtual line unit (0 without height).
    int LineUnit();
    int LineOfRow(uint32_t row, bool bottom);
    // In the owner's coordinates.
    int RowY(uint32_t row);
    int CellLeft(uint32_t row, uint32_t cell);
    // A row's top from the table's top.
    int RowTop(uint32_t row);
    void RepaintCell(uint32_t row, uint32_t cell);


    // ---- Grid drawing ----
    static int EdgeStyle(int flags, bool editActive);
    static void SetBorderFlag(bool on, int& flags) { flags = on ? flags | kEdgeFlagBorder : flags & ~kEdgeFlagBorder; }
    struct LinePtr {
        int x, length, style;
    };
    class LineDraw {
    public:
        LineDraw(HDC dc, const RECT& clip, int y) : dc(dc), clip(clip), y(y) {}
        LineDraw(const LineDraw&) = delete;
        LineDraw& operator=(const LineDraw&) = delete;
        ~LineDraw() { Draw(); }
        void Insert(LinePtr segment, bool override);
        void Draw();
        const std::vector<LinePtr>& Segments() const { return segments; }

    private:
        std::vector<LinePtr> segments;  // in x order
        HDC dc;
        RECT clip;
        int y;
    };
    void AddRowEdges(LineDraw& draw, uint32_t row, bool top, bool override, int x0, bool editActive);

    // ---- ScreenObj ----
    int LinesHeight(int first, int maxHeight, int last, int* next, int direction) override;
    int LineCount() override;
    void Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) override;
    int Width() override;
    int Invalidate(int kind, intptr_t a, intptr_t b) override;
    int ClampLine(int line) override;
    void IdleStep() override;
    int LinkCount() override;
    // Links numbered from 1 across the cell objects, 0 none.
    int CurrentLink() override;
    void SetCurrentLink(int link) override;
    int NextLink(int forward) override;
    void InvalidateCurrentLink() override;
    void LinkExtent(int firstLine, int* y, int* bottom, int* link, int* end) override;
    int LinkInBand(int firstLine, int top, int bottom, int backwards) override;
    // The first link to a document in the cells becomes current.
    int GoToLinkTo(uint32_t key) override;
    // Reading mode, Left or Right: the nearest visible link in a cell wholly
    // beside the current one becomes current; 0 when there is none.
    int MoveLinkToAdjacentCell(bool backward) override;
    int LinksBefore(int index);
    void SetOwner(ScrObjOwner* owner) override;
    int LineAtY(int y) override;
    int YOfLine(int line) override;
    int YOfPosition(int position, int bottom, int fromLine) override;
    void HorizontalExtent(int from, int to, int* left, int* right) override;
    int Request(int code, intptr_t a, intptr_t b) override;
    int LineHeight() override;
    int CanSelectAt(int x, int y) override;
    int CanPlaceCaretAt(int x, int y) override;
    HCURSOR CursorAt(int x, int y) override;
    int AreaKindAt(int x, int y) override;
    // The menu of the cell object under the point.
    MenuCfg* ContextMenu(int x, int y, int line) override;
    void KeyDown(int* key) override;
    int Char(int* ch) override;
    int Mouse(int message, int x, int y) override;
    void SetCaret(int position, int scroll) override;
    int CaretPosition() override;
    int CaretY() override;
    int PositionAt(int x, int y, int useLineUnit, int firstLine) override;
    int LineOfPosition(int position, int after) override;
    int PlaceCaretAt(int x, int y) override;
    // Outside edit mode a current cell object stays only with a current link.
    void Activate() override;
    void Deactivate() override;
    // A caret at the table selects nothing unless its cell object says so.
    int IsCollapsed(const SelectionEl* selection) override;
    // Through the cell objects; bit 0x80 backwards.
    int Find(const char* text, int flags, int* position, LanguageSpecificInfo* language, int repeat,
             DataBaseYield* yield) override;
    int ParagraphRange(int* from, int* to, int position) override;
    // The reading place kept across a new layout: the cell object and the
    // offset at the top of the table's visible part.
    void SaveTopPosition() override;
    void RestoreTopPosition() override;
    int TakeSavedLine() override;
    void SetSavedLine(int line) override;
    // The first cell object holding the address answers.
    int64_t CaretToAddress(int64_t address) override;
    int TopToAddress(int64_t address) override;
    // A note over words of the cell object holding the position (counted
    // from the table's first text); the new link's number across the
    // table less one, -1 when the place already lies in a note.
    int InsertNoteAt(int position, int wordCount, uint32_t value) override;
    void SnapToWords(int* from, int* to, int keep) override;
    void ApplySelection(SelectionEl* selection) override;
    DocObject* CopyRange(int from, int to, DocObjOwner* target, int index, int whole) override;
    int DeleteSelectedPart(int from, int to) override;
    ScreenObj* SplitAt(int position, int* nothingSplit, int bothSides, int* seamFlags) override;
    int MergeNext(int mode, int* seamFlags) override;
    int WriteText(Stream& stream, int from, int to, int flags) override;
    void StoreToFields(TavrixFields* fields) override;
    int UndoApply(UndoRecord* record, Stream* undoText) override;

    // ---- ScrObjOwner (what the cell objects ask) ----
    ScreenObj* ObjectAt(int index) override;
    void SetCurrent(int index) override;
    // A cell object's current link changed: the table's follows.
    void CurrentChanged(ScreenObj* object) override;
    void RedrawObject(ScreenObj* object) override;
    void Request(int code, intptr_t parameter) override;
    int AvailableWidth(ScreenObj* object) override;
    int LeftOf(ScreenObj* object) override;
    int ViewHeight(ScreenObj* object) override;
    int ClientWidth(ScreenObj* object) override;
    void InvalidateRect(const RECT& rect) override;
    void Relayout() override;
    void RelayoutObject(ScreenObj* object) override;
    int IsVisible(ScreenObj* object) override;
    int OpensOnClick() override;
    int IndexOf(ScreenObj* object) override;
    int SelectionRanges(std::vector<SelectionEl>& ranges, int* mode, int index) override;
    int SelectionBounds(int* from, int* to, int* mode, int index) override;
    void StartSelection(int from, int to, ScreenObj* object, int mode) override;
    void ExtendSelection(int position, ScreenObj* object, int startAnew) override;
    int IsEditMode(int ignored) override;
    void MarkChanged() override;
    int KeepCaretX(int x) override;
    HWND WindowHandle() override;
    void ScheduleIdleDraw(int x, int y, int height, int placeCaret, int scroll, ScreenObj* object) override;
    int ObjectTop(ScreenObj* object, int flag) override;
    int ObjectLeft(ScreenObj* object) override;
    void SetMouseCapture(ScreenObj* object) override;
    void ReleaseMouseCapture() override;
    int SelectionIsEmpty() override;
    ViewerSelection* Selection() override;
    // In text mode: each paragraph of the current range until one answers.
    void ForSelectedTexts(intptr_t argument) override;
    int DeleteSelection(int flags) override;
    int PlaceUndoRecord(UndoRecord* record) override;

    // ---- Row index ----
    struct SupplData {
        struct IndPtr {
            int row = -1, top = 0, positions = 0;
        };
        struct RowPtr {
            int row, top, positions, first;
        };
        class IndArray {
        public:
            void Reset(int objectCount);
            // Errors: 600 past the end.
            void Insert(int index, int n);
            void Set(int index, int row, int top, int positions);
            void AddRow(int first, int row, int positions, int top);
            // The row entry of row (laid out) gets a new top and positions.
            void MoveRow(int row, int top, int positions);
            // The nearest set entry at or before index: its row entry.
            const RowPtr* RowAtOrBefore(int index) const;
            const RowPtr* FindByRow(int row) const { return rows.Find(0, row); }
            const RowPtr* FindByPosition(int position) const { return rows.Find(1, position); }
            const RowPtr* FindByY(int y) const { return rows.Find(2, y); }
            int RowCount() const { return int(rows.entries.size()); }

        private:
            std::vector<IndPtr> entries;
            struct RowsArray {
                std::vector<RowPtr> entries;
                // Sorted by row; a second entry for a row is refused.
                bool Add(const RowPtr& entry);
                // The entry with the greatest key not above v (kind 0 row,
                // 1 positions, 2 top); the first below every key; null when empty.
                const RowPtr* Find(int kind, int v) const;
            } rows;
        } ind;
    };
    const SupplData& RowIndex() const { return index; }

    // Whether the layout is complete.
    bool LaidOut() const { return layoutState == kComplete; }

private:
    // kRows: complete but for the rows in staleRows.
    enum LayoutState { kStale = 0, kComplete = 1, kRunning = 2, kRows = 3 };
    ScreenObj* Face(uint32_t i) { return ScreenFace(DocObjOwner::ObjectAt(i)); }
    // The viewer the table lies in, through enclosing tables; null when none.
    Viewer* InViewer();
    // The viewer's contents object is made again (a heading came or went).
    void RefreshContents();
    // The cell's row and index of an object of the table; false when absent.
    bool CellOf(ScreenObj* object, TableCellPos& cell, int* objectIndex = nullptr);
    // Lays out the rows of staleRows again; false, with nothing changed,
    // when a whole layout is needed instead.
    bool RelayOutRows();
    int ObjectYInRow(uint32_t row, int index);
    bool EditActive();
    void PaintRow(HDC dc, uint32_t row, int top, int x0, int& object, const RECT& clip, HBRUSH background,
                  bool editActive);

    int tableWidth = 0;
    int repaintSuppressed = 0;
    int totalHeight = 0;
    int linkCount = 0;
    SupplData index;
    bool layoutSuspended = false;
    LayoutState layoutState = kStale;
    bool widthsChanged = false;
    LayoutCursor cursor;
    std::vector<uint32_t> staleRows;
    // Per row of the last layout: the links of its objects.
    std::vector<int> rowLinks;
    // The last whole layout widened cells or filled empty ones: laying out
    // again may measure its rows otherwise, so no row is redone alone.
    bool layoutReshaped = true;
    std::unique_ptr<ProgressGauge> gauge;
    int gaugeNesting = 0;
    int rightEdge = 0;
    // What tests count; read through TableCounters (src/TableCounters.h).
    friend struct TableCounters;
    int paintedObjects = 0;
    int rowsLaidOut = 0;
    TableSelection selection;
    SortSelection cachedSelection;
    // The cell an object is being inserted into, for the undo record made
    // before the cell counts it.
    TableCellPos* placingCell = nullptr;
    // The column-border drag.
    bool dragging = false;
    uint32_t dragRow = 0;
    int dragX = 0;
    RECT dragRect{};
    int OwnerX();
    int OwnerY();
    // The x of an object's own coordinates in the owner's: its cell's left.
    int OriginX(ScreenObj* object);
    // The row holding y (made relative to it) and its first object; upper:
    // a row boundary belongs to the row above.
    bool RowAtY(int& y, uint32_t& row, int& object, bool upper);
    ScreenObj* ObjectInCell(uint32_t row, uint32_t cell, int x, int y, int* index, int* offset, bool clamp);
    void CollapseViewerSelection();
    void DeleteInCell(int index, TableCellPos cell);
    void RepaintOrRelayout(TableCellPos cell, int height, int width);
    void DrawDragLine();
    bool CellSelected(uint32_t row, uint32_t cell) const;
    int SelectionIsEmptyAsIs();
    bool updatingSelection = false;
    int rememberedObject = -1, rememberedOffset = -1;
    int placeGuard = 0;
    PrintPosition printPosition;
    int currentLinkIndex = -1;
    // The object's own number of its link ordinal (0-based) and back.
    static int LinkNumberOf(ScreenObj* object, int ordinal);
    static int LinkOrdinalOf(ScreenObj* object, int number);
    bool LinkHolder(int link, int* index, int* ordinal);
    void RememberAt(int y);
    bool RowSelected(uint32_t row) const;
    // The object's cell and index; false when it is no cell object.
    bool CellOfIndex(int index, TableCellPos& cell);
    // Whole copies of objects first..first+count-1 appended to target;
    // with move, an object without a copy fails (600) before anything of
    // the source changes.
    void CopyObjects(int first, int count, ScrObjTable& target, bool move);
    // A table beside this one in its owner, counted by the enclosing cell.
    void InsertBeside(DocObject* object, int at);
    void RemoveBeside(int at);
    // Rows first..first+n-1 copied (cells, counts, borders, words) as the
    // target's rows appended.
    void CopyRows(uint32_t first, uint32_t n, ScrObjTable& target);
    // ---- Commands ----
    bool EditMode();
    // The common ending: caret at the start of the cell, no selection.
    void EndAtCell(TableCellPos target);
    bool SelectedRows(uint32_t* first, uint32_t* last);
    void InsertCellsCommand(TableCellPos& target);
    void ShiftCellsDown(const TableBlock& selected, TableCellPos cell);
    void DivideCellsCommand(TableCellPos& target);
    void DivideRowCommand(TableCellPos& target);
    void UnionCellsCommand(TableCellPos& target);
    void GridCommand(Viewer& viewer);
    void ColumnSpaceCommand();
    ScrObjText* AppendEmptyTextToCell(TableCellPos cell);
    // Objects first..first+count-1 of cell from go to the front of cell to;
    // copied whole first, so an object without a copy stops the move with
    // nothing changed (600).
    // Answers whether a moved object took the window's palette.
    bool MoveObjectsToCell(int first, int count, TableCellPos from, TableCellPos to);
    // The palette of the window the table's viewer lies in; null when none.
    PaletteHandler* WindowPalette();
    struct CoveredPart {
        int index, from, to;
    };
    // The cell objects the selection covers, each with its part.
    std::vector<CoveredPart> CoveredObjects();
    void ForCoveredFonts(int* to, const std::function<void(ScreenObj&, int*, int*)>& apply);
    void ApplyPlacement(int word);
    // 2610 and 2920 over the cell objects; with state only the question.
    int LinkCommand(int id, int* state);
    // 2616 for the one list the selection reaches; 0 when none.
    int PutInFolderCommand(int* state);
};
