// Tables as plain text, and the small operations beside it.
#include <algorithm>
#include <memory>

#include "core/Error.h"
#include "database/app/DataBaseYield.h"
#include "docmodel/DocObjTable.h"

namespace {

// Draws a table as lines of text. The TextSaver constructor wraps the objects of the cells and
// settles column widths that line up between rows. NextLine then moves through each row: top
// border, text lines, bottom border. The bottom border is only kept in lineBuffer, so that the
// next row's top border can be merged into it; the destructor writes the last one and drops the
// wrapped text. SaveAsText runs NextLine while AtEnd returns true, which is used here to mean that
// rows remain.
constexpr uint8_t kWest = 1, kEast = 2, kNorth = 4, kSouth = 8;
// Marks a byte as a line-drawing code whose low four bits tell which sides the line reaches. In a
// border line, 0 means a place not drawn yet.
constexpr uint8_t kLineCode = 0x80;
constexpr uint8_t kVertical = kLineCode | kNorth | kSouth;

// Characters of a signed width in table units.
int32_t CharsOf(int32_t units) {
    return units < 0 ? -int32_t(TableCharsOfWidth(uint32_t(-units))) : int32_t(TableCharsOfWidth(uint32_t(units)));
}

// Codes meeting at one place are combined: 0x88 (south) and 0x82 (east) give the corner 0x8A. A
// blank or an empty place is simply replaced.
void PutCode(std::vector<uint8_t>& line, uint32_t at, uint8_t code) {
    if (at >= line.size()) line.resize(at + 1, 0);
    line[at] = (line[at] & kLineCode) ? uint8_t(line[at] | code) : code;
}

void PutSpace(std::vector<uint8_t>& line, uint32_t at) {
    if (at >= line.size()) line.resize(at + 1, 0);
    // Fills only untouched places, so line codes already drawn stay.
    if (!line[at]) line[at] = ' ';
}

void WriteSpaces(Stream& output, int32_t n) {
    // WriteTextLine gets a negative count when a cell's text overran its width; the error then
    // ends the export in SaveAsText.
    if (n < 0) ThrowError(kErrBounds, n);
    static const char blanks[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    while (n > 0) {
        const int32_t take = std::min<int32_t>(n, int32_t(sizeof blanks));
        output.Write(blanks, uint32_t(take));
        n -= take;
    }
}

}  // namespace

DocObjTable::TextSaver::TextSaver(DocObjTable& table, Stream& output, uint32_t firstRow, uint32_t lastRow,
                                  uint32_t width, DataBaseYield* progress, uint32_t a, uint32_t b)
    : table(table),
      output(output),
      progress(progress),
      widthLimit(int32_t(width)),
      firstRow(firstRow),
      lastRow(lastRow),
      currentRow(firstRow) {
    textSize = table.ExportSize(2);
    for (uint32_t r = firstRow; r <= lastRow && r < table.rows.Count(); ++r) {
        wPtr w;
        w.count = table.rows[r]->cells.Count();
        w.widths.assign(w.count, 0);
        w.first.assign(w.count, 0);
        w.extra.assign(w.count, 0);
        columns.push_back(std::move(w));
    }
    try {
        ComputeColumns(a, b);
        StartRow();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the wrapped text
        // has to be dropped here.
        for (DocObject* o : table.objects) o->DropText();
        throw;
    }
}

DocObjTable::TextSaver::~TextSaver() {
    try {
        // After the last row its bottom border is still waiting here. It goes out without a line
        // end, which SaveAsText adds.
        if (!lineBuffer.empty()) output.Write(lineBuffer.data(), uint32_t(lineBuffer.size()));
    } catch (const Error& e) {
        // A destructor must not throw: the line it could not write is told
        // in the log.
        char text[512];
        WriteLog(Error::GetText(e, text, sizeof text), 1);
    }
    for (DocObject* o : table.objects) o->DropText();
}

void DocObjTable::TextSaver::Advance(uint32_t rowsDivisor) {
    if (!progress || columns.empty()) return;
    // Each row reports an eighth of its share in each of two width passes and half when it is
    // written: with a size of 8000 and 10 rows that is 100, 100 and 400.
    progress->Progress(textSize / uint32_t(columns.size()) / rowsDivisor, 0, 0);
}

void DocObjTable::TextSaver::Wrap(uint32_t row, uint32_t cell, int32_t width, uint32_t a, uint32_t b) {
    const uint32_t start = table.CellObjectIndex(cell, row);
    const uint32_t end = start + table.rows[row]->cells[cell].objects;
    for (uint32_t i = start; i < end && i < table.Count(); ++i) table.ObjectAt(i)->RenderText(uint32_t(width), a, b);
}

void DocObjTable::TextSaver::ComputeColumns(uint32_t a, uint32_t b) {
    // Widths from the cells, and what each cell's longest line asks for.
    for (uint32_t k = 0; k < columns.size(); ++k) {
        const uint32_t r = firstRow + k;
        const TableRow& row = *table.rows[r];
        wPtr& w = columns[k];
        // Characters of a cell that hold no text: the gap on both sides and one column for the
        // left border.
        const int32_t h = int32_t(TableCharsOfWidth(2u * row.gap)) + 1;
        uint32_t total = 0;
        int32_t given = 0;
        for (uint32_t c = 0; c < w.count; ++c) {
            total += row.cells[c].width;
            // The last cell gets what is left of the rounded total, so rounding errors do not add
            // up along the row. If the total is 20 characters and the first two cells took 7 each,
            // it gets 6.
            int32_t g = c + 1 == w.count ? int32_t(TableCharsOfWidth(total)) - given
                                         : int32_t(TableCharsOfWidth(row.cells[c].width));
            given += g;
            // Leaves at least one character for text. given was summed before this, so a raised
            // cell takes nothing from the last one's share.
            if (g <= h) g = h + 1;
            w.widths[c] = w.first[c] = g;
            w.extra[c] = 0;
            const int32_t room = std::max(1, g - h);
            const uint32_t start = table.CellObjectIndex(c, r);
            for (uint32_t i = start; i < start + row.cells[c].objects && i < table.Count(); ++i) {
                DocObject* o = table.ObjectAt(i);
                o->RenderText(uint32_t(room), a, b);
                const int32_t t = int32_t(o->LongestLine());
                // Text that could not be wrapped into the room asks for the difference: room 10
                // and a longest line of 14 make an extra of 4.
                if (t > room) w.extra[c] = std::max(w.extra[c], t - room);
            }
        }
        Advance(8);
    }

    // Every cell grows by the smallest extra of all.
    int32_t least = -1;
    // -1 stands for no cell seen yet. Extras of 3, 5 and 4 widen every cell by 3 and leave 0, 2
    // and 1; a single cell with no need makes least 0 and skips the step.
    for (const wPtr& w : columns)
        for (int32_t e : w.extra) least = least < 0 ? e : std::min(least, e);
    if (least > 0)
        for (wPtr& w : columns)
            for (uint32_t c = 0; c < w.count; ++c) {
                w.widths[c] += least;
                w.extra[c] -= least;
            }

    // A cell still short of room widens its column in every row.
    for (uint32_t k = 0; k < columns.size(); ++k) {
        wPtr& w = columns[k];
        for (uint32_t c = 0; c < w.count; ++c) {
            const int32_t extra = w.extra[c];
            if (extra <= 0) continue;
            // The left edge of the cell in characters, used to find the matching column in rows
            // that may be divided differently.
            int32_t at = 0;
            for (uint32_t left = 0; left < c; ++left) at += w.widths[left];
            for (uint32_t other = 0; other < columns.size(); ++other) {
                wPtr& o = columns[other];
                if (other == k || !o.count) continue;
                // A row that ends left of this edge widens its last cell. Otherwise the cell
                // covering the edge is taken: with widths 8 and 10, an edge at 12 falls in the
                // second.
                uint32_t cover = o.count - 1;
                for (int32_t start = 0, i = 0; uint32_t(i) < o.count; start += o.widths[uint32_t(i)], ++i)
                    if (at < start + o.widths[uint32_t(i)]) {
                        cover = uint32_t(i);
                        break;
                    }
                o.widths[cover] += extra;
                // The added width also serves the other row's own need, so its later turn does not
                // widen the column twice.
                o.extra[cover] = std::max(0, o.extra[cover] - extra);
            }
            w.widths[c] += extra;
            w.extra[c] = 0;
        }
        Advance(8);
    }

    // Cells whose width changed are wrapped again.
    maximumLine = 0;
    for (uint32_t k = 0; k < columns.size(); ++k) {
        const uint32_t r = firstRow + k;
        const TableRow& row = *table.rows[r];
        const wPtr& w = columns[k];
        // Starts the width of this row; the 1 added to it below is the column of the closing right
        // border.
        int32_t sum = 0;
        for (uint32_t c = 0; c < w.count; ++c) {
            sum += w.widths[c];
            if (w.widths[c] != w.first[c])
                Wrap(r, c, std::max(1, w.widths[c] - int32_t(TableCharsOfWidth(2u * row.gap)) - 1), a, b);
        }
        // A document table's rows stand at 0.
        maximumLine = std::max(maximumLine, 1 + sum - CharsOf(table.leftPosition));
    }
    maximumLine = std::max(maximumLine, 0);
}

// The low two bits of wordA choose the placement: 1 left, 2 right, 3 centred, 0 the table's own
// position, pulled back if it would pass the limit. With a limit of 80 and a longest line of 60
// the first three give 0, 20 and 10. A table wider than the limit starts at 0. The row's indent
// relative to the table is added last.
int32_t DocObjTable::TextSaver::LeftOffset(uint32_t row) const {
    int32_t offset = 0;
    const int32_t room = widthLimit - maximumLine;
    switch (table.wordA & 3) {
    case 1: offset = 0; break;
    case 2: offset = room; break;
    case 3: offset = room / 2; break;
    default:
        offset = CharsOf(table.leftPosition);
        if (offset > room) offset = room;
        break;
    }
    offset = std::max(offset, 0);
    return std::max(offset + CharsOf(table.rows[row]->leftIndent) - CharsOf(table.leftPosition), 0);
}

void DocObjTable::TextSaver::StartRow() {
    // NextLine also calls this after the last row, when currentRow names no row to set up.
    if (!AtEnd()) return;
    const TableRow& row = *table.rows[currentRow];
    cells.assign(row.cells.Count(), ColParam{});
    for (uint32_t c = 0; c < cells.size(); ++c) {
        cells[c].firstObject = table.CellObjectIndex(c, currentRow);
        // A cell without objects has nothing to write.
        cells[c].object = row.cells[c].objects ? int32_t(cells[c].firstObject) : -1;
        cells[c].position = 0;
    }
}

void DocObjTable::TextSaver::BuildBorder(bool top) {
    const wPtr& w = columns[currentRow - firstRow];
    const TableRow& row = *table.rows[currentRow];
    const int32_t left = LeftOffset(currentRow);
    // One more than the widths, because the right border of the last cell stands just behind them.
    uint32_t length = uint32_t(left) + 1;
    for (int32_t width : w.widths) length += uint32_t(width);
    // A top border draws over the previous row's bottom border.
    if (!top) lineBuffer.assign(length, 0);
    else if (lineBuffer.size() < length) lineBuffer.resize(length, 0);
    if (top)
        for (int32_t i = 0; i < left; ++i) PutSpace(lineBuffer, uint32_t(i));
    // Uprights point into their own row. Where a bottom border (0x84) meets the next top border
    // (0x88) the result is 0x8C, the same as kVertical.
    const uint8_t upright = uint8_t(kLineCode | (top ? kSouth : kNorth));
    const uint8_t across = top ? kBorderTop : kBorderBottom;
    uint32_t p = uint32_t(left);
    for (uint32_t c = 0; c < w.count; ++c) {
        const uint32_t n = uint32_t(w.widths[c]);
        const uint8_t borders = row.cells[c].borders;
        if (borders & kBorderLeft) PutCode(lineBuffer, p, upright);
        if (borders & across) {
            // The ends reach only inwards. Where two bordered cells meet, west from the left one
            // and east from the right one join into a through line, 0x81 and 0x82 giving 0x83.
            PutCode(lineBuffer, p, kLineCode | kEast);
            for (uint32_t q = p + 1; q < p + n; ++q) PutCode(lineBuffer, q, kLineCode | kWest | kEast);
            PutCode(lineBuffer, p + n, kLineCode | kWest);
        }
        if (borders & kBorderRight) PutCode(lineBuffer, p + n, upright);
        if (top)
            for (uint32_t q = p; q < p + n; ++q) PutSpace(lineBuffer, q);
        p += n;
    }
    if (top) PutSpace(lineBuffer, p);
}

void DocObjTable::TextSaver::WriteTextLine() {
    const wPtr& w = columns[currentRow - firstRow];
    const TableRow& row = *table.rows[currentRow];
    WriteSpaces(output, LeftOffset(currentRow));
    const int32_t gap = int32_t(TableCharsOfWidth(row.gap));
    for (uint32_t c = 0; c < w.count; ++c) {
        // Neighbouring cells share one border column, so the right border of the cell before
        // counts as well.
        const bool bar = (row.cells[c].borders & kBorderLeft) || (c && (row.cells[c - 1].borders & kBorderRight));
        const uint8_t lead = bar ? kVertical : ' ';
        output.Write(&lead, 1);
        WriteSpaces(output, gap);
        int32_t written = gap;
        ColParam& cell = cells[c];
        if (cell.object >= 0) {
            DocObject* o = table.ObjectAt(uint32_t(cell.object));
            written += o ? int32_t(o->NextLine(&output, cell.position)) : 0;
            // A negative position after NextLine is taken as the end of that object; the following
            // object starts on the next text line.
            if (!o || cell.position < 0) {
                // The cell's next object from its first line, or the cell is done.
                const uint32_t end = cell.firstObject + row.cells[c].objects;
                cell.object = uint32_t(cell.object) + 1 < end ? cell.object + 1 : -1;
                cell.position = 0;
            }
        }
        // Pads to the full width less the lead column, so the next cell starts in place: width 12,
        // gap 1 and 6 characters of text leave 4 blanks.
        WriteSpaces(output, w.widths[c] - 1 - written);
    }
    const uint8_t last = w.count && (row.cells[w.count - 1].borders & kBorderRight) ? kVertical : ' ';
    output.Write(&last, 1);
    output.Write("\r\n", 2);
}

void DocObjTable::TextSaver::NextLine() {
    if (!topDrawn) {
        BuildBorder(true);
        output.Write(lineBuffer.data(), uint32_t(lineBuffer.size()));
        output.Write("\r\n", 2);
        topDrawn = 1;
        ++lineCount;
        return;
    }
    // Cells finish at different times; the row stays open, with blanks in the finished cells,
    // until the longest one is done.
    bool exhausted = true;
    for (const ColParam& cell : cells)
        if (cell.object >= 0) exhausted = false;
    if (exhausted) {
        // Writes nothing yet: clearing topDrawn makes the next call merge this border with the top
        // of the next row, so both rows share one line.
        BuildBorder(false);
        topDrawn = 0;
        ++currentRow;
        StartRow();
        Advance(2);
        return;
    }
    WriteTextLine();
    ++lineCount;
}

// All rows are written whatever from and to are; the two are only handed on to RenderText of the
// cell objects.
void DocObjTable::SaveAsText(Stream& output, uint32_t from, uint32_t to, uint32_t width, DataBaseYield* progress) {
    try {
        if (rows.Count()) {
            // The saver must go out of scope before the final line end is written, since its
            // destructor still puts out the last border.
            TextSaver saver(*this, output, 0, rows.Count() - 1, width, progress, from, to);
            while (saver.AtEnd()) saver.NextLine();
        }
    } catch (const Error&) {
        // What was written stays; the line end follows all the same.
    }
    output.Write("\r\n", 2);
}

// Format 1 adds fixed amounts to the objects' own sizes: 6 for each object, 37 for each row and 14
// for each cell, so a row of two cells adds 65.
uint32_t DocObjTable::ExportSize(int format) {
    uint32_t size = 0;
    for (DocObject* o : objects) size += o->ExportSize(format) + (format == 1 ? 6 : 0);
    if (format == 1)
        for (const TableRow* row : rows) size += 37 + 14 * row->cells.Count();
    return size;
}

// Values 0 to 3 are stored as 1, 2, 3 and 0, and higher values wrap, 5 acting as 1. The other bits
// of word are kept, and the stored code is returned.
uint16_t ObjectAlign::Set(uint16_t& word, uint32_t value) {
    static const uint16_t kCodes[4] = {1, 2, 3, 0};
    const uint16_t code = kCodes[value & 3];
    word = uint16_t((word & ~3u) | code);
    return code;
}
