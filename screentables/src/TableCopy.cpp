// Copies of a table's selection (for the clipboard, the undo store and
// moves of cells) and its plain text.
#include <algorithm>
#include <memory>

#include "core/Error.h"
#include "screentables/ScrObjTable.h"
#include "viewer/ScrObjText.h"

// Copies into target and answers the first object made, or null when there is nothing to copy. A
// selection within text yields copies of the objects themselves, any other a new table holding the
// selected cells. The offsets from and to matter for text; for cells the selection decides.
DocObject* ScrObjTable::CopyRange(int from, int to, DocObjOwner* target, int at, int whole) {
    if (!target) return nullptr;
    EnsureLayout(false);
    // A whole copy leaves the selection as it found it, whatever happens.
    struct Keep {
        // Filled only for a whole copy; otherwise the destructor has nothing to put back.
        ScrObjTable& t;
        std::unique_ptr<TableSelection> kept;
        ~Keep() {
            if (kept) t.selection.Assign(*kept);
        }
    } keep{*this, nullptr};
    if (whole) {
        keep.kept = std::make_unique<TableSelection>(selection);
        selection.SelectAll();
    } else {
        if (to < from) return nullptr;
        // The full range asked for with no selection means the whole table; any other range
        // without a selection copies nothing.
        if (from == 0 && to == kEndPosition && selection.Mode() == TableSelection::kNone) selection.SelectAll();
        if (selection.Mode() == TableSelection::kNone) return nullptr;
    }

    if (selection.Mode() == TableSelection::kText) {
        int a = 0, oa = 0, b = 0, ob = 0;
        ScreenObj* first = ObjectAtOffset(from, &a, &oa, false);
        if (!first) return nullptr;
        ScreenObj* last = ObjectAtOffset(to, &b, &ob, false);
        // Both ends in one object need a single copy from oa to ob. Otherwise the first gives its
        // tail, those between are copied whole and the last gives its head.
        if (!last || b == a) return first->CopyRange(oa, last ? ob : kEndPosition, target, at, 0);
        DocObject* answer = first->CopyRange(oa, kEndPosition, target, -1, 0);
        for (int i = a + 1; i < b; i++) {
            ScreenObj* o = Face(uint32_t(i));
            DocObject* copy = o ? o->CopyRange(0, kEndPosition, target, -1, 1) : nullptr;
            if (!answer) answer = copy;
        }
        DocObject* copy = last->CopyRange(0, ob, target, -1, 0);
        return answer ? answer : copy;
    }

    TableBlock block;
    block.CopyBlock(selection.Block());
    block.table = this;
    if (block.IsEmpty()) return nullptr;
    auto* made = static_cast<ScrObjTable*>(static_cast<DocObjTable*>(CreateScrObjTable(target)));
    if (!made) ThrowError(kErrNoMemory);
    {
        std::unique_ptr<DocObject> guard(static_cast<DocObjTable*>(made));
        target->InsertObject(guard.get(), at);
        // From here target owns the new table, and made is only a pointer into it.
        guard.release();
    }
    made->wordA = wordA;
    int rowFirst = 0;
    // rowFirst, the list index of the row's first object, grows in the loop's own step, so rows
    // passed over with continue are counted too.
    for (uint32_t r = 0; r < RowCount() && int(r) < block.EndRow(); rowFirst += RowObjectCount(r), r++) {
        if (int(r) < block.FirstRow()) continue;
        block.SetRow(int(r));
        const int a = block.cursorFirst, b = block.cursorEnd;
        if (b <= a) continue;
        auto row = std::make_unique<TableRow>();
        row->InsertCells(0, uint32_t(b - a));
        row->gap = Row(r).gap;
        row->leftIndent = Row(r).leftIndent;
        row->height = Row(r).height;
        made->Rows().InsertRow(row.release(), -1);
        TableRow& copyRow = made->Row(made->RowCount() - 1);
        int object = rowFirst;
        // Skips the objects of the cells left of the block. With rowFirst 6 and cells of 1, 2 and
        // 1 objects, a block starting at cell 2 begins at object 9.
        for (int k = 0; k < a; k++) object += Cell(r, uint32_t(k))->objects;
        for (int k = 0; k < b - a; k++) {
            const TableCell& source = *Cell(r, uint32_t(a + k));
            // Takes over the object count with the width and borders, so exactly that many objects
            // have to be added below.
            copyRow.cells[uint32_t(k)] = source;
            for (int j = 0; j < source.objects; j++, object++) {
                const uint32_t index = made->Count();
                ScreenObj* o = Face(uint32_t(object));
                DocObject* copy = o ? o->CopyRange(0, kEndPosition, made, int(index), 1) : nullptr;
                // An object that gave no copy is replaced by an empty text; a gap would shift the
                // objects of all later cells.
                if (!copy && made->Count() == index) {
                    auto* empty = new ScrObjText(static_cast<DocObjTable*>(made), int32_t(index));
                    std::unique_ptr<DocObject> guard(static_cast<DocObjText*>(empty));
                    made->DocObjOwner::InsertObject(guard.get(), int32_t(index));
                    guard.release();
                    copy = static_cast<DocObjText*>(empty);
                }
                if (ScreenObj* c = ScreenFace(copy)) c->SetOwner(made);
            }
        }
    }
    made->selection.SelectAll();
    made->InvalidateLayout();
    return static_cast<DocObjTable*>(made);
}

