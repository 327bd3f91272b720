// DocGrid: the grid listing a set of documents by name, in number order or through a partial sort (SortGridDocs)
// as it scrolls.
#include "searchcards/DocGrid.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/sysmetrics.h"
#include "search/SortKeys.h"
#include "searchcards/SearchCards.h"

namespace {

// Row record fields.
constexpr uint32_t kDocument = 0, kCode = 4, kLength = 6, kPosition = 10;

// Length and position sit at offsets 6 and 10 of a row record, which are not multiples of four, so
// the fields are copied bytewise rather than read through a cast pointer.
uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint16_t Get16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
void Put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }

// The row texts handed to the column: 511 bytes and the NUL at most.
char rowText[512];

// Made by Resort when it has a current document to come back to, and deleted by the next idle step
// that gets far enough, whichever grid runs it.
BusyCursor* sharedWait = nullptr;
int liveGrids = 0;  // the last grid gone takes the shared wait cursor with it

// Stands in for a document without a writable name. It also gives the row a nonzero text length,
// so that Text finds it cached and does not read the document again.
constexpr char kUnreadable[] = "???";

bool SameAnchor(const SortAnchor& a, const SortAnchor& b) { return a == b; }

}  // namespace

// ---- SortGridDocs ----

SortGridDocs::SortGridDocs(ShortArray* sortFields, DocArray* documents, DocGrid* grid_, const SortAnchor* anchor)
    : SortPartDocs(sortFields, documents, nullptr, AppDataBase(), anchor, 0), grid(grid_) {}

// The sort grows first, so that the grid is told once the entries exist. Entries reserved while
// the SortPartDocs base is being constructed do not come through here, because grid is not set
// yet; Resort makes up for them with SyncRowsToSort.
void SortGridDocs::Insert(uint32_t n) {
    SortPartDocs::Insert(n);
    grid->OnRowsInserted(n);
}

void SortGridDocs::Remove(uint32_t position, uint32_t n) {
    SortPartDocs::Remove(position, n);
    grid->OnSortChanged(position, n);
}

// ---- DocGrid::LinkCol ----

DocGrid::LinkCol::LinkCol(DocGrid* grid) : TextCol(grid, 0), docGrid(grid) {
    flags |= kHighlight | kWrap | kStretch;
    vertLine = 0;
    horzLine = 0;
}

int DocGrid::LinkCol::IsCurrentRow(int row) { return docGrid->IsCurrentRow(row); }

// Minimum and maximum are both the client width, so the single column fills the grid. Without a
// window both are 0.
void DocGrid::LinkCol::GetWidthLimits(int* min, int* max) {
    RECT r{};
    if (grid->handle) GetClientRect(grid->handle, &r);
    *min = *max = r.right - r.left;
}

// The pointer returned is the shared rowText buffer, so it holds only until the next call for any
// row of any grid. In a sorted grid GetRowEntry may throw SortRebuild or SortBorder out of here;
// the measuring methods catch these through Retrying, and Paint by trying again.
const char* DocGrid::LinkCol::Text(int row) {
    // The column's commands ask for the current row of an empty list too.
    if (row < 0 || row >= int(docGrid->rows.total)) return nullptr;
    uint8_t* record = docGrid->GetRowEntry(row);
    uint32_t length = Get32(record + kLength);
    uint32_t position = Get32(record + kPosition);
    // Length 0 means that the text is not cached yet. The text is appended to the cache: with 40
    // bytes already there, a 12-byte name gets position 40 and length 12, and later calls read it
    // from there.
    if (length == 0) {
        VirtualText& cache = docGrid->textCache;
        position = cache.Size();
        cache.Seek(position);
        docGrid->WriteDocumentField(Get32(record + kDocument), Get16(record + kCode), cache);
        length = cache.Size() - position;
        // Writing a text may have fetched rows: look the record up again.
        record = docGrid->rows.Record(uint32_t(row));
        Put32(record + kLength, length);
        Put32(record + kPosition, position);
    }
    // The cache keeps the whole text; the column gets what the buffer holds.
    const uint32_t n = std::min<uint32_t>(length, sizeof rowText - 1);
    // A text of 600 bytes is cut to its first 511 here, while the record keeps the length 600. The
    // NUL goes after the bytes actually read.
    docGrid->textCache.Seek(position);
    const uint32_t got = n ? docGrid->textCache.Read(rowText, n, MustFill::No) : 0;
    rowText[got] = 0;
    return rowText;
}

