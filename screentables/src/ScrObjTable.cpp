// ScrObjTable, the screen table: the stored table of a document text shown and edited in a viewer, its cell
// objects laid out row by row with the layout kept in SupplData.
#include "screentables/ScrObjTable.h"

#include <algorithm>

#include "core/Error.h"
#include "core/StringsText.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjText.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

// The floor for a cell's width: the layout widens narrower cells up to it, and MinCellWidth and
// AdjustCellWidth do not go below it.
constexpr int kMinCellWidth = 10;
constexpr int kRightMargin = 24;      // the text layout keeps it right of every line
constexpr int kLayoutMessage = 5213;  // "Compacting table"

}  // namespace

// The registry node is a function-local static, so the first call builds it and later calls change
// nothing.
void RegisterScrObjTable() {
    static DocObjectRegistry node(kDocObjTable, &CreateScrObjTable, DocObjectRegistry::ScreenList());
}

// The cast goes through DocObjTable because the class has several bases, and the pointer handed
// out must be that of the document side. Running out of memory gives null; other errors pass to
// the caller.
DocObject* CreateScrObjTable(DocObjOwner* owner) {
    try {
        return static_cast<DocObjTable*>(new ScrObjTable(owner));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ScrObjTable::ScrObjTable(DocObjOwner* owner)
    : DocObjTable(owner), ScrObjOwner(static_cast<DocObjTable*>(this)), ScrObjCreator(static_cast<DocObjTable*>(this)) {
    selection.Bind(this);
}

// The cell objects go first, while the faces they call back (a caret
// hidden asks its window) are still whole.
ScrObjTable::~ScrObjTable() {
    gauge.reset();
    DeleteAll();
}

// ---- Document side ----

DocObject* ScrObjTable::CreateObject(uint16_t code) { return ScrObjCreator::CreateObject(code); }

// Climbs from owner to owner until one is a Viewer. An owner that is itself a screen object leads
// on to its own owner; one that is not ends the climb. The depth limit bounds the walk at kDepth +
// 1 owners. Null means the table stands in no viewer, and callers then skip undo and refreshing.
Viewer* ScrObjTable::InViewer() {
    ScrObjOwner* o = owner;
    for (int depth = 0; o && depth <= int(ObjectPath::kDepth); depth++) {
        if (auto* viewer = dynamic_cast<Viewer*>(o)) return viewer;
        auto* outer = dynamic_cast<ScreenObj*>(o);
        o = outer ? outer->owner : nullptr;
    }
    return nullptr;
}

// An object without a screen face is refused before the list changes. The undo record comes after
// the insertion, since the path can be found only once the object is in the list; DeleteObjects
// has the opposite order.
void ScrObjTable::InsertObject(DocObject* object, int32_t at) {
    ScreenObj* face = ScreenFace(object);
    if (!face) ThrowError(kErrInternal, at);
    DocObjOwner::InsertObject(object, at);
    face->SetOwner(this);
    if (Viewer* viewer = InViewer()) {
        ObjectPath path;
        if (viewer->List() && viewer->List()->PathTo(object, path)) EditUndo::RecordObjectInserted(viewer, &path);
    }
    InvalidateLayout();
    if (object->TypeCode() == kDocObjHeader) RefreshContents();
}

// The type of the first object and its path are read while it still exists, so the undo record
// must come before the deletion. A current index beyond the shortened list becomes -1, which
// ObjectAt answers with null.
void ScrObjTable::DeleteObjects(uint32_t start, uint32_t count) {
    DocObject* first = DocObjOwner::ObjectAt(start);
    const bool heading = first && first->TypeCode() == kDocObjHeader;
    if (Viewer* viewer = InViewer(); viewer && first && count) {
        ObjectPath path;
        if (viewer->List() && viewer->List()->PathTo(first, path))
            EditUndo::RecordObjectsRemoved(viewer, ScreenFace(first), int(count), &path);
    }
    DocObjOwner::DeleteObjects(start, count);
    if (current >= int(Count())) current = -1;
    InvalidateLayout();
    if (heading) RefreshContents();
}

void ScrObjTable::RefreshContents() {
    if (Viewer* viewer = InViewer(); viewer && LaterHooks().refreshContents) LaterHooks().refreshContents(*viewer);
}

void ScrObjTable::Load(Stream& objectStream, StringsUser*& previous) {
    DocObjTable::Load(objectStream, previous);
    // A stored table is outside input: counts that do not add up to the
    // objects read would send every lookup past the list.
    uint64_t sum = 0;
    // The sum is 64 bits wide, so that large counts cannot wrap round to a total that happens to
    // match.
    for (TableRow* row : Rows())
        for (const TableCell& c : row->cells) sum += c.objects;
    if (sum != Count()) ThrowError(kErrCorrupted, int32_t(sum));
    InvalidateLayout();
}

// Puts a text of two blanks at object index at and counts it in its cell. An empty cell must be
// named through cell, because CellOfObject passes over cells without objects. With record the
// insertion goes through InsertObject, with undo and a stale layout; without it the bare list is
// used, so that LayOutRow can call this in the middle of a layout.
ScrObjText* ScrObjTable::InsertEmptyText(int at, bool dropCurrent, bool record, TableCellPos* cell) {
    // The modified state is put back at the end, so that the filler text does not by itself mark
    // the table as changed.
    const uint32_t kept = IsModified();
    const int wasCurrent = ScrObjOwner::current;
    if (dropCurrent) SetCurrent(-1);
    TableCellPos target{0, 0};
    if (cell) target = *cell;
    else CellOfObject(at, target);
    ScrObjText* text = nullptr;
    try {
        text = new ScrObjText(static_cast<DocObjTable*>(this), at);
        // The guard owns the text until the insertion has returned; a throw before that deletes
        // it.
        std::unique_ptr<DocObject> guard(static_cast<DocObjText*>(text));
        if (record) {
            // placingCell points at a local, so it is cleared on the normal path and on a throw
            // alike.
            placingCell = &target;
            try {
                InsertObject(guard.get(), at);
            } catch (...) {
                placingCell = nullptr;
                throw;
            }
            placingCell = nullptr;
        } else {
            DocObjOwner::InsertObject(guard.get(), at);
            static_cast<ScreenText*>(text)->SetOwner(this);
        }
        guard.release();
    } catch (const std::bad_alloc&) {
        // On failure the old index is put back directly, without going through SetCurrent again.
        if (dropCurrent) ScrObjOwner::current = wasCurrent;
        ThrowError(kErrNoMemory);
    } catch (...) {
        if (dropCurrent) ScrObjOwner::current = wasCurrent;
        throw;
    }
    // The cell counts must add up to the object count, or every lookup after this cell would be
    // off by one.
    if (target.row < RowCount() && target.column < CellCount(target.row)) Cell(target.row, target.column)->objects++;
    StringsUser& c = text->Text();
    c.Seek(0);
    c.Write("  ", 2);
    if (dropCurrent) SetCurrent(at - 1);
    if (record) text->SetCaret(1, 0);
    DocObjTable::SetModified(int(kept));
    return text;
}

// ---- Row index ----

void ScrObjTable::SupplData::IndArray::Reset(int objectCount) {
    // Drops all rows and leaves one blank slot for each object. With a count of 0 RowAtOrBefore
    // finds nothing, and the lookups walk the table from its first row.
    rows.entries.clear();
    entries.assign(size_t(std::max(0, objectCount)), IndPtr{});
}

// Moves the slots from at onwards up by n. The object numbers held in the row list are not
// adjusted, so rows that start behind at must not be in the index yet.
void ScrObjTable::SupplData::IndArray::Insert(int at, int n) {
    if (at < 0 || size_t(at) > entries.size() || n < 0) ThrowError(kErrInternal, at);
    entries.insert(entries.begin() + at, size_t(n), IndPtr{});
}

// Grows the array when the slot lies beyond its end; a negative index is an internal error.
void ScrObjTable::SupplData::IndArray::Set(int at, int row, int top, int positions) {
    if (at < 0) ThrowError(kErrInternal, at);
    if (size_t(at) >= entries.size()) entries.resize(size_t(at) + 1);
    entries[size_t(at)] = IndPtr{row, top, positions};
}

// A row is kept twice: in the slot of its first object, for lookups by object, and in the sorted
// row list, for lookups by row, position or top. Both copies must agree.
void ScrObjTable::SupplData::IndArray::AddRow(int first, int row, int positions, int top) {
    Set(first, row, top, positions);
    rows.Add(RowPtr{row, top, positions, first});
}

// Gives a known row a new top and a new position count, in both copies. Its first object stays, so
// this suits changes of size but not of object counts. A row not in the index is an internal
// error.
void ScrObjTable::SupplData::IndArray::MoveRow(int row, int top, int positions) {
    auto at = std::lower_bound(rows.entries.begin(), rows.entries.end(), row,
                               [](const RowPtr& e, int r) { return e.row < r; });
    if (at == rows.entries.end() || at->row != row) ThrowError(kErrInternal, row);
    at->top = top;
    at->positions = positions;
    Set(at->first, row, top, positions);
}

// Steps back from the object to the nearest slot that marks a row start. With rows starting at
// objects 0 and 4, object 6 passes the blank slots 6 and 5 and finds the row at 4. Null means that
// the index does not reach the object.
const ScrObjTable::SupplData::RowPtr* ScrObjTable::SupplData::IndArray::RowAtOrBefore(int at) const {
    if (at < 0 || size_t(at) >= entries.size()) return nullptr;
    for (int i = at; i >= 0; i--)
        if (entries[size_t(i)].row >= 0) return rows.Find(0, entries[size_t(i)].row);
    return nullptr;
}

// Keeps the list sorted by row, which the binary searches rely on. A row already present is left
// as it is and answered with false.
bool ScrObjTable::SupplData::IndArray::RowsArray::Add(const RowPtr& entry) {
    auto at = std::lower_bound(entries.begin(), entries.end(), entry.row,
                               [](const RowPtr& e, int row) { return e.row < row; });
    if (at != entries.end() && at->row == entry.row) return false;
    entries.insert(at, entry);
    return true;
}

// Finds the last row whose key is not above v; kind chooses row number, positions or top. One
// search serves all three because each rises with the row. For positions 0, 5, 9 and v = 7, lo
// moves to 1, hi to 2, and entry 1 is the answer. A v below the first key still gives the first
// entry, and a missing row gives its neighbour, so callers check what they get.
const ScrObjTable::SupplData::RowPtr* ScrObjTable::SupplData::IndArray::RowsArray::Find(int kind, int v) const {
    if (entries.empty()) return nullptr;
    auto key = [kind](const RowPtr& e) { return kind == 0 ? e.row : kind == 1 ? e.positions : e.top; };
    size_t lo = 0, hi = entries.size();  // the answer lies in [lo, hi)
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (key(entries[mid]) <= v) lo = mid;
        else hi = mid;
    }
    return &entries[lo];
}

// ---- Model ----

void ScrObjTable::CellOfObject(int at, TableCellPos& cell) {
    // An index that is negative or past the last object leaves cell unchanged, so callers preset
    // it. Otherwise the cells' counts are taken off in turn: with cells of 2, 1 and 3 objects,
    // index 3 leaves 1, then 0, and falls in the third cell.
    if (at < 0) return;
    uint32_t row = 0;
    int remaining = at;
    // With a valid index the walk starts at the object's own row instead of row 0.
    if (const SupplData::RowPtr* e = index.ind.RowAtOrBefore(at); e && at >= e->first) {
        row = uint32_t(e->row);
        remaining = at - e->first;
    }
    for (; row < RowCount(); row++) {
        for (uint32_t c = 0; c < CellCount(row); c++) {
            const int n = Cell(row, c)->objects;
            if (remaining < n) {
                cell = TableCellPos{row, c};
                return;
            }
            remaining -= n;
        }
    }
}

// Turns a position in the table into an object and an offset in it. An object takes up its
// PositionCount less one: with counts of 4 and 6, position 5 is past the first object's 3 and
// becomes offset 2 in the second. A position past the end gives the last object with kEndPosition.
// An empty table gives null and leaves at and offset unset.
ScreenObj* ScrObjTable::ObjectAtOffset(int position, int* at, int* offset, bool preferPrevious) {
    const int n = int(Count());
    if (!n) return nullptr;
    // Searching with one less assigns a position on the boundary of two rows to the end of the
    // upper one, which matches the test position <= count in the walk below.
    const int p = position > 0 ? position - 1 : 0;
    int i = 0;
    if (const SupplData::RowPtr* e = index.ind.FindByPosition(p); e && e->positions <= p) {
        i = e->first;
        position -= e->positions;
    }
    ScreenObj* last = nullptr;
    for (; i < n; i++) {
        ScreenObj* o = Face(uint32_t(i));
        last = o;
        const int count = int(DocObjOwner::ObjectAt(uint32_t(i))->PositionCount()) - 1;
        if (position <= count) {
            // At an object's very start the caller may ask for the end of the object before it
            // instead.
            if (preferPrevious && position <= 1 && i > 0) {
                *at = i - 1;
                *offset = int(DocObjOwner::ObjectAt(uint32_t(i - 1))->PositionCount());
                return Face(uint32_t(i - 1));
            }
            *at = i;
            *offset = position;
            return o;
        }
        position -= count;
    }
    *at = n - 1;
    *offset = kEndPosition;
    return last;
}

// The positions before object at. With the index, the row's stored start is used and just the
// objects from there to at are counted. An index beyond the list counts as its end.
int ScrObjTable::PositionOf(int at) {
    if (at <= 0) return 0;
    at = std::min(at, int(Count()));
    if (const SupplData::RowPtr* e = index.ind.RowAtOrBefore(at); e && e->first <= at)
        return e->positions + static_cast<int>(DocObjTable::PositionCount(uint32_t(at - e->first), uint32_t(e->first)));
    return static_cast<int>(DocObjTable::PositionCount(uint32_t(at), 0));
}

int ScrObjTable::RowObjectCount(uint32_t row) {
    int n = 0;
    for (const TableCell& c : Row(row).cells) n += c.objects;
    return n;
}

// The left edge of the table (row below 0) or of one row, within the owner. The low two bits of
// wordA choose the stored left edge, 0, the right side or the middle. With 524 available, a margin
// of 24 and a width of 300, the room is 200 and the middle is 100; a row indented 30 where
// leftPosition is 10 then starts at 120. A table wider than the room starts at 0.
int ScrObjTable::RowX(int row) {
    int o = 0;
    if (owner) {
        const int room = owner->AvailableWidth(this) - kRightMargin - tableWidth;
        switch (wordA & 3) {
        case 0: o = leftPosition; break;
        case 1: o = 0; break;
        case 2: o = std::max(0, room); break;
        default: o = std::max(0, room / 2); break;
        }
    }
    if (row < 0) return o;
    return int16_t(Row(uint32_t(row)).leftIndent + o - leftPosition);
}

int ScrObjTable::CellX(uint32_t row, uint32_t cell) {
    int x = (owner ? owner->LeftOf(this) : 0) + RowX(int(row));
    for (uint32_t c = 0; c < cell; c++) x += Cell(row, c)->width;
    return x;
}

// A line between two cells may be stored in either of them, so the neighbours' facing borders are
// added to the cell's own. Above and below, the neighbour is the cell of the same number, and it
// counts only if it spans this cell's whole width.
int ScrObjTable::CellBorders(uint32_t row, uint32_t cell, bool withRows) {
    int bits = Cell(row, cell)->borders;
    const uint32_t n = CellCount(row);
    if (!(bits & kBorderLeft) && cell > 0 && (Cell(row, cell - 1)->borders & kBorderRight)) bits |= kBorderLeft;
    if (!(bits & kBorderRight) && cell + 1 < n && (Cell(row, cell + 1)->borders & kBorderLeft)) bits |= kBorderRight;
    if (withRows) {
        const int x = CellX(row, cell), w = Cell(row, cell)->width;
        auto spans = [&](uint32_t other) {
            if (cell >= CellCount(other)) return false;
            const int xa = CellX(other, cell), wa = Cell(other, cell)->width;
            return x >= xa && x + w <= xa + wa;
        };
        if (!(bits & kBorderTop) && row > 0 && spans(row - 1) && (Cell(row - 1, cell)->borders & kBorderBottom))
            bits |= kBorderTop;
        if (!(bits & kBorderBottom) && row + 1 < RowCount() && spans(row + 1) &&
            (Cell(row + 1, cell)->borders & kBorderTop))
            bits |= kBorderBottom;
    }
    return bits;
}

// Writes the borders to the cell and to the facing sides of its neighbours, so that both sides of
// a line agree and CellBorders does not bring back a line just removed. The test on the rows above
// and below is the reverse of the one there: for a cell from 100 to 200, a neighbour from 100 to
// 150 is changed, but one from 50 to 250 is not, as its line reaches beyond this cell.
void ScrObjTable::SetCellBorders(uint32_t row, uint32_t cell, int bits) {
    TableCell* c = Cell(row, cell);
    c->borders = uint8_t(bits & 15);
    auto setBit = [](TableCell* t, int bit, bool on) { t->borders = uint8_t(on ? t->borders | bit : t->borders & ~bit); };
    if (cell > 0) setBit(Cell(row, cell - 1), kBorderRight, bits & kBorderLeft);
    if (cell + 1 < CellCount(row)) setBit(Cell(row, cell + 1), kBorderLeft, bits & kBorderRight);
    const int x = CellX(row, cell), w = c->width;
    auto within = [&](uint32_t other) {
        if (cell >= CellCount(other)) return false;
        const int xo = CellX(other, cell), wo = Cell(other, cell)->width;
        return xo >= x && xo + wo <= x + w;
    };
    if (row > 0 && within(row - 1)) setBit(Cell(row - 1, cell), kBorderBottom, bits & kBorderTop);
    if (row + 1 < RowCount() && within(row + 1)) setBit(Cell(row + 1, cell), kBorderTop, bits & kBorderBottom);
}

void ScrObjTable::InvalidateLayout() {
    // This also ends a suspension, so the next EnsureLayout does its work.
    layoutSuspended = false;
    layoutState = kStale;
    staleRows.clear();
    // Rows, cells or objects changed: the index would name the wrong ones;
    // lookups walk the rows until the next layout.
    index.ind.Reset(0);
}

// ---- Layout ----

void ScrObjTable::InvalidateRowLayout(uint32_t row) {
    // Measuring single rows needs a complete layout to build on, with an index and link counts
    // that fit the table. If the last layout widened cells or inserted texts, or the row counts
    // differ, the whole table becomes stale instead.
    if ((layoutState != kComplete && layoutState != kRows) || layoutReshaped || row >= RowCount() ||
        rowLinks.size() != RowCount()) {
        InvalidateLayout();
        return;
    }
    layoutSuspended = false;
    // The same row may be entered more than once; RelayOutRows removes the duplicates.
    staleRows.push_back(row);
    layoutState = kRows;
}

// Brings the layout up to date: first by measuring the stale rows alone, if that is enough, else
// by laying out every row. Answers 1 when sizes changed; with notify the owner is then told as
// well, unless repainting is suppressed. Callers that repaint stop on 1, since the owner has the
// whole table to place again.
int ScrObjTable::EnsureLayout(bool notify) {
    if (layoutSuspended || layoutState == kComplete) return 0;
    // Asked again by a cell object while its row is laid out: the rows
    // laid out so far answer.
    if (gaugeNesting > 0) return 0;
    if (layoutState == kRows) {
        bool done = false;
        try {
            done = RelayOutRows();
        } catch (...) {
            // The list of stale rows has been taken out by now and some heights may stand at 0, so
            // the next attempt has to be a whole layout.
            InvalidateLayout();
            throw;
        }
        if (done) {
            if (widthsChanged && notify && owner && !repaintSuppressed) owner->RelayoutObject(this);
            return widthsChanged ? 1 : 0;
        }
        InvalidateLayout();
    }
    // The outermost scope starts the layout and opens the gauge. While the count is above 0, calls
    // that come back from cell objects return at once; the destructor lowers it also when a step
    // throws.
    struct Scope {
        ScrObjTable& t;
        explicit Scope(ScrObjTable& table) : t(table) {
            if (t.gaugeNesting++ == 0) {
                t.StartLayout(t.cursor);
                t.gauge = std::make_unique<ProgressGauge>(kLayoutMessage, 0, int(t.RowCount()));
            }
        }
        ~Scope() {
            if (--t.gaugeNesting == 0) t.gauge.reset();
        }
    } scope(*this);
    try {
        while (layoutState != kComplete) LayoutStep();
    } catch (const Error& e) {
        if (e.Code() != kErrArray64K) {
            layoutState = kStale;  // to be redone
            throw;
        }
        // An array at its limit: the table is cut before the row being laid
        // out when that makes it smaller; otherwise the layout ends where it
        // stands (a new try would meet the limit again).
        const uint32_t row = layoutState == kRunning ? cursor.row : 0;
        layoutState = kComplete;
        // Forces a whole layout the next time a single row becomes stale, because the index may
        // end before the last row.
        layoutReshaped = true;
        // A cut before row 0 would leave the table as large as it was, and a split needs an owner
        // with a list.
        if (row == 0 || row >= RowCount() || !owner || !owner->List()) throw;
        SplitTable(row);
        if (owner && !repaintSuppressed) owner->RelayoutObject(this);
        return widthsChanged ? 1 : 0;
    }
    if (widthsChanged && notify && owner && !repaintSuppressed) owner->RelayoutObject(this);
    return widthsChanged ? 1 : 0;
}

// Measures the stale rows again and moves the rows below them. True means that the layout is
// complete; false means that the row heights are as before and a whole layout has to follow.
// Measuring and storing are kept apart, so that giving up in the middle leaves no half-moved
// table.
bool ScrObjTable::RelayOutRows() {
    // Taken out: a cell object measured may change the table's state.
    std::vector<uint32_t> rows;
    rows.swap(staleRows);
    std::sort(rows.begin(), rows.end());
    // The rows are now in ascending order without duplicates, so the front one is the topmost and
    // no change in links is counted twice.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    struct Measured {
        uint32_t row;
        uint16_t height;  // kept in the row while the rest are measured
        int links;
    };
    std::vector<Measured> measured;
    measured.reserve(rows.size());
    // Cell objects asking the table back while measured get the layout as
    // it stands, as in a whole layout.
    struct Nesting {
        int& n;
        explicit Nesting(int& count) : n(count) { n++; }
        ~Nesting() { n--; }
    } nesting(gaugeNesting);
    const int total = int(Count());
    // Measured first, changing nothing: a cell that would widen leaves the
    // table as it was for the whole layout. A row being measured has no
    // height, as in a whole layout.
    std::vector<uint16_t> stored;
    stored.reserve(rows.size());
    // Heights were saved in the order of rows, so the first stored.size() rows are the ones to put
    // back.
    auto restore = [&] {
        for (size_t i = 0; i < stored.size(); i++) Row(rows[i]).height = stored[i];
        return false;
    };
    for (const uint32_t r : rows) {
        // FindByRow may answer a neighbouring row, hence the comparison of the row number.
        const SupplData::RowPtr* e = index.ind.FindByRow(int(r));
        if (r >= RowCount() || !e || e->row != int(r)) return restore();
        TableRow& row = Row(r);
        stored.push_back(row.height);
        row.height = 0;
        int object = e->first;
        int links = 0;
        for (uint32_t k = 0; k < CellCount(r); k++) {
            const TableCell& cell = *Cell(r, k);
            // An empty cell needs a text and a narrow one needs widening; both reach beyond this
            // row and are left to the whole layout.
            if (!cell.objects || cell.width < kMinCellWidth) return restore();
            int cellHeight = 0;
            for (int j = 0; j < cell.objects && object < total; j++, object++) {
                ScreenObj* o = Face(uint32_t(object));
                if (!o) continue;
                if (o->Width() + 2 * row.gap > cell.width) return restore();
                cellHeight += o->LinesHeight(0, -1, -1, nullptr, 1);
                links += o->LinkCount();
            }
            row.height = uint16_t(std::max<int>(row.height, cellHeight));
        }
        // The tallest cell decides, plus one pixel above the objects and one below: cells of 30
        // and 45 give a row of 47. LayOutRow must use the same sum.
        row.height = uint16_t(row.height + 2);
        measured.push_back(Measured{r, row.height, links});
    }
    // Invalidated while measured: the whole layout follows.
    if (layoutState != kRows || !staleRows.empty()) return restore();
    // The rows below the first one measured move by the heights and caret
    // positions before them.
    widthsChanged = leftPosition != Row(0).leftIndent;
    // From here on the results are stored. widthsChanged stands for changed heights too. The
    // table's link total moves by the difference: with 12 links in all, a row going from 3 to 5
    // makes 14.
    for (size_t i = 0; i < measured.size(); i++) {
        const Measured& m = measured[i];
        rowsLaidOut++;
        if (stored[i] != m.height) widthsChanged = true;
        linkCount += m.links - rowLinks[m.row];
        rowLinks[m.row] = m.links;
    }
    const uint32_t from = measured.front().row;
    const SupplData::RowPtr* e = index.ind.FindByRow(int(from));
    int top = e->top, positions = e->positions, object = e->first;
    // Every row from the topmost measured one gets its new top and position count, since a change
    // in one row shifts all rows below it. Object numbers stay, as no objects were added.
    for (uint32_t r = from; r < RowCount(); r++) {
        index.ind.MoveRow(int(r), top, positions);
        int n = 0;
        for (uint32_t k = 0; k < CellCount(r); k++) n += Cell(r, k)->objects;
        n = std::min(n, total - object);
        top += Row(r).height;
        positions += static_cast<int>(DocObjTable::PositionCount(uint32_t(n), uint32_t(object)));
        object += n;
    }
    totalHeight = top;
    layoutState = kComplete;
    return true;
}

