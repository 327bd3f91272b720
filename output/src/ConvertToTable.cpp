// The script class "ConvertToTable": finds a table drawn with characters in a range of paragraphs and replaces it
// with a real table of rows and cells, per ToTableSettings.
#include "ConvertToTable.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/Error.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "script/Executor.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/ScriptYield.h"
#include "scriptlib/STextField.h"

namespace {

// FindMember and FindVarName turn a name's place in this list into a member id, so the order here
// must match the id constants. A name put in the middle shifts every id after it, and CallMethod
// also relies on DrawAll to MaxLine being one unbroken range.
const char kMembers[] =
    "ScanSymbols\0ScanPseudo\0ScanBlanks\0DrawAll\0DrawNothing\0DrawAuto\0CapHeader\0CapBorders\0"
    "Hyperlinks\0TextLeft\0TextRight\0TextCenter\0TextJustify\0Execute\0Stop\0MaxLine\0";

// Lines read between two progress calls, counted anew in each pass: a pass over 25 lines reports
// at 10 and at 20.
constexpr uint32_t kProgressStep = 10;

// These bytes count in both directions: IsPseudoVertical and IsPseudoHorizontal both accept them,
// so a place where frame lines meet supports its column and its line alike.
bool IsPseudoCrossing(uint8_t b) {
    switch (b) {
    case 0x8E: case 0x8D: case 0x8B: case 0x87: case 0x8F: case 0x89: case 0x8A: case 0x85: case 0x86:
        return true;
    default:
        return false;
    }
}

// Each of these bytes ends a line by itself, so 13 followed by 10 yields an empty line between
// them. CountLines and ForEachLine both use this test, which keeps the progress total equal to the
// lines read.
bool IsLineEnd(uint8_t b) { return b == 10 || b == 13 || b == 14; }
// Bytes that open and close marked runs: not part of the line's text.
bool IsMarkerByte(uint8_t b) { return b == 0 || b == 1 || b == 4 || b == 5; }

template <class T>
void Saturate(T& counter) {
    // The count stays at the type's maximum instead of wrapping to 0, which would make a heavily
    // used column or line look unused to Create.
    if (counter < std::numeric_limits<T>::max()) counter++;
}

// The middle of a run of equal counts, the lower of two: counts are those of
// the neighbours in order, at the index.
template <class Count>
bool IsMiddle(uint32_t n, uint32_t index, Count count) {
    // Equal counts at indexes 3 to 6 give a = 3 and b = 6, so only index 4 answers true. That way
    // a wide strip of blanks gives one boundary, not one for each column.
    const uint32_t value = count(index);
    uint32_t a = index, b = index;
    while (a > 0 && count(a - 1) == value) a--;
    while (b + 1 < n && count(b + 1) == value) b++;
    return index == (a + b) / 2;
}

void Saturate16(uint16_t& counter) { Saturate(counter); }

// Cuts blanks only, tabs and other bytes stay. A range of nothing but blanks gives an empty
// string, which FillLine skips.
std::string Trimmed(const uint8_t* bytes, uint32_t from, uint32_t to) {
    while (from < to && bytes[from] == ' ') from++;
    while (to > from && bytes[to - 1] == ' ') to--;
    return std::string(reinterpret_cast<const char*>(bytes) + from, to - from);
}

// new ConvertToTable(field, startParagraph, startOffset, endParagraph, endOffset)
void ConstructConvertToTable(Executor& ex) {
    NativeArgs args(ex);
    const uint32_t depth = ex.stack.Count();
    // The depth is checked before it is used, because depth - 5 is unsigned and would wrap to a
    // huge index on a shorter stack.
    if (depth < 5) ThrowError(kErrBounds);
    if (ex.stack.At(depth - 5).Tag() != kTagObject) ThrowError(kErrStack);
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    const Val& first = args.Get(0);
    auto* field = first.Tag() == kTagObject ? dynamic_cast<STextField*>(first.Object()) : nullptr;
    if (!field) ThrowError(kErrCannotCast);
    const int32_t startParagraph = args.Count() > 1 ? args.GetInt(1) : 0;
    const int32_t startOffset = args.Count() > 2 ? args.GetInt(2) : 0;
    // With the end left out, 32767 names no object in a field of up to 32767 objects, and Resolve
    // then takes the range to the last paragraph. The largest offset likewise means the whole end
    // paragraph.
    const int32_t endParagraph = args.Count() > 3 ? args.GetInt(3) : 32767;
    const int32_t endOffset = args.Count() > 4 ? args.GetInt(4) : 2147483647;
    args.SetInstance(new ConvertToTable(field, startParagraph, startOffset, endParagraph, endOffset));
}

ValObj* MakeConvertToTableClass(const char* name) { return new ClassObj(ConstructConvertToTable, name); }

}  // namespace