// ---- DocGrid ----

DocGrid::DocGrid(Window* owner, int id)
    : Grid(owner, id), column(this), infoBrush(CreateSolidBrush(GetSysColor(COLOR_INFOBK))) {
    columnCount = 1;
    rowCount = 0;
    positions = &positionsStore;
    contextMenu = DocGridMenu();
    ++liveGrids;
}

DocGrid::~DocGrid() {
    // The sort was given plain pointers to sortFields and documents, so it must go before them,
    // and the bare pointer sort must go before the object it points to. SetDocuments keeps the
    // same order.
    sort = nullptr;
    sortSource.reset();
    sortFields.reset();
    documents.reset();
    prefixEdit.reset();
    if (--liveGrids == 0 && sharedWait) {
        delete sharedWait;
        sharedWait = nullptr;
    }
}

bool DocGrid::WaitCursorShown() { return sharedWait != nullptr; }

// The check takes in the terminating NUL: a three-letter key is checked over four bytes.
uint16_t DocGrid::ValueCodeOf(const char* keyText) {
    return SortValueCheck(reinterpret_cast<const uint8_t*>(keyText), uint32_t(strlen(keyText)) + 1);
}

// Records and text cache are emptied together, since each record's position and length point into
// the cache.
void DocGrid::ClearRows() {
    rows.Clear();
    rows.total = 0;
    textCache.Clear();
    lastFetchedRow = -1;
    lastFetchedDocument = 0;
}

// Takes ownership of both arrays; they go into unique_ptrs first, so an exception below still
// frees them. An empty select counts as none. The rows are filled in the array's own order, and a
// grid that was sorted is sorted again.
int DocGrid::SetDocuments(DocArray* newDocuments, DocArray* select, int newArea) {
    std::unique_ptr<DocArray> chosen(select);
    std::unique_ptr<DocArray> taken(newDocuments);
    ClearRows();
    sort = nullptr;
    sortSource.reset();
    sortFields.reset();
    documents.reset();
    if (chosen && chosen->Count() == 0) chosen.reset();
    const bool wasSorted = sorted != 0;
    area = int16_t(newArea);
    documents = std::move(taken);
    // Resort returns at once while sorted is set, so the flag is cleared here and its old value
    // kept in wasSorted for the call below.
    sorted = 0;
    cachedWindowSize = 0;
    rowOffset = 0;
    anchor = kHeadAnchor;
    positionsStore = SortListPositions{};
    const uint32_t n = documents ? uint32_t(documents->Count()) : 0;
    if (n) rows.InsertAt(0, n);
    int remembered = -1;
    // Page by page: the records of a page lie back to back.
    uint32_t i = 0;
    // Index i runs on across the pages: if pages held 100 records, record 5 of page 2 would take
    // documents->GetAt(205). A negative page count is taken as 0.
    for (uint32_t page = 0; page < rows.Count() && i < n; ++page) {
        uint8_t* base = rows.PageAddress(page);
        const uint32_t have = uint32_t(std::max<int16_t>(rows.PageCount(page), 0));
        for (uint32_t k = 0; k < have && i < n; ++k, ++i) {
            const uint32_t document = documents->GetAt(i);
            Put32(base + k * kRecordSize + kDocument, document);
            // The first row whose document is in the chosen set wins; later matches are ignored.
            if (remembered < 0 && chosen && chosen->Contains(document)) remembered = int(i);
        }
    }
    chosen.reset();
    topRow = 0;
    currentRow = 0;
    rowCount = int(rows.total);
    refreshPending = 1;
    if (wasSorted) Resort(1);
    if (handle) UpdateRowScroll(1);
    if (remembered >= 0) return SetCurrentCell(0, remembered, 1);
    return 0;
}

// Brings the number of row records in line with the sort's entries by adding or cutting at the
// end. With 30 entries and no rows, 30 records are added.
void DocGrid::SyncRowsToSort() {
    if (!sortSource) return;
    const uint32_t count = sortSource->Count();
    if (rows.total < count) rows.InsertAt(rows.total, count - rows.total);
    else if (rows.total > count) rows.RemoveRange(count, -1);
}