// Does one row, so the caller repeats it until the state is complete. A stale layout is started
// first.
void ScrObjTable::LayoutStep() {
    if (layoutState == kStale) StartLayout(cursor);
    LayOutRow(cursor);
    if (gauge) gauge->Step(int(cursor.row));
}

// Acts only on a stale layout, so a second call while one is running does not set it back. A table
// without rows is complete at once, with width and height 0.
void ScrObjTable::StartLayout(LayoutCursor& c) {
    if (layoutState != kStale) return;
    index.ind.Reset(int(Count()));
    totalHeight = 0;
    if (!RowCount()) {
        layoutState = kComplete;
        tableWidth = 0;
        return;
    }
    // A face may ask its owner for the available width while it is measured, so the owner has to
    // be set before the first row.
    for (uint32_t i = 0; i < Count(); i++)
        if (ScreenObj* o = Face(i)) o->SetOwner(this);
    tableWidth = 0;
    rightEdge = 0;
    linkCount = 0;
    rowLinks.assign(RowCount(), 0);
    layoutReshaped = false;
    // leftPosition falls to the smallest row indent as rows are laid out. The cursor keeps this
    // first value as its margin, so that the end of the layout can tell whether it moved.
    leftPosition = Row(0).leftIndent;
    layoutState = kRunning;
    widthsChanged = false;
    c = LayoutCursor{0, 0, leftPosition, 0};
}