ClassGlobal ConvertToTableClass("ConvertToTable", MakeConvertToTableClass);

// ---- Character classes

bool ToTableSettings::IsVertical(uint8_t b) const {
    // "+" is accepted here and in IsHorizontal, so a corner drawn with it counts for its column as
    // well as for its line.
    return (scan & kScanSymbols) && (b == '|' || b == 0xA6 || b == '!' || b == '+');
}

bool ToTableSettings::IsPseudoVertical(uint8_t b) const {
    return (scan & kScanPseudo) && (b == 0x8C || IsPseudoCrossing(b));
}

bool ToTableSettings::IsHorizontal(uint8_t b) const { return (scan & kScanSymbols) && (b == '-' || b == '+'); }

bool ToTableSettings::IsPseudoHorizontal(uint8_t b) const {
    return (scan & kScanPseudo) && (b == 0x83 || IsPseudoCrossing(b));
}

// UnionCells and DetectBorders need to know only that a frame stands here, not which of the two
// character sets drew it. A set that is switched off in scan never matches.
bool ToTableSettings::IsFrameVertical(uint8_t b) const { return IsVertical(b) || IsPseudoVertical(b); }

bool ToTableSettings::IsFrameHorizontal(uint8_t b) const { return IsHorizontal(b) || IsPseudoHorizontal(b); }

// ---- Projections

void TextProectStat::VProection::ProjectLine(const ToTableSettings& settings, uint32_t line, const uint8_t* bytes,
                                             uint32_t n) {
    // Adds one line to both projections: for each column, how many lines hold a frame character
    // there, and for each line, how many such characters it holds. Both lists grow on demand,
    // since neither the number of lines nor the longest line is known beforehand.
    if (line >= Count()) Grow(line + 1 - Count());
    if (n > columns.Count()) columns.Grow(n - columns.Count());
    VProect& counts = (*this)[line];
    lastHorizontal = -1;
    const bool blanks = settings.scan & ToTableSettings::kScanBlanks;
    for (uint32_t c = 0; c < n; c++) {
        const uint8_t b = bytes[c];
        HProect& column = columns[c];
        // Counts the lines that reach this column. Create compares it with the blanks, so lines
        // too short to reach a column do not speak against a boundary there.
        Saturate16(column.all);
        Saturate(counts.all);
        if (settings.IsVertical(b)) Saturate16(column.vertical);
        if (settings.IsPseudoVertical(b)) Saturate16(column.pseudoVertical);
        if (settings.IsVertical(b) || settings.IsPseudoVertical(b)) lastVerticalLine = int32_t(line);
        const bool horizontal = settings.IsHorizontal(b), pseudo = settings.IsPseudoHorizontal(b);
        if (horizontal || pseudo) {
            // A run counts from its first character on; a gap starts a new one.
            if (lastHorizontal < 0 || int32_t(c) == lastHorizontal + 1) {
                if (horizontal) Saturate(counts.horizontal);
                if (pseudo) Saturate(counts.pseudoHorizontal);
            }
            lastHorizontal = int32_t(c);
        } else {
            // Only the run ends here, the line's counts go on: "-- --" counts 4, enough for Create
            // to see a separator.
            lastHorizontal = -1;
        }
        if (blanks && b == ' ') {
            Saturate16(column.blanks);
            Saturate(counts.blanks);
        }
    }
    // maxColumn is a number of columns, the length of the longest line, while maxLine is the index
    // of the last line. Create therefore adds 1 to maxLine but not to maxColumn.
    maxColumn = std::max(maxColumn, int32_t(n));
    maxLine = std::max(maxLine, int32_t(line));
}

// ---- Grid