// Builds the partial sort and steps it until it is idle. Nothing happens without documents or when
// already sorted, so a caller that wants a rebuild clears sorted first, as SetAnchor does. With
// keepCurrent the current document is noted in pendingDocument and the list starts from its head;
// OnIdle then goes back to that document.
void DocGrid::Resort(int keepCurrent) {
    if (!documents || documents->Count() == 0 || sorted) return;
    if (keepCurrent && !pendingDocument && currentRow >= 0 && currentRow < int(rows.total)) {
        // The record is read directly, not through GetRowEntry: sorted is 0 here, so no sort has
        // to be asked for the row.
        pendingDocument = Get32(rows.Record(uint32_t(currentRow)) + kDocument);
        anchor = kHeadAnchor;
        topRow = 0;
        currentRow = 0;
        if (!sharedWait) sharedWait = new BusyCursor(BusyCursor::kWait);
    }
    // The sort key is built once and kept while the anchor changes; the name field is its sole
    // entry. SetDocuments drops it, because the area may differ.
    if (!sortFields) {
        if (typeState == kTypeSearch) typeState = kTypeIdle;
        sortFields = std::make_unique<ShortArray>();
        sortFields->area = uint16_t(area);
        sortFields->Append(kNameField);
    }
    sort = nullptr;
    sortSource.reset();
    ClearRows();
    sorted = 1;
    sortSource = std::make_unique<SortGridDocs>(sortFields.get(), documents.get(), this, &anchor);
    sort = sortSource.get();
    // The constructor reserves its entries before the grid hears of them.
    SyncRowsToSort();
    rowCount = int(rows.total);
    // Two orders of work. When the first step answers kPlacingResult, the base class's own step,
    // called by its qualified name past any override, runs to the end and the window is measured
    // afterwards. Otherwise the window is measured and raised first, so that the remaining steps
    // already work with the larger one.
    if (sortSource->Refresh() == SortDocs::kPlacingResult) {
        while (sortSource->SortDocs::Refresh() != SortDocs::kIdle) {
        }
        WindowSize();
    } else {
        WindowSize();
        while (sortSource->Refresh() != SortDocs::kIdle) {
        }
    }
    // The steps above may have added or removed entries, so the counts are matched once more.
    SyncRowsToSort();
    rowCount = int(rows.total);
}

// A sort anchored at its end grows towards the front. With 30 rows and n = 10, the new records
// become rows 0 to 9 and the old row 0 becomes row 10; with a head anchor they become rows 30 to
// 39.
void DocGrid::OnRowsInserted(uint32_t n) {
    rows.InsertAt(anchor.fromEnd ? 0 : rows.total, n);
    rowCount = int(rows.total);
    // The sort is inside a step: the scroll range is measured at the next
    // idle step, not from here.
    scrollPending = 1;
}

// Keeps the current row and the top row inside the shorter list: if 50 rows shrink to 40, a
// current row of 49 becomes 39 and topRow is at most 39. An empty list leaves both at 0.
void DocGrid::OnSortChanged(uint32_t start, uint32_t n) {
    if (start < rows.total) rows.RemoveRange(start, int32_t(n));
    rowCount = int(rows.total);
    currentRow = std::max(0, std::min(currentRow, rowCount - 1));
    topRow = std::max(0, std::min(topRow, currentRow));
}

