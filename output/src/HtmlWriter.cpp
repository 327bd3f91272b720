// HTMLWriter: simple HTML (upper-case tags, no body element) from the document element stream, escaping text and
// link targets so they cannot add markup.
#include "HtmlWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/PictureData.h"
#include "core/Stream.h"
#include "docmodel/DocObjTable.h"

// Output goes straight to the stream only while no table is open. Inside a table it collects in
// the innermost held text, because the COLSPAN values depend on cells that may come in later rows,
// and EndTable adds them before passing the text on.
void HTMLWriter::Emit(const char* bytes, uint32_t length) {
    if (tables.empty())
        OutputStream().Write(bytes, length);
    else
        tables.back().text.append(bytes, length);
}

void HTMLWriter::Write(const char* text) { Emit(text, uint32_t(std::strlen(text))); }

// Plain stretches go out in one piece between entities: from marks the first byte not yet written.
// For a<b that gives a, then &lt;, then b.
void HTMLWriter::WriteEscaped(const char* bytes, uint32_t length) {
    uint32_t from = 0;
    for (uint32_t i = 0; i < length; i++) {
        const char* entity = nullptr;
        switch (bytes[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            default: continue;
        }
        if (i > from) Emit(bytes + from, i - from);
        Emit(entity, uint32_t(std::strlen(entity)));
        from = i + 1;
    }
    if (length > from) Emit(bytes + from, length - from);
}

void HTMLWriter::StartDocument() {
    // A page cut short by an error leaves nothing open for the next one.
    runStyles.clear();
    // This has to come before the first Write, or Emit would put the page head into a table left
    // over from the last page.
    tables.clear();
    state &= ~(kBold | kItalic | kUnderline | kStrike);
    // The charset comes first so that a browser reads the title and the text
    // as Windows-1251 instead of guessing.
    Write("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">"
          "<TITLE>HTML Test File</TITLE></HEAD>\n");
}

void HTMLWriter::EndDocument() {
    // A table the producer left open is written as far as it went.
    while (!tables.empty()) EndTable(false);
    // The tables are finished first, so by now Emit writes to the stream and these end tags follow
    // the table text.
    for (; !anchorDepths.empty(); anchorDepths.pop_back()) Write("</A>");
    Write("</HTML>");
}

void HTMLWriter::AttributeStep(const TavDocElem& element, bool start) {
    if (start) alignment = kNoAlign;
    // A font run's colour is its own: the producer leaves out zero
    // components, so a run after a coloured one would take its colour.
    if (start && element.type == kElemFont) red = green = blue = 0;
    // Unlike alignment, indent is reset at an element's end too, because the end of a break calls
    // Blanks with the value found there.
    indent = 0;
    for (const TavDocAttr& a : element.attributes) {
        switch (a.id) {
            case kAttrStyle: {
                // The low two bits count left, right, center, justify, while the texts in
                // WriteAlignment run left, center, right, justify. The value therefore needs this
                // mapping and cannot serve as an index itself.
                static const int kFromBits[4] = {kLeft, kRight, kCenter, kJustify};
                alignment = kFromBits[a.value & 3];
                break;
            }
            case kAttrBlanks: indent = uint32_t(a.value); break;
            case kAttrRed: red = uint8_t(a.value); break;
            case kAttrGreen: green = uint8_t(a.value); break;
            case kAttrBlue: blue = uint8_t(a.value); break;
            default: break;
        }
    }
}

void HTMLWriter::WriteAlignment() {
    static const char* const kTexts[4] = {" ALIGN=LEFT", " ALIGN=CENTER", " ALIGN=RIGHT", " ALIGN=JUSTIFY"};
    // An alignment outside 0 to 3 adds nothing to the tag. Callers place this between the tag name
    // and its closing bracket.
    if (alignment >= 0 && alignment < 4) Write(kTexts[alignment]);
}

void HTMLWriter::WriteColor() {
    char tag[40];
    // The tag is 22 characters long, so it fits the buffer. Red 255 with green and blue 0 gives
    // #ff0000.
    std::snprintf(tag, sizeof tag, "<FONT COLOR=\"#%02x%02x%02x\">", red, green, blue);
    Write(tag);
}

namespace {

const uint32_t kStyleAttr[4] = {kAttrBold, kAttrItalic, kAttrUnderline, kAttrStrikeOut};
const char* const kStyleOpen[4] = {"<B>", "<I>", "<U>", "<STRIKE>"};
const char* const kStyleClose[4] = {"</B>", "</I>", "</U>", "</STRIKE>"};

}  // namespace

// A run opens the styles it wants that an enclosing run did not open, and
// closes exactly those at its end, so that the tags nest.
void HTMLWriter::OpenStyles(const TavDocElem& element) {
    uint32_t opened = 0;
    for (int i = 0; i < 4; i++) {
        // The loop index is both the place in the three style tables and the bit in state, so
        // their order must agree with the style flags. An attribute counts by being present; its
        // value is not read.
        const uint32_t bit = 1u << i;
        if (!element.attributes.Find(kStyleAttr[i]) || (state & bit)) continue;
        Write(kStyleOpen[i]);
        opened |= bit;
    }
    state |= opened;
    // A run that opened nothing still pushes 0, since CloseStyles pops one entry per run. For an
    // italic and bold run inside a bold one, only the italic bit is pushed, and only </I> is
    // written at its end.
    runStyles.push_back(opened);
}

void HTMLWriter::CloseStyles() {
    if (runStyles.empty()) return;
    const uint32_t opened = runStyles.back();
    runStyles.pop_back();
    // Going backwards closes the last opened style first: <B><I> ends as </I></B>.
    for (int i = 3; i >= 0; i--)
        if (opened & (1u << i)) Write(kStyleClose[i]);
    state &= ~opened;
}

void HTMLWriter::Blanks() {
    if (!(state & (kHeadingOpen | kDivisionOpen))) return;
    for (uint32_t i = 0; i < indent; i++) Write("&nbsp;");
}

int HTMLWriter::StartElement(TavDocElem& element) {
    AttributeStep(element, true);
    switch (element.type) {
        case kElemParagraph: {
            const TavDocAttr* style = element.attributes.Find(kAttrClass);
            const uintptr_t s = style ? style->value : 0;
            if (s == 0) {
                Write("<DIV");
                state |= kDivisionOpen;
            } else if (s == 2) {
                Write("<H2");
                state |= kHeadingOpen;
            } else if (s == 3) {
                Write("<TT><PRE><DIV");
                state |= kPreOpen | kDivisionOpen;
            } else {
                // Other classes get no tag. As no flag is set for them, EndElement writes no end
                // tag either.
                break;
            }
            WriteAlignment();
            Write(">");
            break;
        }
        case kElemIndent:
            Write("<BR>\n");
            Blanks();
            break;
        case kElemBreak:
            // The flag is set by the end of an earlier break. If it starts out clear, the first
            // break writes no <BR>, and outside preformatted text each later one writes it, clears
            // the flag and has its end set it again.
            if (state & kBreakPending) {
                Write("<BR>");
                // In preformatted text a newline would show as a second line break. The flag also
                // stays set there, so the break's end adds no blanks.
                if (!(state & kPreOpen)) {
                    Write("\n");
                    state &= ~kBreakPending;
                }
            }
            break;
        case kElemBox: Write("+"); break;
        case kElemHitRun:
            red = 255;
            state |= kContextColor;
            WriteColor();
            break;
        case kElemLink: {
            const TavDocAttr* target = element.attributes.Find(kAttrTarget);
            if (!(state & kWantLinks) || !target) break;
            const TavDocAttr* anchor = element.attributes.Find(kAttrAnchor);
            std::string address;
            // Without an address the link's text is written plain. No depth is recorded, so the
            // end of the element writes no </A>.
            if (!LinkAddress(target->value, anchor ? anchor->value : 0, address)) break;
            Write("<A HREF=\"");
            WriteEscaped(address.data(), uint32_t(address.size()));
            Write("\">");
            anchorDepths.push_back(depth);
            break;
        }
        case kElemFont:
            OpenStyles(element);
            WriteColor();
            break;
        case kElemPicture: {
            const TavDocNativeAttr* picture = element.natives.Find(kNativePicture);
            if (!(state & kWantPictures) || !picture) break;
            std::string source;
            if (!PictureSource(static_cast<PictureData*>(picture->pointer), source)) break;
            Write("<IMAGE SRC=\"");
            WriteEscaped(source.data(), uint32_t(source.size()));
            Write("\">");
            break;
        }
        case kElemTable:
            Write("<TABLE BORDER=1>");
            // The held text begins only after the opening tag, which has already gone to the
            // stream or to the enclosing table.
            tables.emplace_back();
            state = (state & ~(kTableOpened | kFirstRow)) | kTableOpened;
            break;
        case kElemRow:
            Write("<TR");
            WriteAlignment();
            Write(">");
            StartRow(element);
            // The first row after a table's start trades kTableOpened for kFirstRow, and the next
            // row clears both. Cells of the first row thus become TH and those of later rows TD.
            state = (state & kTableOpened) && !(state & kFirstRow) ? (state & ~kTableOpened) | kFirstRow
                                                                    : state & ~(kTableOpened | kFirstRow);
            break;
        case kElemCell:
            Write(state & kFirstRow ? "<TH" : "<TD");
            // This must run between the tag name and the closing bracket: it records the current
            // text length as the place where EndTable inserts COLSPAN.
            StartCell();
            WriteAlignment();
            Write(">");
            break;
        case kElemContentsEntry: Write("<H3>"); break;
        default: break;
    }
    depth++;
    return 1;
}

void HTMLWriter::EndElement(TavDocElem& element) {
    // Counting down first gives the element the same depth it had in StartElement, which counts up
    // last. The link case below relies on that match.
    depth--;
    AttributeStep(element, false);
    switch (element.type) {
        case kElemParagraph:
            if (state & kHeadingOpen) Write("</H2>");
            if (state & kDivisionOpen) Write("</DIV>");
            if (state & kPreOpen) Write("</PRE></TT>");
            state &= ~(kHeadingOpen | kDivisionOpen | kPreOpen);
            break;
        case kElemBreak:
            if (!(state & kBreakPending)) {
                state |= kBreakPending;
                Blanks();
            }
            break;
        case kElemHitRun:
            red = 0;
            state &= ~kContextColor;
            Write("</FONT>");
            break;
        case kElemFont:
            // StartElement opens the styles before the font tag, so the font tag has to close
            // first.
            Write("</FONT>");
            CloseStyles();
            break;
        case kElemTable: EndTable(true); break;
        case kElemRow: Write("</TR>"); break;
        case kElemCell: Write(state & kFirstRow ? "</TH>" : "</TD>"); break;
        case kElemContentsEntry: Write("</H3>"); break;
        case kElemLink:
            // Only a link that really wrote its <A> left its depth here, so an end tag is never
            // written for a link that was skipped.
            if (!anchorDepths.empty() && anchorDepths.back() == depth) {
                anchorDepths.pop_back();
                Write("</A>");
            }
            break;
        default: break;
    }
}

void HTMLWriter::Characters(const char* characters, uint32_t start, uint32_t length) {
    WriteEscaped(characters + start, length);
}

void HTMLWriter::StartRow(const TavDocElem& element) {
    if (tables.empty()) return;
    HeldTable& table = tables.back();
    const TavDocNativeAttr* row = element.natives.Find(kNativeRow);
    // The pointer is kept, not the row, so the row must stay alive until its last cell has
    // started. With none, the row's cells count as unknown.
    table.row = row ? static_cast<const TableRow*>(row->pointer) : nullptr;
    table.cell = table.left = 0;
    table.rows++;
}

void HTMLWriter::StartCell() {
    if (tables.empty()) return;
    HeldTable& table = tables.back();
    // A cell beyond those the row lists is unknown too. It gets width 0, adds no column edge and
    // never receives a COLSPAN.
    const bool known = table.row && table.cell < table.row->cells.Count();
    const uint32_t width = known ? table.row->cells[table.cell].width : 0;
    // Left and right add up the widths from the row's start. The row number lets EndTable see
    // where one row stops and the next begins.
    table.cells.push_back({table.text.size(), table.rows ? table.rows - 1 : 0, table.left, table.left + width, known});
    table.left += width;
    table.cell++;
}

namespace {

// Edges closer than half a character are one: rows measured apart round
// their widths apart.
constexpr uint32_t kEdgeSlack = 4;

// The columns left of edge x.
uint32_t ColumnsBefore(const std::vector<uint32_t>& edges, uint32_t x) {
    // Counts the edges up to x plus the slack, which needs them sorted. With edges 80 and 160, x =
    // 78 gives 1, as if it were 80.
    return uint32_t(std::upper_bound(edges.begin(), edges.end(), x + kEdgeSlack) - edges.begin());
}

}  // namespace

// The columns are the right edges of all cells; a cell spans those between
// its edges, and the last cell of a row reaches the table's last column, so
// that every row spans the table.
void HTMLWriter::EndTable(bool close) {
    if (tables.empty()) {
        if (close) Write("</TABLE>");
        return;
    }
    // The table is taken off the stack before its text is emitted, so that the result goes to the
    // enclosing table or the stream and not back into itself.
    HeldTable table = std::move(tables.back());
    tables.pop_back();
    std::vector<uint32_t> rights;
    for (const HeldTable::Cell& cell : table.cells)
        if (cell.known && cell.right > cell.left) rights.push_back(cell.right);
    std::sort(rights.begin(), rights.end());
    std::vector<uint32_t> edges;
    // Each edge is compared with the last one kept, so 80, 83 and 160 become 80 and 160.
    for (uint32_t x : rights)
        if (edges.empty() || x > edges.back() + kEdgeSlack) edges.push_back(x);
    std::string out;
    size_t copied = 0;
    for (size_t i = 0; i < table.cells.size(); i++) {
        const HeldTable::Cell& cell = table.cells[i];
        if (!cell.known) continue;
        const bool last = i + 1 == table.cells.size() || table.cells[i + 1].row != cell.row;
        const uint32_t first = ColumnsBefore(edges, cell.left);
        // With edges 80, 160 and 240, a first cell from 0 to 160 spans columns 0 to 2 and gets
        // COLSPAN=2. A row with a single cell of width 80 gets COLSPAN=3, because its last cell
        // runs to the end.
        const uint32_t end = last ? uint32_t(edges.size()) : ColumnsBefore(edges, cell.right);
        // One column is the default and needs no attribute. The test also keeps the unsigned
        // subtraction below from wrapping when end is not past first.
        if (end <= first + 1) continue;
        // Cells were recorded in text order, so cell.at never lies before copied. Each step
        // appends the text since the last insertion, then the attribute.
        out.append(table.text, copied, cell.at - copied);
        out += " COLSPAN=" + std::to_string(end - first);
        copied = cell.at;
    }
    // The rest follows the last insertion; if no cell spans several columns, this is the whole
    // text unchanged.
    out.append(table.text, copied, std::string::npos);
    Emit(out.data(), uint32_t(out.size()));
    if (close) Write("</TABLE>");
}