void TableSymGrid::Create(const TextProectStat::VProection& stat, const ToTableSettings& settings) {
    // Turns the projections into rows in three steps: columns become boundaries, lines become
    // separators, and the lines between separators become rows. Widths and heights here are in
    // characters and lines; FillCells converts the widths later.
    Clear();
    boundaries.clear();
    separators.clear();
    noTopSeparator = 0;
    const bool symbols = settings.scan & ToTableSettings::kScanSymbols;
    const bool pseudo = settings.scan & ToTableSettings::kScanPseudo;
    const bool blanks = settings.scan & ToTableSettings::kScanBlanks;
    const uint32_t columns = uint32_t(stat.maxColumn);
    // In a text of at most five lines a single vertical character makes its column a boundary.
    // Longer texts need three, so that a stray "|" or "!" in running text does not cut the table.
    const bool fewLines = stat.maxLine <= 4;
    auto blankCount = [&](uint32_t c) { return stat.columns[c].blanks; };
    auto add = [&](int32_t column) {
        // The list never grows past its limit: such a text is no table.
        if (boundaries.size() >= kMaxBoundaries) ThrowError(kErrInternal, int32_t(kMaxBoundaries));
        boundaries.push_back(column);
    };
    uint32_t real = 0;
    for (uint32_t c = 0; c < columns; c++) {
        const TextProectStat::HProect& h = stat.columns[c];
        // For blanks, every line that reaches the column must have a blank there, and only the
        // middle column of the strip is taken.
        bool boundary = (symbols && (h.vertical > 2 || (h.vertical && fewLines))) ||
                        (pseudo && (h.pseudoVertical > 2 || (h.pseudoVertical && fewLines))) ||
                        (blanks && h.all == h.blanks && IsMiddle(columns, c, blankCount));
        if (boundary) {
            add(int32_t(c));
            real++;
        } else if (c == 0) {
            // With no frame at column 0 the left edge is put at -1, so that the first cell's text,
            // which starts one past its edge, begins at column 0. This edge is made up and does
            // not count in real.
            add(-1);
        }
    }
    // Closes the last cell when text may stand to the right of the last boundary. With lines up to
    // 20 long and one boundary at 8, the list becomes -1, 8, 20 and real is 2.
    if (boundaries.empty() || boundaries.back() + 1 < stat.maxColumn) {
        add(stat.maxColumn);
        real++;
    }
    // Without a frame or a blank strip only the closing edge is counted, so real is 1 and the text
    // is no table. The error ends the run in Execute before the text is touched.
    if (real < 2) ThrowError(kErrInternal, int32_t(real));

    const uint32_t lines = uint32_t(stat.maxLine + 1);
    auto lineBlanks = [&](uint32_t l) { return uint32_t(stat[l].blanks); };
    separators.assign(lines, false);
    for (uint32_t l = 0; l < lines; l++) {
        const TextProectStat::VProect& v = stat[l];
        // More than two horizontal characters make a separator. With blanks, so does the middle
        // one of a run of blank lines; an empty line qualifies too, since 0 equals 0.
        separators[l] = (symbols && v.horizontal > 2) || (pseudo && v.pseudoHorizontal > 2) ||
                        (blanks && v.all == v.blanks && IsMiddle(lines, l, lineBlanks));
    }
    auto addRow = [&](uint32_t height) {
        auto* row = new TableRow;
        try {
            const uint32_t cells = uint32_t(boundaries.size() - 1);
            row->InsertCells(0, cells);
            for (uint32_t i = 0; i < cells; i++) {
                row->cells[i].width = uint16_t(std::min(boundaries[i + 1] - boundaries[i], 0xFFFF));
                // Without kDrawAll the cells start bare. With kDrawAuto, DetectBorders adds the
                // sides it finds in the text.
                row->cells[i].borders = settings.draw == ToTableSettings::kDrawAll ? kAllBorders : 0;
            }
            row->height = uint16_t(std::min<uint32_t>(height, 0xFFFF));
            // 0 when column 0 is a boundary, otherwise -1. The later passes start from it and add
            // the widths to find each edge again.
            row->leftIndent = int16_t(boundaries[0]);
        } catch (...) {
            delete row;
            throw;
        }
        InsertRow(row, -1);
    };
    int64_t rowStart = -1;
    for (uint32_t l = 0; l < lines; l++) {
        if (l == 0 && !separators[0]) {
            noTopSeparator = -1;
            rowStart = 0;
        }
        if (separators[l]) {
            if (rowStart >= 0) addRow(uint32_t(l - rowStart));
            rowStart = l + 1 < lines ? int64_t(l) : -1;
        } else if (l + 1 == lines && rowStart >= 0) {
            addRow(uint32_t(l - rowStart + 1));
        }
    }
}