// Within one cell the objects write their own text from offset to offset. Across cells the offsets
// merely choose the first and last row, and those rows are written in full.
void ScrObjTable::SaveAsText(Stream& output, uint32_t from, uint32_t to, uint32_t width, DataBaseYield* progress) {
    EnsureLayout(false);
    // An empty table still writes a line end.
    if (!Count() || !RowCount()) {
        output.Write("\r\n", 2);
        return;
    }
    int a = 0, oa = 0, b = 0, ob = 0;
    // Limited before the conversion, since a value such as 0xFFFFFFFF would become a negative int.
    ObjectAtOffset(int(std::min<uint32_t>(from, uint32_t(kEndPosition))), &a, &oa, false);
    TableCellPos cellA{0, 0}, cellB{RowCount() - 1, CellCount(RowCount() - 1)};
    CellOfObject(a, cellA);
    // The largest value stands for the end of the table; cellB then keeps its last row, and the
    // one-cell case is ruled out.
    const bool toEnd = to == 0xFFFFFFFFu;
    if (!toEnd) {
        ObjectAtOffset(int(std::min<uint32_t>(to, uint32_t(kEndPosition))), &b, &ob, false);
        CellOfObject(b, cellB);
    }
    if (!toEnd && TableCellPos::Equal(cellA, cellB)) {
        // Inside one cell: the objects' own text.
        auto write = [&](int i, uint32_t f, uint32_t t) {
            if (DocObject* d = DocObjOwner::ObjectAt(uint32_t(i))) d->SaveAsText(output, f, t, width, progress);
        };
        if (a == b) {
            write(a, uint32_t(oa), uint32_t(ob));
            return;
        }
        write(a, uint32_t(oa), 0xFFFFFFFFu);
        for (int i = a + 1; i < b; i++) write(i, 0, 0xFFFFFFFFu);
        write(b, 0, uint32_t(ob));
        return;
    }
    // Rows as text; what was written stays and the line end follows, then
    // the first error passes on so that a short text never reads as whole.
    bool failed = false;
    // Holds a copy of the error, because the line end is written after the handler has been left.
    Error first(0);
    try {
        TextSaver saver(*this, output, cellA.row, std::min(cellB.row, RowCount() - 1), width, progress, 0, 0xFFFFFFFFu);
        while (saver.AtEnd()) saver.NextLine();
    } catch (const Error& e) {
        failed = true;
        first = e;
    }
    output.Write("\r\n", 2);
    if (failed) throw first;
}