// Gives the row's record, brought up to date from the sort. A row out of range throws
// kErrInternal. When the sort has to move to reach the row, it is moved and SortRebuild is thrown:
// row numbers and record pointers held by the caller no longer count, and it must ask again.
uint8_t* DocGrid::GetRowEntry(int row) {
    if (row < 0 || row >= int(rows.total)) ThrowError(kErrInternal, row);
    if (!sorted || !sortSource || sortSource->State() == SortDocs::kUnsorted ||
        sortSource->SavedState() == SortDocs::kUnsorted)
        return rows.Record(uint32_t(row));
    // Scrolling works on a copy of the anchor and is skipped once the whole list is sorted. A
    // nonzero answer from Scroll means the rows may stand differently now, so the request is given
    // up.
    SortAnchor copy = anchor;
    int32_t first = 0, last = 0;
    if (GetVisibleRange(first, last) != SortDocs::kAllSorted) {
        int32_t target = row;
        if (SortPartUser::Scroll(copy, documents.get(), topRow, VisibleLastRow(), target, 0)) {
            AfterAnchorChange();
            throw SortRebuild();
        }
    }
    // rowOffset turns a grid row into a position of the sort: with an offset of 150, row 400 is
    // position 250. The subtraction is done in 64 bits so that it cannot overflow.
    const int64_t position = int64_t(row) - rowOffset;
    bool outside = position < 0 || position >= int64_t(sortSource->Count());
    uint32_t document = 0;
    if (!outside) {
        // A paused sort that cannot reach the position without moving its
        // window answers 600: the row lies outside the sorted window.
        try {
            document = sortSource->GetDocument(uint32_t(position));
        } catch (const Error& e) {
            if (e.Code() != kErrInternal) throw;
            outside = true;
        }
    }
    if (!outside) {
        lastFetchedRow = row;
        lastFetchedDocument = document;
        CheckPendingAnchor();
        const uint16_t code = sortSource->GetAt(uint32_t(position));
        uint8_t* record = rows.Record(uint32_t(row));
        // Another document or value code now stands in this row. Setting the length to 0 makes
        // Text fetch the name anew; the old text stays in the cache until ClearRows.
        if (Get32(record + kDocument) != document || Get16(record + kCode) != code) {
            Put32(record + kDocument, document);
            Put16(record + kCode, code);
            Put32(record + kLength, 0);
            Put32(record + kPosition, 0);
        }
        if (row == currentRow) positionsStore.currentDocument = document;
        return record;
    }
    // The row lies outside the sorted window, so the sort is rebuilt around it. With 500 rows and
    // row 400, the anchor gets position 250 and SetAnchor sets rowOffset to 150, which puts the
    // row in the middle of the sorted positions. The document at the same index of the unsorted
    // array serves as the anchor's document.
    const int32_t middle = int32_t(rows.total / 2);
    SortAnchor around{middle, SortAnchor::kStart, 0, 0, 0};
    if (documents && row < documents->Count()) around.document = documents->GetAt(uint32_t(row));
    SetAnchor(around, row);
    AfterAnchorChange();
    throw SortRebuild();
}

// Throws SortBorder when FlushPending had work to do, since the row being fetched may have moved
// by that; otherwise returns 0.
int DocGrid::CheckPendingAnchor() {
    if (FlushPending()) throw SortBorder();
    return 0;
}

// Rebuilds the sort around newAnchor and returns 1. On an Error, an empty result included, it goes
// back to the old anchor, sorts again and returns 0. The head and tail anchors, like a negative
// row, leave rowOffset at 0. refreshPending is put back on both ways, so a rebuild does not change
// whether a refresh is due.
int DocGrid::SetAnchor(const SortAnchor& newAnchor, int row) {
    const SortAnchor old = anchor;
    anchor = newAnchor;
    positionsStore.firstVisible = positionsStore.lastVisible = 0;
    sorted = 0;
    const int savedRefresh = refreshPending;
    try {
        Resort(0);
        rowOffset = 0;
        if (rows.total == 0) ThrowError(kErrBounds, row);
        if (SameAnchor(newAnchor, kHeadAnchor) || SameAnchor(newAnchor, kTailAnchor)) {
            while (sortSource->Refresh() != SortDocs::kIdle) {
            }
        } else if (row >= 0) {
            rowOffset = row - newAnchor.position;
        }
        refreshPending = savedRefresh;
        return 1;
    } catch (const Error&) {
        rowOffset = 0;
        positionsStore.firstVisible = positionsStore.lastVisible = 0;
        sorted = 0;
        anchor = old;
        Resort(0);
        refreshPending = savedRefresh;
        return 0;
    }
}

void DocGrid::Resort(const SortAnchor* newAnchor, int32_t row) { SetAnchor(newAnchor ? *newAnchor : anchor, row); }

// During painting the request is only noted; OnIdle invalidates the window later.
void DocGrid::Redraw() {
    if (painting) repaintPending = 1;
    else if (handle) Invalidate(nullptr, 0);
}