// Called for each text line of a row; a boundary survives only if no line runs text across it.
// Cells are only ever joined, so the layout is final once all the lines have been through.
void TableSymGrid::UnionCells(uint32_t row, const uint8_t* bytes, uint32_t n, const ToTableSettings& settings) {
    if (row >= Count()) return;
    TableRow& r = *(*this)[row];
    const bool blanks = settings.scan & ToTableSettings::kScanBlanks;
    int64_t edge = r.leftIndent;
    for (uint32_t i = 0; i + 1 < r.cells.Count();) {
        const int64_t boundary = edge + r.cells[i].width;
        // A line too short to reach the boundary says nothing about it or about those further
        // right.
        if (boundary < 0 || boundary >= int64_t(n)) break;
        const uint8_t b = bytes[boundary];
        if (settings.IsFrameVertical(b) || (blanks && b == ' ')) {
            edge = boundary;
            i++;
            continue;
        }
        // Text crosses the boundary, so the two cells become one. i stays, and the joined cell's
        // new right edge is tested next: from edge 0, widths 8, 6, 10 with a letter at column 8
        // become 14, 10, and column 14 follows.
        r.cells[i].width = uint16_t(std::min<uint32_t>(uint32_t(r.cells[i].width) + r.cells[i + 1].width, 0xFFFF));
        r.cells.Remove(i + 1, 1);
    }
}

// Makes sure the document table has this row. It is called for every text line but adds something
// only at the first one. Rows passed over because they had no text are added as well, so that row
// numbers in the grid and in the table stay equal, as FillLine needs.
void TableSymGrid::FillCells(DocObjTable& table, uint32_t row, const ToTableSettings& settings) {
    TableRow& source = *(*this)[row];
    TableRows& rows = table.Rows();
    while (rows.Count() < row + 1) {
        const bool header = rows.Count() == 0;
        auto* added = new TableRow;
        try {
            added->InsertCells(0, source.cells.Count());
            for (uint32_t i = 0; i < source.cells.Count(); i++) {
                uint32_t units = TableWidthOfChars(source.cells[i].width) + (i == 0 ? 4 : 0);
                added->cells[i].width = uint16_t(std::min<uint32_t>(units, 0xFFFF));
                // The count stays 0 until the cell's paragraph is really in the table, so the row
                // never claims an object that is not there.
                added->cells[i].objects = 0;
                // The header's full frame applies whatever was chosen for drawing; the other rows
                // take the sides found or set in the grid.
                added->cells[i].borders =
                    header && (settings.caption & ToTableSettings::kCapBorders) ? uint8_t(kAllBorders) : source.cells[i].borders;
            }
            added->height = 0;
            added->leftIndent = 0;
            added->gap = 2;
        } catch (...) {
            delete added;
            throw;
        }
        rows.InsertRow(added, -1);
        const uint16_t style = header && (settings.caption & ToTableSettings::kCapHeader) ? 0x4002 : settings.align;
        for (uint32_t i = 0; i < added->cells.Count(); i++) {
            DocObject* object = table.CreateObject(kDocObjText);
            auto* paragraph = dynamic_cast<DocObjText*>(object);
            // The cursor is given the index that the paragraph is about to get, since the
            // insertion below appends it.
            if (paragraph) DocObjText::PlaceTextCursor(paragraph, &table, int32_t(table.Count()));
            try {
                table.InsertObject(object, -1);
            } catch (...) {
                delete object;
                throw;
            }
            if (paragraph) paragraph->SetStyle(style);
            added->cells[i].objects = 1;
        }
    }
}

// ---- The script object

ConvertToTable::ConvertToTable(STextField* field, int32_t startParagraph, int32_t startOffset, int32_t endParagraph,
                               int32_t endOffset)
    : VarsObj(ConvertToTableClass.GetClass()),
      field(field),
      startParagraph(startParagraph),
      startOffset(startOffset),
      endParagraph(endParagraph),
      endOffset(endOffset) {
    // The reference keeps the field alive for as long as the script holds this object; the
    // destructor gives it back.
    field->AddRef();
}

ConvertToTable::~ConvertToTable() { field->Release(); }

int32_t ConvertToTable::FindMember(const char* name, bool create) {
    // A position of 0 means not found. The fixed names are tried first, so a script variable
    // cannot hide one of them.
    if (int32_t position = FindMemberName(kMembers, name)) return kMemberBase + position;
    return VarsObj::FindMember(name, create);
}

int32_t ConvertToTable::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    if (int32_t position = FindMemberName(kMembers, name)) return kMemberBase + position;
    return VarsObj::FindVarName(key, name, create, hint);
}

void ConvertToTable::GetMember(int32_t id, Val& out) {
    switch (id) {
    case kScanSymbolsId: out.SetBool(scan & kScanSymbols ? 1 : 0); return;
    case kScanPseudoId: out.SetBool(scan & kScanPseudo ? 1 : 0); return;
    case kScanBlanksId: out.SetBool(scan & kScanBlanks ? 1 : 0); return;
    case kCapHeaderId: out.SetBool(caption & kCapHeader ? 1 : 0); return;
    case kCapBordersId: out.SetBool(caption & kCapBorders ? 1 : 0); return;
    case kHyperlinksId: out.SetBool(hyperlinks ? 1 : 0); return;
    default: VarsObj::GetMember(id, out);
    }
}