// Lays out the cursor's row in three steps: empty cells get a text, the row enters the index, then
// its objects are measured and cells widened where needed. At the end the cursor stands on the
// next row with its first object and position; after the last row the table's width is fixed.
void ScrObjTable::LayOutRow(LayoutCursor& c) {
    if (layoutState != kRunning) return;
    const uint32_t r = c.row;
    TableRow& row = Row(r);
    const uint16_t stored = row.height;
    int x = row.leftIndent;
    // Every cell holds at least one object.
    int first = c.firstObject;
    for (uint32_t k = 0; k < CellCount(r); k++) {
        if (!Cell(r, k)->objects) {
            TableCellPos cell{r, k};
            try {
                // Inserted without undo and without InsertObject, which would make the layout
                // stale while it is running.
                InsertEmptyText(first, false, false, &cell);
            } catch (const Error& e) {
                // At the array limit the layout is ended here, so that the next call does not run
                // into the same limit again.
                if (e.Code() == kErrArray64K) layoutState = kComplete;
                layoutReshaped = true;
                throw;
            }
            layoutReshaped = true;
            // Keeps the index slots in step with the object list. Rows already entered start
            // before this object, and this row is added further down, so no stored object number
            // goes wrong.
            index.ind.Insert(first, 1);
        }
        first += Cell(r, k)->objects;
    }
    row.height = 0;
    // The row is entered before its objects are measured, so that an object asking for its cell or
    // its top meanwhile finds the row.
    index.ind.AddRow(c.firstObject, int(r), c.positions, totalHeight);
    rowsLaidOut++;
    int object = c.firstObject;
    const int total = int(Count());
    int links = 0;
    for (uint32_t k = 0; k < CellCount(r); k++) {
        int cellHeight = 0;
        for (int j = 0; j < Cell(r, k)->objects && object < total; j++, object++) {
            ScreenObj* o = Face(uint32_t(object));
            if (!o) continue;
            // The gap counts on both sides: an object 90 wide with a gap of 5 needs 100, so a cell
            // of 80 is widened by 20.
            const int need = o->Width() + 2 * row.gap;
            if (need > Cell(r, k)->width) {
                WidenColumn(r, k, need - Cell(r, k)->width);
                // Widening reaches rows laid out earlier too, so later changes of single rows may
                // not build on this layout.
                widthsChanged = layoutReshaped = true;
            }
            cellHeight += o->LinesHeight(0, -1, -1, nullptr, 1);
            links += o->LinkCount();
        }
        if (Cell(r, k)->width < kMinCellWidth) {
            WidenColumn(r, k, kMinCellWidth - Cell(r, k)->width);
            widthsChanged = layoutReshaped = true;
        }
        x += Cell(r, k)->width;
        row.height = uint16_t(std::max<int>(row.height, cellHeight));
    }
    linkCount += links;
    if (r < rowLinks.size()) rowLinks[r] = links;
    rightEdge = std::max(rightEdge, x);
    // The table's width runs from the smallest indent to the furthest right edge, so both are
    // gathered over all rows.
    leftPosition = std::min<int>(leftPosition, row.leftIndent);
    row.height = uint16_t(row.height + 2);
    if (row.height != stored) widthsChanged = true;
    totalHeight += row.height;
    c.positions += static_cast<int>(DocObjTable::PositionCount(uint32_t(object - c.firstObject), uint32_t(c.firstObject)));
    c.firstObject = object;
    c.row = r + 1;
    if (c.row >= RowCount()) {
        layoutState = kComplete;
        if (leftPosition != c.margin) widthsChanged = true;
        tableWidth = rightEdge - leftPosition;
    }
}