void DocGrid::AfterAnchorChange() {
    // A freshly built sort has not been told the window size: WindowSize returns a cached value
    // early, without raising the window, so it is raised here.
    if (sortSource && cachedWindowSize) sortSource->RaiseWindow(uint32_t(cachedWindowSize));
    const int32_t row = Locate();
    if (row >= 0) MoveToRow(row, 1);
    Redraw();
}

// Counts rows as one line each, though names may wrap. A client height of 200 and a text height of
// 16 give lines of 20 and 10 rows, so topRow 30 answers 39. Without a window 10 rows are assumed.
int DocGrid::VisibleLastRow() {
    if (!handle) return topRow + 9;
    RECT r;
    GetClientRect(handle, &r);
    WindowDC dc(handle, Font());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc.dc, &tm);
    const int line = std::max(1, int(tm.tmHeight) + 4);
    return topRow + std::max(1, int(r.bottom / line)) - 1;
}

// Changes currentRow and topRow at once and leaves SetCurrentCell to OnIdle through pendingRow and
// moveFlag. topRow stops where the last screen is full: with 100 rows, 10 of them visible, going
// to row 95 sets topRow to 90. Calls during a refresh are ignored.
void DocGrid::MoveToRow(int row, int flag) {
    if (remeasuring || row < 0 || row >= rowCount) return;
    if (row != currentRow) {
        currentRow = row;
        pendingRow = row;
        const int lastTop = std::max(fixedRows, rowCount - (VisibleLastRow() - topRow + 1));
        topRow = std::min(row, lastTop);
        moveFlag = flag;
    }
    Redraw();
}

int DocGrid::RowCount() { return int(rows.total); }

// How many rows the sort should keep ready: about three screens, at least 10. A client height of
// 200 gives 600 pixels; rows of 20 with their line are summed until 620 after 31 rows, 620 / 30 is
// 20, and 600 / 20 answers 30. Measuring fetches rows and may lead back here, so reentry answers
// 10 meanwhile. The result is cached until a resize or new documents.
int DocGrid::WindowSize() {
    if (reentry || !sortSource) return 10;
    if (cachedWindowSize) return cachedWindowSize;
    ++reentry;
    int answer = 10;
    try {
        RECT r{};
        if (handle) GetClientRect(handle, &r);
        const int screens = 3 * (r.bottom - r.top);
        if (currentRow >= fixedRows && currentRow < rowCount) topRow = currentRow;
        int sum = 0, measured = 0;
        for (int row = topRow; row < rowCount && sum <= screens; ++row) {
            sum += RowLineWidth(row) + RowHeight(row);
            ++measured;
        }
        if (measured >= 2 && sum > 0) answer = std::max(10, screens / std::max(1, sum / (measured - 1)));
    } catch (...) {
        answer = 10;
    }
    --reentry;
    cachedWindowSize = answer;
    sortSource->RaiseWindow(uint32_t(answer));
    return answer;
}

int DocGrid::IsCurrentRow(int row) { return row == currentRow; }

// A negative valueCode accepts any row of the document. A code picks one among several, since a
// document with several names can have a row for more than one of them. GetRowEntry may throw in
// the middle of the scan.
int DocGrid::FindRowInRange(uint32_t document, int valueCode, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, rowCount - 1);
    for (int row = first; row <= last; ++row) {
        const uint8_t* record = GetRowEntry(row);
        if (Get32(record + kDocument) != document) continue;
        if (sorted && valueCode >= 0 && Get16(record + kCode) != uint16_t(valueCode)) continue;
        return row;
    }
    return -1;
}

