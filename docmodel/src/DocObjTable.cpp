// DocObjTable, a table of a document text owning its cells' objects row by row, with the stored rows TableRow and
// TableRows.
#include "docmodel/DocObjTable.h"

#include <memory>

#include "core/Error.h"
#include "core/StreamInts.h"
#include "core/StringsText.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjText.h"

// Keeps the objects of all cells in one flat list, row by row, while each TableCell holds only how
// many of them are its own. The place of a cell's objects is therefore found by adding up the
// counts of the cells before it, and code that adds or removes objects must correct the counts.
// Save writes a short header, the rows and then the objects, and Load reads them back in that
// order. Questions about text length, position and indexing are answered by asking the paragraphs
// in the list.
DocObjectRegistry docObjTableType(kDocObjTable, &CreateDocObjTable, DocObjectRegistry::DocumentList());

DocObject* CreateDocObjTable(DocObjOwner* owner) { return new DocObjTable(owner); }

namespace {

void Skip(Stream& stream, uint32_t n) {
    uint8_t piece[256];
    while (n) {
        const uint32_t take = n < sizeof piece ? n : uint32_t(sizeof piece);
        stream.Read(piece, take, MustFill::Yes);
        n -= take;
    }
}

}  // namespace

// ---- TableRow ----

void TableRow::Read(Stream& stream) {
    cells.Free();
    // Cell by cell: a damaged count ends at the stream's end or the limit.
    for (uint32_t n = ReadU32(stream), i = 0; i < n; i++) {
        TableCell cell{};
        cell.width = ReadU16(stream);
        cell.objects = ReadU16(stream);
        cells.Grow(1);
        cells[i] = cell;
    }
    const uint32_t n = cells.Count();
    // Length of what follows the cells: 6 bytes for the three words below plus half a byte of
    // borders per cell, rounded up. Five cells give 6 + 3 = 9.
    const uint32_t rest = ReadU32(stream);
    height = ReadU16(stream);
    leftIndent = int16_t(ReadU16(stream));
    gap = ReadU16(stream);
    if (rest <= 6) return;
    const uint32_t borderBytes = (n + 1) / 2;
    const uint32_t have = rest - 6 < borderBytes ? rest - 6 : borderBytes;
    for (uint32_t i = 0; i < have; i++) {
        uint8_t b = 0;
        stream.Read(&b, 1, MustFill::Yes);
        // Two cells share a byte, the even one in the low half: borders 3 and 10 are stored as
        // 0xA3. With an odd cell count the last high half is unused.
        cells[2 * i].borders = b & 0x0F;
        if (2 * i + 1 < n) cells[2 * i + 1].borders = uint8_t(b >> 4);
    }
    // A longer tail than this code knows is passed over so that the next row starts at the right
    // byte.
    Skip(stream, rest - 6 - have);
}

void TableRow::Write(Stream& stream) const {
    const uint32_t n = cells.Count();
    WriteU32(stream, n);
    for (const TableCell& c : cells) {
        WriteU16(stream, c.width);
        WriteU16(stream, c.objects);
    }
    const uint32_t borderBytes = (n + 1) / 2;
    WriteU32(stream, 6 + borderBytes);
    WriteU16(stream, height);
    WriteU16(stream, uint16_t(leftIndent));
    WriteU16(stream, gap);
    for (uint32_t i = 0; i < borderBytes; i++) {
        uint8_t b = cells[2 * i].borders & 0x0F;
        if (2 * i + 1 < n) b |= uint8_t((cells[2 * i + 1].borders & 0x0F) << 4);
        stream.Write(&b, 1);
    }
}

void TableRow::Assign(const TableRow& other) {
    cells.Free();
    cells.Grow(other.cells.Count());
    for (uint32_t i = 0; i < other.cells.Count(); i++) cells[i] = other.cells[i];
    height = other.height;
    leftIndent = other.leftIndent;
    gap = other.gap;
}

void TableRow::InsertCells(uint32_t index, uint32_t n) { cells.InsertAt(index, n); }

// ---- TableRows ----

void TableRows::Read(Stream& stream) {
    Clear();
    for (uint32_t n = ReadU32(stream); n; n--) {
        auto row = std::make_unique<TableRow>();
        row->Read(stream);
        InsertRow(row.release(), -1);
    }
}

void TableRows::Write(Stream& stream) const {
    WriteU32(stream, Count());
    for (const TableRow* row : *this) row->Write(stream);
}