void ConvertToTable::SetMember(int32_t id, const Val& value, Executor& ex) {
    // Stays null for the hyperlinks switch, which is a number of its own and not a bit in a word.
    uint32_t* word = nullptr;
    uint32_t bit = 0;
    switch (id) {
    case kScanSymbolsId: word = &scan; bit = kScanSymbols; break;
    case kScanPseudoId: word = &scan; bit = kScanPseudo; break;
    case kScanBlanksId: word = &scan; bit = kScanBlanks; break;
    case kCapHeaderId: word = &caption; bit = kCapHeader; break;
    case kCapBordersId: word = &caption; bit = kCapBorders; break;
    case kHyperlinksId: break;
    default:
        VarsObj::SetMember(id, value, ex);
        return;
    }
    // Checked before anything is written, so a value of the wrong type leaves the setting
    // unchanged.
    if (value.Tag() != kTagBool) ThrowError(kErrCannotCast);
    const bool on = value.Int() != 0;
    if (!word) {
        hyperlinks = on ? 1 : 0;
    } else if (on) {
        *word |= bit;
    } else {
        *word &= ~bit;
    }
}

void ConvertToTable::CallMethod(int32_t id, Executor& ex) {
    // The three switches between the method names are not callable and go to the base class, like
    // ids outside the range.
    if (id < kDrawAllId || id > kMaxLineId || id == kCapHeaderId || id == kCapBordersId || id == kHyperlinksId) {
        VarsObj::CallMethod(id, ex);
        return;
    }
    // Methods that only set a choice leave this as it is, but it is still pushed, so each of these
    // calls returns exactly one value.
    Val result;
    {
        NativeArgs args(ex);
        switch (id) {
        case kDrawAllId: draw = kDrawAll; break;
        case kDrawNothingId: draw = kDrawNothing; break;
        case kDrawAutoId: draw = kDrawAuto; break;
        case kTextLeftId: align = kTextLeft; break;
        case kTextRightId: align = kTextRight; break;
        case kTextCenterId: align = kTextCenter; break;
        case kTextJustifyId: align = kTextJustify; break;
        case kStopId: Stop(); break;
        case kMaxLineId: result.SetInt(CountLines()); break;
        case kExecuteId: {
            ScriptYield progress(&ex);
            if (args.Count() > 0) progress.SetCallback(args.Get(0));
            result.SetBool(Execute(ex, &progress) ? 1 : 0);
            break;
        }
        default: break;
        }
    }
    ex.Push(result);
    ex.ReturnFromCall();
}

// The total is computed once and kept, so it still describes the original text after Execute has
// replaced it.
int32_t ConvertToTable::CountLines() {
    if (lineTotal >= 0) return lineTotal;
    std::vector<Piece> pieces;
    uint32_t first = 0, last = 0;
    bool splitEnd = false, splitStart = false;
    int64_t total = 0;
    if (Resolve(pieces, first, last, splitEnd, splitStart)) {
        for (const Piece& piece : pieces) {
            const std::vector<uint8_t> bytes = piece.paragraph->Bytes();
            int64_t ends = 0;
            for (uint32_t i = piece.from; i < piece.to; i++) ends += IsLineEnd(bytes[i]);
            // A piece with k line ends has k + 1 lines: "a", line end, "b", line end makes three,
            // the last one empty. ForEachLine hands out the same three.
            total += ends + 1;
        }
    }
    lineTotal = int32_t(std::min<int64_t>(total, INT32_MAX));
    return lineTotal;
}