// Tries the cheap place first: the rows already sorted, then the head, the tail, and last a sort
// anchored on the document itself in the middle. Each step after the first rebuilds the sort, so a
// failed search can leave the grid at another anchor. A document not in the set answers -1 before
// anything moves.
int DocGrid::FindDocumentRow(uint32_t document, int move, int valueCode) {
    if (!documents || !document || !documents->Contains(document)) return -1;
    int row = -1;
    auto scan = [&](int first, int last) {
        try {
            row = FindRowInRange(document, valueCode, first, last);
        } catch (const SortRebuild&) {
            // The sorted rows moved meanwhile: the caller looks again.
        } catch (const SortBorder&) {
            // The sorted rows moved meanwhile: the caller looks again.
        }
        return row >= 0;
    };
    int32_t first = 0, last = rowCount - 1;
    if (sortSource) GetVisibleRange(first, last);
    if (!scan(first, last) && sortSource) {
        if (SetAnchor(kHeadAnchor, 0)) {
            GetVisibleRange(first, last);
            scan(0, last);
        }
        if (row < 0 && SetAnchor(kTailAnchor, 0)) {
            GetVisibleRange(first, last);
            scan(first, rowCount - 1);
        }
        if (row < 0) {
            const int half = rowCount / 2;
            const SortAnchor around{half, half == -1 ? SortAnchor::kStart : document,
                                    uint16_t(valueCode > 0 ? valueCode : 0), 0, 0};
            if (SetAnchor(around, half)) {
                try {
                    const uint8_t* record = GetRowEntry(half);
                    if (Get32(record + kDocument) == document) row = half;
                } catch (const SortRebuild&) {
                    // The sorted rows moved meanwhile: the caller looks again.
                } catch (const SortBorder&) {
                    // The sorted rows moved meanwhile: the caller looks again.
                }
                if (row < 0) scan(0, rowCount - 1);
            }
        }
    }
    if (row >= 0) MoveToRow(row, move);
    return row;
}

int DocGrid::GoToDocument(uint32_t document) {
    if (!documents) return -1;
    // Drops a move still waiting, so that OnIdle does not carry out an older one instead.
    pendingRow = -1;
    return FindDocumentRow(document, 1, -1);
}

// Returns 0 when there is no current row or it cannot be read. After a moved sort, the second
// attempt reads currentRow again, as it may have changed.
uint32_t DocGrid::GetCurrentDocument() {
    if (currentRow < 0 || currentRow >= rowCount) return 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            return Get32(GetRowEntry(currentRow) + kDocument);
        } catch (const SortRebuild&) {
            FlushPending();
        } catch (const SortBorder&) {
            // The sorted rows moved meanwhile: the caller looks again.
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

namespace {

// The names (string fields of attribute 1) of a document read as mode asks.
template <class F> void ForEachName(Doc& doc, F visit) {
    // The walk ends at the first field of another type or number, so it relies on the name fields
    // following one another.
    for (TavrixField* f = doc.FindField(kStringFieldType, kNameField);
         f && f->TypeCode() == kStringFieldType && f->FieldNumber() == kNameField; f = doc.NextField(f))
        if (auto* name = dynamic_cast<StringField*>(f)) visit(*name);
}

// The value code of a name: the sort's check of its key form.
uint16_t CodeOfName(StringField& name, const LanguageSpecificInfo* language) {
    uint8_t key[kFieldKeySize + 1] = {};
    uint32_t n = 0;
    try {
        n = name.FormatKey(key, language);
    } catch (const Error&) {
        // 0 says that the name has no code. WriteDocumentField compares codes just when the wanted
        // one is nonzero, so such a name does not match there.
        return 0;
    }
    return n ? SortValueCheck(key, n) : 0;
}

}  // namespace

// A sorted row shows one name, the first whose code matches, or the first name at all for code 0.
// An unsorted row shows all names of the document, joined by line feeds, so it can be several
// lines high.
void DocGrid::WriteDocumentField(uint32_t document, uint16_t valueCode, Stream& out) {
    myDataBase* database = AppDataBase();
    bool written = false;
    if (database) {
        try {
            Doc doc(database);
            if (sorted) {
                doc.ReadShortData(document, 1);
                const LanguageSpecificInfo* language = database->GetLanguageInfo();
                ForEachName(doc, [&](StringField& name) {
                    if (written || !name.Text()) return;
                    if (valueCode != 0 && CodeOfName(name, language) != valueCode) return;
                    out.Write(name.Text(), uint32_t(strlen(name.Text())));
                    written = true;
                });
            } else {
                doc.Read(document);
                ForEachName(doc, [&](StringField& name) {
                    if (!name.Text()) return;
                    if (written) out.Write("\n", 1);
                    out.Write(name.Text(), uint32_t(strlen(name.Text())));
                    written = true;
                });
            }
        } catch (const Error&) {
            // A name that cannot be read ends the copied text there.
        }
    }
    if (!written) out.Write(kUnreadable, sizeof kUnreadable - 1);
}

// ---- Messages ----

LRESULT DocGrid::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        // The edit box for typed prefixes is drawn in the tooltip colours. The system paints with
        // the returned brush but does not take it over, so the grid keeps it as a member.
        if ((msg == WM_CTLCOLOREDIT) && prefixEdit && prefixEdit->handle &&
            reinterpret_cast<HWND>(lParam) == prefixEdit->handle) {
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_INFOBK));
            SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_INFOTEXT));
            return reinterpret_cast<LRESULT>(infoBrush.handle);
        }
        return Grid::HandleMessage(msg, wParam, lParam);
    } catch (...) {
        return 1;
    }
}