void TableRows::Assign(const TableRows& other) {
    Clear();
    for (const TableRow* row : other) {
        auto copy = std::make_unique<TableRow>();
        copy->Assign(*row);
        InsertRow(copy.release(), -1);
    }
}

void TableRows::Clear() {
    for (TableRow* row : *this) delete row;
    Free();
}

// Takes ownership of row even when it throws, which is why callers may release their pointer in
// the call. An index of -1 appends; otherwise 0 to Count() is allowed.
void TableRows::InsertRow(TableRow* row, int32_t index) {
    std::unique_ptr<TableRow> owned(row);
    if (index < -1 || (index >= 0 && uint32_t(index) > Count())) ThrowError(kErrInternal, index);
    const uint32_t at = index < 0 ? Count() : uint32_t(index);
    InsertAt(at, 1);
    (*this)[at] = owned.release();
}

void TableRows::EraseRows(uint32_t start, uint32_t count) {
    // Written as a subtraction because start + count could wrap round: start 2 with count
    // 0xFFFFFFFF would sum to 1 and pass.
    if (start > Count() || count > Count() - start) ThrowError(kErrInternal, start);
    for (uint32_t i = start; i < start + count; i++) delete (*this)[i];
    Remove(start, count);
}

// ---- DocObjTable ----

DocObjTable::DocObjTable(DocObjOwner* owner) : DocObjOwner(owner ? owner->TextField() : nullptr) {}

DocObjTable::~DocObjTable() = default;

// Each object adds one less than its own count, so counts of 5, 1 and 2 sum to 4 + 0 + 1 = 5.
// Objects past the end of the list are left out.
uint32_t DocObjTable::PositionCount(uint32_t count, uint32_t first) {
    uint32_t sum = 0;
    for (uint32_t i = first; i < first + count && i < Count(); i++) sum += objects[i]->PositionCount() - 1;
    return sum;
}

void DocObjTable::Save(Stream& objectStream, Stream& text) {
    // The value 1 in this word makes Load put full borders on all cells. The rows written here
    // carry their borders themselves, so the bit must be off or it would override them.
    flagsB = 0;
    WriteU32(objectStream, 4);
    WriteU16(objectStream, wordA);
    WriteU16(objectStream, flagsB);
    rows.Write(objectStream);
    WriteU16(objectStream, uint16_t(Count()));
    for (DocObject* o : objects) {
        WriteU16(objectStream, o->TypeCode());
        o->Save(objectStream, text);
    }
}

void DocObjTable::Load(Stream& objectStream, StringsUser*& previous) {
    DeleteAll();
    const uint32_t header = ReadU32(objectStream);
    wordA = ReadU16(objectStream);
    flagsB = ReadU16(objectStream);
    if (header > 4) Skip(objectStream, header - 4);
    leftPosition = 0;
    rows.Read(objectStream);
    if (flagsB & 1) SetAllBorders();
    const uint16_t k = ReadU16(objectStream);
    for (uint32_t i = 0; i < k; i++) {
        uint8_t code[2];
        if (objectStream.Read(code, 2, MustFill::No) < 2) break;
        std::unique_ptr<DocObject> object(CreateObject(uint16_t(code[0] | code[1] << 8)));
        object->Load(objectStream, previous);
        object->SetModified(0);
        InsertObject(object.get(), -1);
        object.release();
    }
}

int DocObjTable::IsModified() const {
    if (modified) return 1;
    for (DocObject* o : objects)
        if (o->IsModified()) return 1;
    return 0;
}

void DocObjTable::SetModified(int value) {
    modified = uint32_t(value);
    DocObjOwner::SetModified(value);
}

StringsUser* DocObjTable::GetText(int last) {
    if (last) {
        for (uint32_t i = Count(); i-- > 0;)
            if (objects[i]->TypeCode() == kDocObjText) return objects[i]->GetText(1);
        return nullptr;
    }
    for (DocObject* o : objects)
        if (o->TypeCode() == kDocObjText) return o->GetText(0);
    return nullptr;
}

uint32_t DocObjTable::TextLength() {
    uint32_t sum = 0;
    for (DocObject* o : objects)
        if (o->TypeCode() == kDocObjText) sum += o->TextLength();
    return sum;
}

int DocObjTable::ContainsPosition(uint32_t offset) {
    for (DocObject* o : objects)
        if (o->TypeCode() == kDocObjText && o->ContainsPosition(offset)) return 1;
    return 0;
}