// Turns the range given by the script into pieces of text paragraphs, without changing anything.
// first and last move inward to text paragraphs, and the split flags tell Execute which end lies
// inside a paragraph. False means there is nothing to convert.
bool ConvertToTable::Resolve(std::vector<Piece>& pieces, uint32_t& first, uint32_t& last, bool& splitEnd,
                             bool& splitStart) {
    pieces.clear();
    splitEnd = splitStart = false;
    DocObjOwner& owner = field->Objects();
    const uint32_t count = owner.Count();
    if (!count || startParagraph < 0 || uint32_t(startParagraph) >= count) return false;
    first = uint32_t(startParagraph);
    while (first < count && !dynamic_cast<DocObjText*>(owner.ObjectAt(first))) first++;
    // An end paragraph that is negative or past the last object means up to the end, and the end
    // offset is then ignored.
    const bool endNamed = endParagraph >= 0 && uint32_t(endParagraph) < count;
    last = endNamed ? uint32_t(endParagraph) : count - 1;
    while (last > 0 && !dynamic_cast<DocObjText*>(owner.ObjectAt(last))) last--;
    if (first >= count || !dynamic_cast<DocObjText*>(owner.ObjectAt(last)) || last < first) return false;

    uint32_t endBytes = UINT32_MAX;
    if (endNamed && last == uint32_t(endParagraph)) {
        auto* paragraph = static_cast<DocObjText*>(owner.ObjectAt(last));
        const uint32_t length = paragraph->TextLength();
        if (endOffset <= 0) {
            // The paragraph stays out of the range.
            if (last == first) return false;
            last--;
            while (last > first && !dynamic_cast<DocObjText*>(owner.ObjectAt(last))) last--;
            if (!dynamic_cast<DocObjText*>(owner.ObjectAt(last))) return false;
        } else if (uint32_t(endOffset) < length) {
            // For a paragraph of 10 bytes and end offset 4, bytes 0 to 3 belong to the range and
            // the rest must be split off. An offset of 10 or more takes the whole paragraph
            // without a split.
            endBytes = uint32_t(endOffset);
            splitEnd = true;
        }
    }
    uint32_t startBytes = 0;
    if (first == uint32_t(startParagraph) && startOffset > 0) {
        auto* paragraph = static_cast<DocObjText*>(owner.ObjectAt(first));
        // When start and end lie in one paragraph, the start must come before the end offset, not
        // just before the end of the text: start 6 with end 4 is an empty range.
        const uint32_t limit = first == last && splitEnd ? endBytes : paragraph->TextLength();
        if (uint32_t(startOffset) >= limit) {
            if (first == last) return false;
            first++;
            while (first < last && !dynamic_cast<DocObjText*>(owner.ObjectAt(first))) first++;
        } else {
            startBytes = uint32_t(startOffset);
            splitStart = true;
        }
    }
    for (uint32_t i = first; i <= last; i++) {
        auto* paragraph = dynamic_cast<DocObjText*>(owner.ObjectAt(i));
        if (!paragraph) continue;
        Piece piece{paragraph, 0, paragraph->TextLength()};
        if (i == first && splitStart) piece.from = startBytes;
        if (i == last && splitEnd) piece.to = endBytes;
        pieces.push_back(piece);
    }
    return !pieces.empty();
}

// Runs the script function stored in this object under the given name. An event without a handler,
// or with a value that is not code, is passed over silently.
void ConvertToTable::FireEvent(Executor& ex, const char* name) {
    const int32_t id = VarsObj::FindMember(name, false);
    if (id < 0 || uint32_t(id) >= Count()) return;
    CodePos pos;
    if (!At(uint32_t(id)).GetCode(pos)) return;
    Args* args = new Args(0);
    Val list;
    list.SetObject(args);
    args->Release();
    // The handler moves the executor's position, so it is put back on both ways out; otherwise the
    // script could not go on after the Execute call.
    const CodePos saved = ex.GetPosition();
    Val result;
    try {
        ex.CallFunction(list, pos, this, result, NewLocals::kYes);
    } catch (...) {
        ex.RestorePosition(saved);
        throw;
    }
    ex.RestorePosition(saved);
}

template <class Stage>
bool ConvertToTable::ForEachLine(const std::vector<Piece>& pieces, ScriptYield* progress, Stage&& stage) {
    // Each pass starts the walk through the rows afresh, and the stages share row, lineInRow and
    // firstContent through NextRowLine. Line numbers run on across the pieces, so a number means
    // the same line in every pass and fits as an index into separators.
    linesRead = 0;
    row = 0;
    lineInRow = -1;
    firstContent = true;
    uint32_t number = 0;
    std::vector<uint8_t> line;
    for (const Piece& piece : pieces) {
        const std::vector<uint8_t> bytes = piece.paragraph->Bytes();
        const uint32_t to = std::min<uint32_t>(piece.to, uint32_t(bytes.size()));
        uint32_t i = std::min(piece.from, to);
        for (;;) {
            // Tested before each line, so a stop takes effect in the middle of a pass; Execute
            // then skips the remaining stages.
            if (stopped) return false;
            line.clear();
            while (i < to && !IsLineEnd(bytes[i])) {
                // Marker bytes are left out so that columns match the visible characters. The
                // offsets in a piece still count them, since they refer to the stored text.
                if (!IsMarkerByte(bytes[i])) line.push_back(bytes[i]);
                i++;
            }
            stage(number++, line.data(), uint32_t(line.size()));
            linesRead++;
            if (progress && linesRead % kProgressStep == 0)
                progress->Progress(0, linesRead, uint32_t(std::max(lineTotal, 0)));
            if (i >= to) break;
            i++;  // the line end
        }
    }
    return !stopped;
}

