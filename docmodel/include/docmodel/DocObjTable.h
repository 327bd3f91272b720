// Tables of a document text: an owner of the cells' objects (row by row,
// cell by cell, each cell owning as many objects as its count says) and a
// document object of its text field. The cell structure lives apart, in
// TableRows. Table units are 8 per character.
//
// Stored form (its part of the object stream, little-endian):
//   u32 H (written 4), u16 word A, u16 flags B, H-4 further bytes (skipped),
//   u32 R rows, each: u32 n, n x {u16 width, u16 objects}, u32 S (rest
//   size, written 6 + ceil(n/2)), u16 height, u16 left indent, u16 gap,
//   with S > 6 ceil(n/2) border bytes (cell 2i low nibble, 2i+1 high),
//   S - 6 - ceil(n/2) further bytes (skipped);
//   u16 K objects, each its u16 type code and data.
// Flag B bit 0 gives every cell all four borders on reading; B is written 0.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "docmodel/DocObject.h"

// Border bits of a cell.
enum CellBorder : uint8_t {
    kBorderTop = 1,
    kBorderLeft = 2,
    kBorderBottom = 4,
    kBorderRight = 8,
    kAllBorders = 15,
};

#pragma pack(push, 1)
struct TableCell {
    uint16_t width;    // table units
    uint16_t objects;  // objects of the cell
    uint8_t borders;   // CellBorder bits
};
#pragma pack(pop)
static_assert(sizeof(TableCell) == 5);

// n characters in table units.
inline uint32_t TableWidthOfChars(uint32_t n) { return n * 8; }
// The characters of a width: rounded down, plus 1 above a half.
inline uint32_t TableCharsOfWidth(uint32_t w) { return w / 8 + (w % 8 > 4 ? 1 : 0); }

class TableRow {
public:
    TableRow() = default;
    TableRow(const TableRow&) = delete;
    TableRow& operator=(const TableRow&) = delete;
    virtual ~TableRow() = default;

    // Errors: the stream's end of data; 617, 652.
    void Read(Stream& stream);
    void Write(Stream& stream) const;
    // Copies the cells and the words. Errors: 617, 652.
    void Assign(const TableRow& other);
    // n zeroed cells at index. Errors: 600 past the end, 617, 652.
    void InsertCells(uint32_t index, uint32_t n);

    UnsortCore<TableCell, 10> cells;
    uint16_t height = 0;    // as last laid out
    int16_t leftIndent = 0; // table units
    uint16_t gap = 0;       // table units
};

class TableRows : public UnsortCore<TableRow*, 10> {
public:
    TableRows() = default;
    ~TableRows() override { Clear(); }

    // Deletes the rows first. Errors: the rows'.
    void Read(Stream& stream);
    void Write(Stream& stream) const;
    // A deep copy of other.
    void Assign(const TableRows& other);
    void Clear();
    // Takes row; index -1 appends. Errors: 600 past the end (row deleted), 617, 652.
    void InsertRow(TableRow* row, int32_t index);
    // Errors: 600 past the end.
    void EraseRows(uint32_t start, uint32_t count);
};

struct TableCellPos {
    uint32_t row = 0;
    uint32_t column = 0;
    static bool Less(const TableCellPos& a, const TableCellPos& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    }
    static bool Equal(const TableCellPos& a, const TableCellPos& b) { return a.row == b.row && a.column == b.column; }
};

class DocObjTable : public DocObjOwner, public DocObject {
public:
    explicit DocObjTable(DocObjOwner* owner);
    ~DocObjTable() override;

    uint16_t FieldNumber() const override { return 0; }
    // Sum over objects first..first+count-1 of their PositionCount - 1.
    virtual uint32_t PositionCount(uint32_t count, uint32_t first);

    uint16_t TypeCode() const override { return kDocObjTable; }
    void Save(Stream& objects, Stream& text) override;
    // Errors: 615 for an unknown object; the rows'; the stream's.
    void Load(Stream& objects, StringsUser*& previous) override;
    int IsModified() const override;
    void SetModified(int value) override;
    void IndexText(TextIndexContext& context, int a, int b) override;
    StringsUser* GetText(int last) override;
    uint32_t TextLength() override;
    int ContainsPosition(uint32_t offset) override;
    int IsEmpty(DataBase*) override { return 0; }
    DocObject* CopyTo(DocObjOwner& owner, int32_t index) override;
    uint32_t PositionCount() override { return PositionCount(Count(), 0) + 1; }
    int WriteElements(ElementHandler* handler, void* argument) override;

    // Index of the cell's first object. Row may equal the row count only
    // with column 0. Errors: 604.
    uint32_t CellObjectIndex(uint32_t column, uint32_t row) const;
    uint32_t CellObjectEnd(uint32_t column, uint32_t row) const;
    // The cell whose objects hold cursor position n; answers 0 when none.
    int CellOfPosition(uint32_t n, TableCellPos& cell);
    void SetAllBorders();

    TableRows& Rows() { return rows; }
    uint16_t wordA = 0;     // low 2 bits: placement for the screen table
    uint16_t flagsB = 0;    // bit 0: all borders (read only)
    int32_t leftPosition = 0;  // set by the screen table; not stored

private:
    uint32_t modified = 0;
    TableRows rows;
};

DocObject* CreateDocObjTable(DocObjOwner* owner);