void DocObjTable::IndexText(TextIndexContext& context, int, int) {
    StringsUser* first = GetText(0);
    if (!context.words || !first || !first->Text()) return;
    VMapText& text = *first->Text();
    // Starts at the first paragraph and runs over the summed length in one pass, which relies on
    // the table's paragraphs lying side by side in the running text.
    text.Seek(first->Start());
    IndexTextWords(context.words, text, context.database, TextLength());
}

// Also accepts the column just past a row's last cell and column 0 just past the last row, giving
// the end of that row or of the table. With counts 1, 2 in row 0 and 3, 1 in row 1, column 1 of
// row 1 gives 1 + 2 + 3 = 6.
uint32_t DocObjTable::CellObjectIndex(uint32_t column, uint32_t row) const {
    if (row > rows.Count() || (row == rows.Count() && column != 0)) ThrowError(kErrBounds, int32_t(row));
    uint32_t index = 0;
    for (uint32_t r = 0; r < row; r++)
        for (const TableCell& c : rows[r]->cells) index += c.objects;
    if (row == rows.Count()) return index;
    if (column > rows[row]->cells.Count()) ThrowError(kErrBounds, int32_t(column));
    for (uint32_t c = 0; c < column; c++) index += rows[row]->cells[c].objects;
    return index;
}

uint32_t DocObjTable::CellObjectEnd(uint32_t column, uint32_t row) const {
    const uint32_t start = CellObjectIndex(column, row);
    if (row >= rows.Count() || column >= rows[row]->cells.Count()) ThrowError(kErrBounds, int32_t(column));
    return start + rows[row]->cells[column].objects;
}

TableCell* DocObjTable::OwningCell(uint32_t index) {
    for (TableRow* row : rows) {
        for (TableCell& c : row->cells) {
            // The index becomes relative to each next cell: with counts 2, 0, 3, index 2 passes
            // the first two cells and lands in the third as 0.
            if (index < c.objects) return &c;
            index -= c.objects;
        }
    }
    return nullptr;
}

int DocObjTable::SplitParagraph(uint32_t index, uint32_t position) {
    TableCell* cell = OwningCell(index);
    // The count is 16 bits wide and would wrap to 0, so a full cell refuses the split before the
    // objects are touched.
    if (cell && cell->objects == UINT16_MAX) return 0;
    if (!DocObjOwner::SplitParagraph(index, position)) return 0;
    if (cell) cell->objects++;
    return 1;
}

int DocObjTable::CellOfPosition(uint32_t n, TableCellPos& cell) {
    uint32_t index = 0, position = 0;
    for (uint32_t r = 0; r < rows.Count(); r++) {
        for (uint32_t c = 0; c < rows[r]->cells.Count(); c++) {
            const uint32_t k = rows[r]->cells[c].objects;
            const uint32_t positions = PositionCount(k, index);
            // A position on the border belongs to the next cell: with 4 and 3 positions, 4 is in
            // the second. If none matches, cell is left as it was.
            if (n < position + positions) {
                cell.row = r;
                cell.column = c;
                return 1;
            }
            position += positions;
            index += k;
        }
    }
    return 0;
}

void DocObjTable::SetAllBorders() {
    for (TableRow* row : rows)
        for (TableCell& c : row->cells) c.borders = kAllBorders;
}

DocObject* DocObjTable::CopyTo(DocObjOwner& owner, int32_t index) {
    DocObject* made = owner.CreateObject(kDocObjTable);
    {
        std::unique_ptr<DocObject> guard(made);
        owner.InsertObject(made, index);
        guard.release();
    }
    auto& copy = static_cast<DocObjTable&>(*made);
    uint32_t object = 0;
    for (const TableRow* row : rows) {
        auto newRow = std::make_unique<TableRow>();
        newRow->Assign(*row);
        newRow->height = 0;
        copy.rows.InsertRow(newRow.release(), -1);
        // The copied rows already carry the counts, so appending the objects in order keeps both
        // in step. The check against Count() stops at the list's end if the counts promise more.
        for (const TableCell& c : row->cells)
            for (uint32_t i = 0; i < c.objects && object < Count(); i++, object++)
                objects[object]->CopyTo(copy, -1);
    }
    copy.wordA = wordA;
    return made;
}

void DocObjTable::CollectColors(RtfColorTable& table) {
    for (uint32_t i = 0; i < Count(); ++i) ObjectAt(i)->CollectColors(table);
}
