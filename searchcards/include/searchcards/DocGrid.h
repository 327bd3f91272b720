// The grid that lists a set of documents, one value of attribute 1 (the
// name) a row. Unsorted it lists the set in number order; sorted it shows
// the partial sort of the search engine, which keeps only about three
// screens around its anchor in final order: rows are filled from the sort
// as they are drawn, and a row outside the sorted window moves the window
// (SortRebuild; the caller lets the grid re-anchor and asks again).
//
// Row records (14 bytes, 292 a page): u32 document, u16 value code, u32
// text length in the text cache (0 = not written yet), u32 text position.
// The value code tells the values of attribute 1 apart: the sort's check of
// the value's key text, 0 in an unsorted list (the first value).
//
// Typing into the grid opens a small box under it (PrefixEdit); in idle
// time the grid goes to the first document whose name begins with the text
// and completes the word in the box.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/DocArray.h"
#include "core/IdleLoop.h"
#include "core/PagedArray.h"
#include "core/VirtualText.h"
#include "database/fields/ShortArray.h"
#include "gui/Edit.h"
#include "gui/Gdi.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "search/SortDocs.h"
#include "gui/CommandIds.h"

class DocGrid;
class Stream;

// Thrown by a row fetch that moved the sorted window: fetch again.
struct SortRebuild {};
// Thrown by a row fetch that carried out a pending re-anchoring.
struct SortBorder {};

// The partial sort bound to a grid: the rows follow its inserts and removes.
class SortGridDocs : public SortPartDocs {
public:
    SortGridDocs(ShortArray* sortFields, DocArray* documents, DocGrid* grid, const SortAnchor* anchor);

    // Keeps at least n entries in final order.
    void RaiseWindow(uint32_t n) {
        if (window < n) window = n;
    }

    DocGrid* grid;  // borrowed

protected:
    void Insert(uint32_t n) override;
    void Remove(uint32_t position, uint32_t n) override;
};

// The type-ahead box: a popup edit under the grid, coloured as a tool tip.
class PrefixEdit : public Edit {
public:
    explicit PrefixEdit(DocGrid* grid);
    ~PrefixEdit() override;

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    void OnTextChanged() override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;

    // Takes the box away: the grid forgets the text and deletes the box at
    // its next idle step.
    void Close();

    DocGrid* grid;       // borrowed
    int deleting = 0;    // Backspace or Delete was the last key
    int hooked = 0;
};

class DocGrid : public Grid, public IdleLoop, public SortPartUser {
public:
    // Type-ahead states.
    static constexpr int kTypeIdle = 0, kTypeSearch = 1, kTypeWriting = 2, kTypeClose = -1;
    static constexpr int kCmdSort = cmd::kSort, kCmdFindNext = cmd::kFindNext;
    static constexpr uint32_t kRecordSize = 14;

    class LinkCol : public TextCol {
    public:
        explicit LinkCol(DocGrid* grid);
        int IsCurrentRow(int row) override;
        void GetWidthLimits(int* min, int* max) override;
        const char* Text(int row) override;
        DocGrid* docGrid;
    };

    DocGrid(Window* owner, int id);
    ~DocGrid() override;

    // Takes both sets (select may be null; it is deleted before the call
    // returns). Answers the result of making the first row whose document is
    // in select current, else 0.
    int SetDocuments(DocArray* documents, DocArray* select, int area);
    // Shows the list sorted (nothing unless there are documents and the list
    // is unsorted); keepCurrent keeps the current document in view.
    void Resort(int keepCurrent);
    // -1 without documents, else the row found (made current) or -1.
    int GoToDocument(uint32_t document);
    // The document of the current row; 0 past the rows or when unreadable.
    uint32_t GetCurrentDocument();
    // The row of a document (valueCode -1: any value), made current with
    // move as the move flag; -1 when none.
    int FindDocumentRow(uint32_t document, int move, int valueCode);
    // The record of a row, filled from the sort when needed. Errors: 600
    // for a row outside the rows, 604 when a record is missing; throws
    // SortRebuild when it moved the sorted window.
    uint8_t* GetRowEntry(int row);
    void MoveToRow(int row, int flag);