// The objects drop their width first, so that Width measures them again instead of answering from
// an earlier layout.
int ScrObjTable::MinCellWidth(uint32_t row, uint32_t cell) {
    int widest = 0;
    const uint32_t from = CellObjectIndex(cell, row);
    for (uint32_t i = from; i < from + Cell(row, cell)->objects && i < Count(); i++) {
        if (ScreenObj* o = Face(i)) {
            o->Invalidate(kInvalidateWidth, 0, 0);
            widest = std::max(widest, o->Width());
        }
    }
    return std::max(kMinCellWidth, widest + 2 * Row(row).gap);
}

// Changes a width by delta but not below what the contents need: width 60, delta -30, widest
// object 40 and gap 5 give 50, not 30. The upper bound is what the 16-bit field holds. Objects
// that answer the invalidation with non-zero do not count towards the minimum.
void ScrObjTable::AdjustCellWidth(uint32_t row, uint32_t cell, int delta) {
    int widest = 0;
    const uint32_t from = CellObjectIndex(cell, row);
    for (uint32_t i = from; i < from + Cell(row, cell)->objects && i < Count(); i++) {
        ScreenObj* o = Face(i);
        if (o && !o->Invalidate(kInvalidateWidth, 0, 0)) widest = std::max(widest, o->Width());
    }
    const int minimum = std::max(kMinCellWidth, widest + 2 * Row(row).gap);
    Cell(row, cell)->width = uint16_t(std::clamp(int(Cell(row, cell)->width) + delta, minimum, 0xFFFF));
}