// Moves the walk on by one line and must be called exactly once per line of a pass. True is a text
// line of row; false with separator set is the line above row; false without it lies past the last
// row.
bool ConvertToTable::NextRowLine(bool& separator) {
    separator = false;
    lineInRow++;
    while (uint32_t(row) < grid->Count() && lineInRow >= int32_t((*grid)[uint32_t(row)]->height)) {
        lineInRow -= int32_t((*grid)[uint32_t(row)]->height);
        row++;
        firstContent = true;
    }
    if (uint32_t(row) >= grid->Count()) return false;
    separator = lineInRow == 0 && !(row == 0 && grid->noTopSeparator);
    return !separator;
}

// A separator line is tested for upper and lower borders, a text line for the sides. Borders are
// only ever added, so one line showing a frame is enough for the whole cell.
void ConvertToTable::DetectBorders(const uint8_t* bytes, uint32_t n, bool separator) {
    auto markRow = [&](uint32_t r, uint8_t bit) {
        if (r >= grid->Count()) return;
        TableRow& cells = *(*grid)[r];
        int64_t left = cells.leftIndent;
        for (uint32_t i = 0; i < cells.cells.Count(); i++) {
            // Looks one column inside the cell, because a crossing on the edge itself counts as
            // horizontal even where no line runs along this cell. For edges at 0 and 8, columns 1
            // and 9 are tested.
            const int64_t inner = left + 1;
            if (inner >= 0 && inner < int64_t(n) && IsFrameHorizontal(bytes[inner])) cells.cells[i].borders |= bit;
            left += cells.cells[i].width;
        }
    };
    if (separator) {
        markRow(uint32_t(row), kBorderTop);
        // One separator is the upper border of its row and the lower border of the row before. For
        // the closing frame, row equals the row count, so only this second call marks anything.
        if (row > 0) markRow(uint32_t(row - 1), kBorderBottom);
        return;
    }
    TableRow& cells = *(*grid)[uint32_t(row)];
    int64_t edge = cells.leftIndent;
    const uint32_t k = cells.cells.Count();
    // k cells have k + 1 edges. Edge i is the left side of cell i and the right side of cell i -
    // 1; the outer edges have only one neighbour, so the absent side counts as set.
    for (uint32_t i = 0; i <= k; i++) {
        const bool leftSet = i == k || (cells.cells[i].borders & kBorderLeft);
        const bool rightSet = i == 0 || (cells.cells[i - 1].borders & kBorderRight);
        if (edge >= 0 && edge < int64_t(n) && !(leftSet && rightSet) && IsFrameVertical(bytes[edge])) {
            if (i < k) cells.cells[i].borders |= kBorderLeft;
            if (i > 0) cells.cells[i - 1].borders |= kBorderRight;
        }
        if (i < k) edge += cells.cells[i].width;
    }
}

// Adds one line's text to the cells of the current row, whose paragraphs FillCells must have made
// before. The characters on the boundaries are left out: with edges 0 and 8 a cell takes columns 1
// to 7.
void ConvertToTable::FillLine(DocObjTable& table, const uint8_t* bytes, uint32_t n) {
    TableRow& cells = *(*grid)[uint32_t(row)];
    int64_t left = cells.leftIndent;
    for (uint32_t i = 0; i < cells.cells.Count(); i++) {
        const int64_t right = left + cells.cells[i].width;
        const int64_t from = std::max<int64_t>(left + 1, 0);
        const int64_t to = std::min<int64_t>(right, n);
        if (from < int64_t(n) && from < to) {
            const std::string text = Trimmed(bytes, uint32_t(from), uint32_t(to));
            auto* paragraph = dynamic_cast<DocObjText*>(table.ObjectAt(table.CellObjectIndex(i, uint32_t(row))));
            if (paragraph && !text.empty()) {
                StringsUser& cursor = paragraph->Text();
                // Lines of a cell stay apart; pieces of one line join with a blank.
                if (cursor.Length()) {
                    // With left alignment, lines "ab" and "cd" give two lines in the cell;
                    // justified text, or a cell whose edge is at -1, gives "ab cd" and can be
                    // wrapped anew.
                    const char* join = left >= 0 && !firstContent && align != kTextJustify ? "\n" : " ";
                    cursor.Seek(cursor.Length());
                    cursor.Write(join, 1);
                }
                cursor.Seek(cursor.Length());
                cursor.Write(text.data(), uint32_t(text.size()));
            }
        }
        left = right;
    }
}