    // Writes the row text of a document (value code 0: its first value).
    virtual void WriteDocumentField(uint32_t document, uint16_t valueCode, Stream& out);
    virtual int IsCurrentRow(int row);
    // Lists a copy of set for area (the chosen grid of the link lists).
    virtual void Relist(int listArea, const DocArray& set) { SetDocuments(new DocArray(set), nullptr, listArea); }

    // The sort engine's face.
    int SetAnchor(const SortAnchor& anchor, int row);
    void AfterAnchorChange();
    int RowCount();
    int WindowSize();
    int CheckPendingAnchor();
    void OnRowsInserted(uint32_t n);
    using SortPartUser::OnSortChanged;
    void OnSortChanged(uint32_t start, uint32_t n);

    // SortPartUser.
    void Resort(const SortAnchor* anchor, int32_t row) override;
    void Redraw() override;
    uint32_t DocumentCount() override { return uint32_t(RowCount()); }
    void AfterReanchor() override {}

    // Grid.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void Paint(HDC dc, const RECT& update) override;
    using Grid::Paint;
    void OnSetFocus() override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    int OnMouseRepeat(int phase, int x, int y) override;
    void OnResize() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    void OnDoubleClicked() override;
    int HasFocus() override;
    int RowHeight(int row) override;
    int ColumnWidth(int column) override;
    int RowLineWidth(int row) override;
    int ColumnLineWidth(int column) override;

    // IdleLoop: the idle step.
    int Step() override { return OnIdle(); }
    int OnIdle();

    // The value code of a name's key text (the sort's check of it).
    static uint16_t ValueCodeOf(const char* keyText);

    const DocArray* Documents() const { return documents.get(); }
    bool Sorted() const { return sorted != 0; }
    int Area() const { return area; }
    const PagedRecords& Rows() const { return rows; }
    const char* TypedText() const { return typed; }
    PrefixEdit* TypeAheadBox() const { return prefixEdit.get(); }
    LinkCol& Column() { return column; }
    VirtualText& TextCache() { return textCache; }
    uint32_t PendingDocument() const { return pendingDocument; }

    // The shared wait cursor of a resort, deleted at the next idle step.
    static bool WaitCursorShown();

protected:
    friend class PrefixEdit;

    // Runs body, carrying out a pending re-anchoring and running it once
    // more after a SortRebuild or SortBorder.
    template <class F> auto Retrying(F body) -> decltype(body());
    int FindRowInRange(uint32_t document, int valueCode, int first, int last);
    void TypeAheadSearch();
    void FindNext();
    void ClearRows();
    void SyncRowsToSort();
    int VisibleLastRow();

    std::unique_ptr<SortGridDocs> sortSource;
    SortListPositions positionsStore;
    int32_t lastFetchedRow = -1;
    uint32_t lastFetchedDocument = 0;
    int reentry = 0;
    int remeasuring = 0;
    int refreshPending = 0;
    int typeState = kTypeIdle;
    LinkCol column;
    std::unique_ptr<ShortArray> sortFields;
    std::unique_ptr<DocArray> documents;
    int sorted = 0;
    int area = -1;
    uint32_t pendingDocument = 0;
    int pendingRow = -1;
    int cachedWindowSize = 0;
    int moveFlag = 1;
    int painting = 0;
    int repaintPending = 0;
    int scrollPending = 0;  // rows were inserted: the scroll range waits for the idle step
    std::unique_ptr<PrefixEdit> prefixEdit;
    Brush infoBrush;
    char typed[256] = "";
    PagedRecords rows{kRecordSize};
    VirtualText textCache;
};