// x counts from the row's first cell, without the row's indent. The last cell takes everything to
// its right, and x == at lets a cell of width 0 be found. A row without cells gives 0.
uint32_t ScrObjTable::CellAtX(uint32_t row, int x) {
    int at = 0;
    const uint32_t n = CellCount(row);
    for (uint32_t k = 0; k < n; k++) {
        const int w = Cell(row, k)->width;
        if (x == at || x < at + w || k + 1 == n) return k;
        at += w;
    }
    return 0;
}

// Widens a cell and, in every other row, the cell at the same x, so that columns stay aligned. The
// x is the cell's last pixel: for widths 50 and 80, cell 1 gives 129, which in a row of 100 and 60
// also falls in cell 1. Without the step back by one, the edge would belong to the next cell; a
// cell of width 0 has no pixel to step back to.
void ScrObjTable::WidenColumn(uint32_t row, uint32_t cell, int delta) {
    int e = 0;
    for (uint32_t k = 0; k <= cell; k++) e += Cell(row, k)->width;
    if (Cell(row, cell)->width) e--;
    for (uint32_t r = 0; r < RowCount(); r++) {
        if (!CellCount(r)) continue;
        const uint32_t k = CellAtX(r, e);
        // The cell itself always grows by delta: the test of the others
        // runs on the widths before.
        if (r == row) Cell(r, k)->width = uint16_t(std::min(0xFFFF, Cell(r, k)->width + delta));
        else AdjustCellWidth(r, k, delta);
    }
}