bool ConvertToTable::Execute(Executor& ex, ScriptYield* progress) {
    // A second run would split and delete paragraphs its range no longer names.
    if (executed) return false;
    // Set before any work, so a run that fails or is stopped also uses up the object.
    executed = true;
    stopped = false;
    CountLines();
    std::vector<Piece> pieces;
    uint32_t first = 0, last = 0;
    bool splitEnd = false, splitStart = false;
    if (!Resolve(pieces, first, last, splitEnd, splitStart)) return false;

    bool converted = false, failed = false;
    try {
        FireEvent(ex, "OnStart");
        projection = std::make_unique<TextProectStat::VProection>();
        ForEachLine(pieces, progress, [&](uint32_t number, const uint8_t* bytes, uint32_t n) {
            projection->ProjectLine(*this, number, bytes, n);
        });
        if (!stopped) FireEvent(ex, "OnUnionStart");
        if (!stopped) {
            grid = std::make_unique<TableSymGrid>();
            // Needs the projection of the whole text, hence the separate pass before it. It throws
            // when no table is found.
            grid->Create(*projection, *this);
            projection.reset();
            ForEachLine(pieces, progress, [&](uint32_t, const uint8_t* bytes, uint32_t n) {
                bool separator;
                // Cells are joined in a pass of their own, because borders and text can be placed
                // only after the last line of each row has had its say on the boundaries.
                if (NextRowLine(separator)) grid->UnionCells(uint32_t(row), bytes, n, *this);
            });
        }
        if (!stopped && draw == kDrawAuto) {
            FireEvent(ex, "OnDetectStart");
            ForEachLine(pieces, progress, [&](uint32_t number, const uint8_t* bytes, uint32_t n) {
                bool separator;
                // Separator lines are wanted here too, as they show the upper and lower borders.
                if (NextRowLine(separator) || separator) {
                    DetectBorders(bytes, n, separator);
                } else if (number < grid->separators.size() && grid->separators[number] && grid->Count()) {
                    // The bottom frame: the last row's lower border.
                    row = int32_t(grid->Count());
                    DetectBorders(bytes, n, true);
                }
            });
        }
        if (!stopped) FireEvent(ex, "OnFillStart");
        // The table is built in a field of its own, so a stop or an error while filling leaves the
        // script's field untouched.
        DocTextField scratch(0);
        DocObjTable* table = nullptr;
        if (!stopped) {
            DocObject* object = scratch.CreateObject(kDocObjTable);
            table = dynamic_cast<DocObjTable*>(object);
            if (!table) {
                delete object;
                ThrowError(kErrInternal, kDocObjTable);
            }
            scratch.InsertObject(table, -1);
            ForEachLine(pieces, progress, [&](uint32_t, const uint8_t* bytes, uint32_t n) {
                bool separator;
                if (!NextRowLine(separator)) return;
                grid->FillCells(*table, uint32_t(row), *this);
                FillLine(*table, bytes, n);
                // Cleared only after the line is written, so FillLine can tell the first text line
                // of a row from the later ones.
                firstContent = false;
            });
        }
        if (!stopped) {
            // Only a completed run changes the text.
            DocObjOwner& owner = field->Objects();
            try {
                // The end is split first, since this moves neither first nor the start offset.
                // Splitting the start adds a paragraph before the range, so both indexes then go
                // up by one: a range 2 to 4 becomes 3 to 5.
                if (splitEnd) owner.SplitParagraph(last, pieces.back().to + 1);
                if (splitStart && owner.SplitParagraph(first, pieces.front().from + 1)) {
                    first++;
                    last++;
                }
            } catch (const Error&) {
                failed = true;
                throw;
            }
            // The copy goes in behind the range, so first and last still name the old paragraphs
            // when they are deleted: for 3 to 5 it lands at 6, then three objects go.
            table->CopyTo(owner, int32_t(last + 1));
            // Objects between first and last that are not text paragraphs gave no lines, but they
            // are deleted with the rest.
            owner.DeleteObjects(first, last - first + 1);
            converted = true;
        }
    } catch (const Error&) {
        // A stage that fails leaves the text as it was.
    }
    // The working data is dropped before the last event, which fires after a stop or a failed
    // stage as well.
    projection.reset();
    grid.reset();
    try {
        FireEvent(ex, "OnFinish");
    } catch (const Error&) {
        return false;
    }
    // False after a stop or a failed split. An error in an earlier stage, such as Create finding
    // no table, still gives true, so the answer alone does not prove that a table was made.
    return converted || !(failed || stopped);
}