void DocGrid::OnCreate() {
    try {
        Grid::OnCreate();
    } catch (...) {
        // An exception must not leave the window procedure: the grid draws what it has.
    }
}

// Drawing fetches rows, and a fetch that moves the sort throws; the next attempt then draws the
// moved rows. While painting is set, Redraw just notes its request and RowHeight measures real
// heights.
void DocGrid::Paint(HDC dc, const RECT& update) {
    painting = 1;
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            Grid::Paint(dc, update);
            painting = 0;
            return;
        } catch (...) {
            // An exception must not leave the window procedure: the paint is tried again.
        }
    }
    painting = 0;
    ThrowError(kErrInternal);
}

void DocGrid::OnSetFocus() {
    try {
        if (prefixEdit && prefixEdit->handle) prefixEdit->Close();
        if (refreshPending) {
            refreshPending = 0;
            ++remeasuring;
            Refresh();
            --remeasuring;
        }
        Grid::OnSetFocus();
    } catch (...) {
        // The exception may have skipped the decrement above, and a count left standing would make
        // MoveToRow ignore its calls from then on.
        remeasuring = 0;
    }
}

void DocGrid::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    try {
        if (msg == WM_LBUTTONDOWN && typeState == kTypeSearch) typeState = kTypeIdle;
        Grid::OnMouse(msg, keys, x, y);
    } catch (...) {
        // An exception must not leave the window procedure: the click is dropped.
    }
}

int DocGrid::OnMouseRepeat(int phase, int x, int y) {
    try {
        return Grid::OnMouseRepeat(phase, x, y);
    } catch (...) {
        return 0;
    }
}

void DocGrid::OnResize() {
    try {
        // The cached size depends on the client height and must be measured again.
        cachedWindowSize = 0;
        Grid::OnResize();
    } catch (...) {
        // An exception must not leave the window procedure: the grid lays out again on the next change.
    }
}

// Runs body a second time when the sort moved under it. The second call stands outside the try, so
// another move goes on to the caller.
template <class F> auto DocGrid::Retrying(F body) -> decltype(body()) {
    try {
        return body();
    } catch (const SortRebuild&) {
        FlushPending();
    } catch (const SortBorder&) {
        // The sorted rows moved meanwhile: the caller looks again.
    }
    return body();
}

int DocGrid::RowHeight(int row) {
    // Outside painting, a sorted row beyond the sorted window is measured
    // as one line: measuring the list's far end (the scroll range) must not
    // move the window there and back.
    if (sorted && sortSource && !painting && !reentry) {
        int32_t first = 0, last = 0;
        const int answer = FinalRows(first, last);
        if (answer != -1 && answer != SortDocs::kAllSorted && (row < first || row > last) && handle) {
            WindowDC dc(handle, Font());
            TEXTMETRICA tm{};
            GetTextMetricsA(dc.dc, &tm);
            return int(tm.tmHeight) + 4;
        }
    }
    return Retrying([&] { return Grid::RowHeight(row); });
}
int DocGrid::ColumnWidth(int c) {
    return Retrying([&] { return Grid::ColumnWidth(c); });
}
int DocGrid::RowLineWidth(int row) {
    return Retrying([&] { return Grid::RowLineWidth(row); });
}
int DocGrid::ColumnLineWidth(int c) {
    return Retrying([&] { return Grid::ColumnLineWidth(c); });
}