// ---- Virtual lines ----

int ScrObjTable::LineUnit() {
    // The table scrolls in virtual lines of equal height, about one text line each. With a height
    // of 105 and a text line of 20, five lines fit and the unit is 105 / 5 = 21. A table lower
    // than one text line is a single line; height 0 gives 0, which callers must test before
    // dividing.
    EnsureLayout(false);
    const int h = totalHeight;
    const int l = std::max(1, FontMetrics().lineHeight);
    const int n = h / l;
    return n > 0 ? h / n : h;
}

// What is left after the whole units forms one more, shorter line: height 107 with unit 21 gives 5
// lines and 2 pixels over, so 6.
int ScrObjTable::LineCount() {
    const int u = LineUnit();
    if (!u) return 0;
    return totalHeight / u + (totalHeight % u ? 1 : 0);
}

int ScrObjTable::YOfLine(int line) { return line * LineUnit(); }

// A y at or below the table's bottom gives the height divided by the unit.
int ScrObjTable::LineAtY(int y) {
    const int u = LineUnit();
    if (!u) return 0;
    return int(std::min(unsigned(y) / unsigned(u), unsigned(totalHeight) / unsigned(u)));
}

// Limits the line from above only; with no unit the line comes back unchanged.
int ScrObjTable::ClampLine(int line) {
    if (line == 0) return 0;
    const int u = LineUnit();
    if (!u) return line;
    return std::min(line, LineCount() - 1);
}

// Adds up the lines from first, downwards when direction is 1, else upwards, as far as last and
// maxHeight allow; a negative maxHeight sets no limit. next receives the first line not counted,
// so a caller can go on from there.
int ScrObjTable::LinesHeight(int first, int maxHeight, int last, int* next, int direction) {
    const int u = LineUnit();
    const int lines = LineCount();
    const int h = totalHeight;
    auto lineTop = [&](int k) { return std::min(h, k * u); };
    if (!u) {
        if (next) *next = direction == 1 ? first : -1;
        return 0;
    }
    if (direction == 1) {
        if (first < 0) first = 0;
        if (first >= lines) {
            if (next) *next = lines;
            return 0;
        }
        int end = lines;  // exclusive
        if (last >= 0) end = std::min(end, last + 1);
        int height = lineTop(end) - lineTop(first);
        if (maxHeight >= 0 && height > maxHeight) {
            // Whole lines within the budget.
            int k = first;
            while (k < end && lineTop(k + 1) - lineTop(first) <= maxHeight) k++;
            end = k;
            height = lineTop(end) - lineTop(first);
        }
        if (next) *next = end;
        return height;
    }
    // Upwards: from line first (at most the last) towards last.
    if (first >= lines) first = lines - 1;
    const int stop = std::max(0, last);
    if (first < stop) {
        if (next) *next = stop;
        return 0;
    }
    int k = first;  // lines k..first are counted
    while (k > stop && (maxHeight < 0 || lineTop(first + 1) - lineTop(k - 1) <= maxHeight)) k--;
    if (next) *next = k - 1;
    return lineTop(first + 1) - lineTop(k);
}

int ScrObjTable::RowTop(uint32_t row) {
    EnsureLayout(false);
    // The search may answer a lower row, so the row number is compared. Otherwise the heights are
    // added up, which for a row equal to the row count gives the table's bottom.
    if (const SupplData::RowPtr* e = index.ind.FindByRow(int(row)); e && e->row == int(row)) return e->top;
    int y = 0;
    for (uint32_t r = 0; r < row && r < RowCount(); r++) y += Row(r).height;
    return y;
}

int ScrObjTable::LineOfRow(uint32_t row, bool bottom) {
    int y = RowTop(row);
    if (bottom && row < RowCount()) y += Row(row).height;
    int line = 0;
    LinesHeight(0, y, -1, &line, 1);
    if (!bottom) line = std::max(0, line - 1);
    return line;
}

int ScrObjTable::YOfPosition(int position, int bottom, int fromLine) {
    EnsureLayout(false);
    // One less than the position, as in ObjectAtOffset, so that the end of a row belongs to that
    // row and not to the next.
    const SupplData::RowPtr* e = index.ind.FindByPosition(position > 0 ? position - 1 : 0);
    if (!e) return bottom ? totalHeight : 0;
    int y = e->top + (bottom ? Row(uint32_t(e->row)).height : 0);
    return y - YOfLine(fromLine);
}

