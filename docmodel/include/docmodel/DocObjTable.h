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
#include <vector>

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
    // The colours of every cell's objects, nested tables included.
    void CollectColors(RtfColorTable& table) override;

    // Writes the table as plain text (TextSaver), then "\r\n". Errors while
    // the table is laid out are dropped; the line end is always written.
    // from and to go unchanged to the cells' objects.
    void SaveAsText(Stream& output, uint32_t from, uint32_t to, uint32_t width, DataBaseYield* progress) override;
    // The objects' sizes; for format 1 (RTF) also the control words around
    // every object, row and cell.
    uint32_t ExportSize(int format) override;

    class TextSaver;

    // Index of the cell's first object. Row may equal the row count only
    // with column 0. Errors: 604.
    uint32_t CellObjectIndex(uint32_t column, uint32_t row) const;
    uint32_t CellObjectEnd(uint32_t column, uint32_t row) const;
    // The cell that owns object index; null when the counts end before it.
    TableCell* OwningCell(uint32_t index);
    // The new paragraph stays in the cell of the one split, whose object
    // count grows by one. A cell already at the most objects a count holds
    // is not split (0).
    int SplitParagraph(uint32_t index, uint32_t position) override;
    // The cell whose objects hold cursor position n; answers 0 when none.
    int CellOfPosition(uint32_t n, TableCellPos& cell);
    void SetAllBorders();

    TableRows& Rows() { return rows; }
    uint16_t wordA = 0;     // low 2 bits: placement for the screen table
    uint16_t flagsB = 0;    // bit 0: all borders (read only)
    int32_t leftPosition = 0;  // set by the screen table; not stored

private:
    friend class TextSaver;
    uint32_t modified = 0;
    TableRows rows;
};

DocObject* CreateDocObjTable(DocObjOwner* owner);

// Lays a table out as plain text, one line per NextLine: each row's top
// border (merged into the previous row's bottom border), its text lines,
// and the last bottom border from the destructor. Borders are drawn with
// line codes 0x80 + bits (1 west, 2 east, 4 north, 8 south); positions of a
// bottom border that no line reaches hold 0, which the export's code-page
// tables turn into blanks.
//
// Column widths come from the cells' widths, widened so that every cell's
// longest line fits (a widened column widens the covering cell of every
// other row); each cell object keeps its wrapped text in its text cache
// until the saver ends.
class DocObjTable::TextSaver {
public:
    // Per row: the column widths in characters, the widths first computed,
    // the width each cell still asks for.
    struct wPtr {
        uint32_t count = 0;
        std::vector<int32_t> widths, first, extra;
    };
    // Per cell of the current row: its first object, the object being
    // written (-1 exhausted) and that object's next line (-1 after its last).
    struct ColParam {
        uint32_t firstObject = 0;
        int32_t object = -1;
        int32_t position = -1;
    };

    // Lays out rows firstRow..lastRow of table for output (borrowed) at
    // width characters. Errors: 604, 617, 652; the cells'.
    TextSaver(DocObjTable& table, Stream& output, uint32_t firstRow, uint32_t lastRow, uint32_t width,
              DataBaseYield* progress, uint32_t a, uint32_t b);
    TextSaver(const TextSaver&) = delete;
    TextSaver& operator=(const TextSaver&) = delete;
    // Writes the last bottom border (no line end) and drops the cells' texts.
    ~TextSaver();

    // 1 while rows remain.
    int AtEnd() const { return currentRow <= lastRow && currentRow < table.rows.Count(); }
    // Writes the next piece. Errors: 604 for a line wider than its column;
    // the output's.
    void NextLine();

private:
    void ComputeColumns(uint32_t a, uint32_t b);
    void Wrap(uint32_t row, uint32_t cell, int32_t width, uint32_t a, uint32_t b);
    int32_t LeftOffset(uint32_t row) const;
    void StartRow();
    void BuildBorder(bool top);
    void WriteTextLine();
    void Advance(uint32_t rowsDivisor);

    DocObjTable& table;
    Stream& output;
    DataBaseYield* progress;
    int32_t maximumLine = 0;
    uint32_t textSize = 0;
    uint32_t lineCount = 0;
    int32_t widthLimit;
    uint32_t firstRow, lastRow;
    uint32_t currentRow;
    std::vector<wPtr> columns;  // per row from firstRow
    std::vector<ColParam> cells;
    std::vector<uint8_t> lineBuffer;
    int topDrawn = 0;
};

// Alignment codes of tables and objects.
namespace ObjectAlign {
// Stores the code a script value names (0 -> 1, 1 -> 2, 2 -> 3, 3 -> 0; low
// 2 bits count) in the low 2 bits of word; answers the code.
uint16_t Set(uint16_t& word, uint32_t value);
}  // namespace ObjectAlign