int DocGrid::CommandState(int id, int* state) {
    if (id == kCmdFindNext) {
        *state = 1;
        return 1;
    }
    if (id == kCmdSort) {
        *state = sorted ? 2 : 1;
        return 1;
    }
    return Grid::CommandState(id, state);
}

int DocGrid::OnCommand(int id) {
    if (id == kCmdSort) {
        if (!sorted) {
            Resort(1);
            if (handle) UpdateRowScroll(1);
        }
        return 1;
    }
    if (id == kCmdFindNext) {
        FindNext();
        return 1;
    }
    return Grid::OnCommand(id);
}

void DocGrid::OnKeyDown(unsigned* key) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // Ctrl+Page Down and Ctrl+Page Up go to the ends of a sorted list. If the sort is not yet
    // anchored at that end it is rebuilt there, which can change rowCount, so currentRow is set
    // again afterwards.
    if (sorted && ctrl && (*key == VK_NEXT || *key == VK_PRIOR)) {
        const bool down = *key == VK_NEXT;
        *key = 0;
        try {
            if (down) SetCurrentCell(0, std::max(0, rowCount - 1), 1);
            else SetCurrentCell(0, fixedRows, 1);
        } catch (const SortRebuild&) {
            // The sorted rows moved meanwhile: the caller looks again.
        } catch (const SortBorder&) {
            // The sorted rows moved meanwhile: the caller looks again.
        }
        int32_t first = 0, last = 0;
        const SortAnchor& end = down ? kTailAnchor : kHeadAnchor;
        if (GetVisibleRange(first, last) != -1 && !(anchor == end)) {
            SetAnchor(end, -1);
            AfterAnchorChange();
        }
        if (down) currentRow = std::max(0, rowCount - 1);
        else currentRow = fixedRows;
        // The remembered document belonged to the row before the jump; GetRowEntry fills it in
        // when the new current row is fetched.
        positionsStore.currentDocument = 0;
        ClampPositions();
        if (down) ScrollToRow(currentRow);
        Redraw();
        return;
    }
    Grid::OnKeyDown(key);
}

void DocGrid::OnDoubleClicked() {
    // Enter and a double click answer the owner as a dialog's OK.
    if (owner && owner->handle) PostMessageA(owner->handle, WM_COMMAND, 1, 0);
}

// While the prefix edit exists the grid counts as focused, although the keyboard may be in the
// edit.
int DocGrid::HasFocus() { return prefixEdit ? 1 : Grid::HasFocus(); }

int DocGrid::OnIdle() {
    try {
        if (typeState == kTypeClose) {
            prefixEdit.reset();
            typeState = kTypeIdle;
        }
        // Waits until a due refresh is done, which happens further down, so the document is looked
        // up in the next idle call. MoveToRow then sets pendingRow, and the block below carries
        // the move out in the same call.
        if (pendingDocument && !refreshPending) {
            const uint32_t document = pendingDocument;
            pendingRow = -1;
            pendingDocument = 0;
            GoToDocument(document);
        }
        if (pendingRow >= 0) {
            const int row = pendingRow;
            pendingRow = -1;
            SetCurrentCell(0, row, moveFlag);
        }
        if (refreshPending && handle) {
            refreshPending = 0;
            // remeasuring keeps MoveToRow from shifting the current row while Refresh measures; it
            // is lowered on the exception path too.
            ++remeasuring;
            try {
                Refresh();
            } catch (...) {
                --remeasuring;
                throw;
            }
            --remeasuring;
        }
        if (scrollPending && handle) {
            scrollPending = 0;
            UpdateRowScroll(1);
        }
        if (sharedWait) {
            delete sharedWait;
            sharedWait = nullptr;
        }
        if (repaintPending) {
            repaintPending = 0;
            if (handle) Invalidate(nullptr, 0);
        }
        if (typeState == kTypeSearch && prefixEdit) TypeAheadSearch();
    } catch (const Error& e) {
        // Just this error code is passed on to the idle loop; other exceptions are swallowed and
        // answer 0.
        if (e.Code() == 666) return IdleLoop::kStopAndPoll;
    } catch (...) {
        // An exception must not leave the idle loop: the next idle call tries again.
    }
    return 0;
}