int ScrObjTable::LineHeight() {
    ScreenObj* o = ObjectAt(current);
    return o ? o->LineHeight() : 0;
}

int ScrObjTable::RowY(uint32_t row) { return (owner ? owner->ObjectTop(this, 0) : 0) + RowTop(row); }

int ScrObjTable::CellLeft(uint32_t row, uint32_t cell) { return CellX(row, cell); }

void ScrObjTable::RepaintCell(uint32_t row, uint32_t cell) {
    // The layout has to be current before the cell's place is computed. If it changed sizes, the
    // owner has been told to place the whole table again, and a single cell's rectangle is not
    // needed.
    if (repaintSuppressed || !owner || EnsureLayout(true)) return;
    const int left = CellLeft(row, cell), top = RowY(row);
    owner->InvalidateRect(RECT{left, top, left + Cell(row, cell)->width, top + Row(row).height});
}

// ---- ScreenObj ----

int ScrObjTable::Width() {
    EnsureLayout(false);
    return tableWidth;
}

int ScrObjTable::Invalidate(int kind, intptr_t a, intptr_t b) {
    // This kind just brings the layout up to date and answers 1; the cell objects are not told.
    if (kind == kInvalidateEditMode) {
        EnsureLayout(false);
        return 1;
    }
    // The table's own layout becomes stale before the cell objects hear of it, so nothing they ask
    // for is answered from old rows.
    if (kind == kInvalidateWidth || kind == kInvalidateLayout) InvalidateLayout();
    if (kind >= 1 && kind <= 9 && kind != kInvalidateEditMode)
        for (uint32_t i = 0; i < Count(); i++)
            if (ScreenObj* o = Face(i)) o->Invalidate(kind, a, b);
    return 0;
}

// Passes the idle step to the objects of the rows within the view and stops at the first row below
// it. Heights are used as they stand, with no new layout; the object number is carried along and
// taken from the index where the row is found.
void ScrObjTable::IdleStep() {
    if (!owner || !RowCount()) return;
    int y = owner->ObjectTop(this, 0);
    const int visible = owner->ViewHeight(this);
    int object = 0;
    for (uint32_t r = 0; r < RowCount() && y <= visible; r++) {
        const int h = Row(r).height, n = RowObjectCount(r);
        if (y + h >= 0) {
            if (const SupplData::RowPtr* e = index.ind.FindByRow(int(r)); e && e->row == int(r)) object = e->first;
            for (int i = object; i < object + n && i < int(Count()); i++)
                if (ScreenObj* o = Face(uint32_t(i))) o->IdleStep();
        }
        object += n;
        y += h;
    }
}

int ScrObjTable::LinkCount() {
    EnsureLayout(false);
    return linkCount;
}

void ScrObjTable::SetOwner(ScrObjOwner* newOwner) {
    // Another owner may offer another width. The same owner set again keeps the layout, which
    // matters because StartLayout sets the owner of every cell object, nested tables among them.
    if (newOwner != owner) InvalidateLayout();
    ScreenObj::SetOwner(newOwner);
}

void ScrObjTable::HorizontalExtent(int from, int to, int* left, int* right) {
    // Left starts at the table's right edge and right at its left edge, so that the first object
    // found replaces both. Just the objects at the two positions are asked, not those between
    // them.
    const int x = owner ? owner->LeftOf(this) : 0;
    *left = x + RowX(-1) + tableWidth;
    *right = x;
    for (int position : {from, to}) {
        int at = 0, offset = 0;
        ScreenObj* o = ObjectAtOffset(position, &at, &offset, false);
        if (!o) continue;
        int l = 0, r = 0;
        o->HorizontalExtent(offset, offset, &l, &r);
        const int ox = ObjectLeft(o);
        *left = std::min(*left, ox + l);
        *right = std::max(*right, ox + r);
    }
}

int ScrObjTable::Request(int code, intptr_t a, intptr_t b) {
    if (code == kNoticePaletteChanged) {
        if (owner && owner->IsVisible(this)) {
            const int x = owner->LeftOf(this), top = owner->ObjectTop(this, 0);
            owner->InvalidateRect(RECT{x, top, x + owner->AvailableWidth(this), top + TotalHeight()});
        }
        return 0;
    }
    // The first cell object that answers non-zero ends the search.
    if (code == kRequestPalette) {
        for (uint32_t i = 0; i < Count(); i++)
            if (ScreenObj* o = Face(i); o && o->Request(code, a, b)) return 1;
    }
    return 0;
}

// ---- ScrObjOwner ----

bool ScrObjTable::CellOf(ScreenObj* object, TableCellPos& cell, int* objectIndex) {
    const int at = IndexOf(object);
    if (at < 0) return false;
    // Preset to a row past the end, because CellOfObject leaves the cell untouched when it finds
    // nothing; the last line tests for that.
    cell = TableCellPos{uint32_t(RowCount()), 0};
    CellOfObject(at, cell);
    if (objectIndex) *objectIndex = at;
    return cell.row < RowCount();
}

ScreenObj* ScrObjTable::ObjectAt(int at) {
    if (at < 0 || uint32_t(at) >= Count()) return nullptr;
    return Face(uint32_t(at));
}

int ScrObjTable::IndexOf(ScreenObj* object) {
    DocObject* d = object ? object->AsDocObject() : nullptr;
    return d ? DocObjOwner::IndexOf(d) : -1;
}

int ScrObjTable::AvailableWidth(ScreenObj* object) {
    TableCellPos cell;
    // The margin is added because the text layout takes it off again: a cell of 200 with gaps of 5
    // offers 214, which leaves lines of 190. An object not in the table is offered the bare
    // margin, so no room remains.
    if (!CellOf(object, cell)) return kRightMargin;
    return Cell(cell.row, cell.column)->width - 2 * Row(cell.row).gap + kRightMargin;
}

// Relative to the cell, just the gap; ObjectLeft gives the full place, with the cell's own x.
int ScrObjTable::LeftOf(ScreenObj* object) {
    TableCellPos cell;
    return CellOf(object, cell) ? Row(cell.row).gap : 0;
}

int ScrObjTable::ViewHeight(ScreenObj* object) {
    TableCellPos cell;
    // Without the 2 pixels that the layout adds to every row.
    return CellOf(object, cell) ? Row(cell.row).height - 2 : 0;
}

int ScrObjTable::ClientWidth(ScreenObj* object) {
    TableCellPos cell;
    return CellOf(object, cell) ? Cell(cell.row, cell.column)->width : 0;
}

int ScrObjTable::ObjectYInRow(uint32_t row, int at) {
    int first = 0;
    if (const SupplData::RowPtr* e = index.ind.FindByRow(int(row)); e && e->row == int(row)) first = e->first;
    else first = int(CellObjectIndex(0, row));
    // The objects of the cell before at, stacked from 1 pixel below the top.
    TableCellPos cell{0, 0};
    CellOfObject(at, cell);
    int start = first;
    for (uint32_t k = 0; k < cell.column; k++) start += Cell(row, k)->objects;
    int y = 1;
    for (int i = start; i < at; i++)
        if (ScreenObj* o = Face(uint32_t(i))) y += o->LinesHeight(0, -1, -1, nullptr, 1);
    return y;
}

int ScrObjTable::ObjectTop(ScreenObj* object, int) {
    TableCellPos cell;
    int at = 0;
    if (!CellOf(object, cell, &at)) return 0;
    return RowY(cell.row) + ObjectYInRow(cell.row, at);
}

int ScrObjTable::ObjectLeft(ScreenObj* object) {
    TableCellPos cell;
    if (!CellOf(object, cell)) return 0;
    return CellX(cell.row, cell.column) + Row(cell.row).gap;
}

void ScrObjTable::RedrawObject(ScreenObj* object) {
    if (repaintSuppressed || !owner) return;
    TableCellPos cell;
    // As in RepaintCell, nothing is drawn when the new layout has already made the owner place the
    // whole table.
    if (!CellOf(object, cell) || EnsureLayout(true)) return;
    const int x = CellX(cell.row, cell.column), top = ObjectTop(object, 0);
    owner->InvalidateRect(RECT{x, top, x + Cell(cell.row, cell.column)->width,
                               top + object->LinesHeight(0, -1, -1, nullptr, 1)});
}

void ScrObjTable::Request(int code, intptr_t parameter) {
    if (owner) owner->Request(code, parameter);
}

void ScrObjTable::InvalidateRect(const RECT& rect) {
    if (owner) owner->InvalidateRect(rect);
}

void ScrObjTable::Relayout() {
    if (repaintSuppressed) return;
    // A cell object changed its size: the rows are measured again.
    InvalidateLayout();
    // No notice from the layout itself, as the owner is told in the next line whether sizes
    // changed or not.
    EnsureLayout(false);
    if (owner) owner->RelayoutObject(this);
}

// Handles a cell object whose size changed. If it no longer fits the width, the whole table is
// laid out again, as other rows may have to widen. If the row's height alone is affected, just
// that row is measured. Otherwise the cell is repainted and nothing more.
void ScrObjTable::RelayoutObject(ScreenObj* object) {
    TableCellPos cell;
    if (!CellOf(object, cell)) return;
    const uint32_t r = cell.row, k = cell.column;
    // Widths and heights the layout changes are stored in the rows: they
    // are recorded for undo first.
    auto recordRows = [this] {
        if (Viewer* viewer = InViewer()) {
            UndoGroup group(viewer, 0);
            EditUndo::RecordTableRows(viewer, this);
        }
    };
    if (Cell(r, k)->width < object->Width() + 2 * Row(r).gap) {
        recordRows();
        InvalidateLayout();
        // Repainting runs the new layout, so that the height test below compares with the new row
        // height; with repainting suppressed the layout stays due.
        RepaintCell(r, k);
    }
    int tallest = 0, at = int(CellObjectIndex(0, r));
    for (uint32_t c = 0; c < CellCount(r); c++) {
        int h = 0;
        for (int j = 0; j < Cell(r, c)->objects && at < int(Count()); j++, at++)
            if (ScreenObj* o = Face(uint32_t(at))) h += o->LinesHeight(0, -1, -1, nullptr, 1);
        tallest = std::max(tallest, h);
    }
    // The same sum as in the layout: the tallest cell plus 2 pixels.
    if (tallest + 2 != Row(r).height) {
        recordRows();
        // Still inside its cell: the row alone is measured again.
        InvalidateRowLayout(r);
    }
    RepaintCell(r, k);
}

int ScrObjTable::IsVisible(ScreenObj* object) {
    // An object counts as visible as soon as a part of it lies within the owner's view.
    if (!owner || !owner->IsVisible(this)) return 0;
    const int top = ObjectTop(object, 0);
    return top < owner->ViewHeight(this) && top + object->LinesHeight(0, -1, -1, nullptr, 1) > 0;
}

int ScrObjTable::OpensOnClick() { return owner ? owner->OpensOnClick() : 0; }

int ScrObjTable::IsEditMode(int ignored) { return owner ? owner->IsEditMode(ignored) : 0; }
void ScrObjTable::MarkChanged() {
    if (owner) owner->MarkChanged();
}
int ScrObjTable::KeepCaretX(int x) {
    // Kept by the viewer in this table's owner's terms, so that it holds
    // from cell to cell.
    ScreenObj* o = ObjectAt(ScrObjOwner::current);
    const int shift = o ? OriginX(o) : 0;
    return owner ? owner->KeepCaretX(x + shift) - shift : x;
}
HWND ScrObjTable::WindowHandle() { return owner ? owner->WindowHandle() : nullptr; }

void ScrObjTable::ScheduleIdleDraw(int x, int y, int height, int placeCaret, int scroll, ScreenObj* object) {
    if (!owner) return;
    TableCellPos cell;
    // The cell object's point in the table's terms: the owner adds the
    // table's own place.
    if (CellOf(object, cell)) {
        x += CellX(cell.row, cell.column);
        // ObjectTop includes the table's own place, which is taken off here since the owner adds
        // it again.
        y += ObjectTop(object, 0) - OwnerY();
    }
    owner->ScheduleIdleDraw(x, y, height, placeCaret, scroll, this);
}

// The capture is asked for in the table's name, since the owner holds the table and not the cell
// object.
void ScrObjTable::SetMouseCapture(ScreenObj*) {
    if (owner) owner->SetMouseCapture(this);
}

void ScrObjTable::ReleaseMouseCapture() {
    // This also clears a suspension of the layout, so it is done anew when next needed.
    InvalidateLayout();
    if (owner) owner->ReleaseMouseCapture();
}
