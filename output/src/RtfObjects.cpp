// The document objects written as RTF: paragraphs, pictures, embedded
// lists, contents and tables.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/BoxBytes.h"
#include "core/PictureData.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "database/app/SearchHooks.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "RtfControlWords.h"
#include "RtfOutput.h"
#include "RtfWriterInternal.h"
#include "viewer/ViewerFontMetrics.h"

namespace rtf_objects {

// Turns one document object, or a range of its positions, into RTF control words and text on an
// RtfOutput. RegisterRtfObjectWriters ties each object type code to one of the writer functions,
// which share a signature: object, sink, a one-based start and end, and a context with markers,
// progress and database. Each writer that produces output downcasts the object and returns
// silently if it is of another type. Containers recurse through WriteRtf: a paragraph writes its
// embedded objects, a table the objects of its cells. These nested calls share state on the
// output: tableDepth makes the content carry \intbl, and inlineObject tells a picture that it sits
// inside a text line.
constexpr uint32_t kToEnd = 0xFFFFFFFF;
constexpr uint32_t kMaxIndentBlanks = 80;

// Zero-based [from, to) of a one-based range over n positions.
void ZeroBased(uint32_t start, uint32_t end, uint32_t n, uint32_t& from, uint32_t& to) {
    from = start ? std::min(start - 1, n) : 0;
    to = end == kToEnd ? n : std::min(end ? end - 1 : 0, n);
    if (to < from) to = from;
}

// What a box-drawing byte (0x80-0x8F) shows in the line-draw font.
char BoxCharacter(uint8_t b) {
    switch (b) {
    case 0x80: return ' ';
    case 0x81: case 0x82: case 0x83: return '-';
    case 0x84: case 0x88: case 0x8C: return '|';
    default: return '+';
    }
}

// A marked run of a paragraph while it is walked.
struct OpenRun {
    // Index into the paragraph's Markers(), kept so that Open can look the marker up later than it
    // was read.
    uint32_t marker;
    // 0 when the marker table has no entry for this run; the run is still kept so that its closing
    // byte finds a partner.
    uint8_t kind;
    bool note;    // opened by byte 4
    bool opened;  // its RTF opening was written
};

// Walks the bytes of one paragraph, in which 0 and 4 start a marker and 1 and 5 end one. Markers
// and embedded objects are not addressed from the bytes: the n-th opening byte uses the n-th
// marker, so the walk has to see every opening byte from the start of the paragraph, even for a
// range that begins later. An instance serves one Write call, since the counters and the run stack
// are not reset.
class ParagraphWriter {
public:
    ParagraphWriter(DocObjText& p, RtfOutput& o, const RtfWriteContext& c) : paragraph(p), out(o), context(c) {}

    void Write(uint32_t start, uint32_t end) {
        bytes = paragraph.Bytes();
        uint32_t from, to;
        ZeroBased(start, end, uint32_t(bytes.size()), from, to);
        const uint16_t format = paragraph.Style();
        // The title bit wins over the pseudographic bit for the style number, while lineDraw below
        // looks at the pseudographic bit alone.
        const int style = format & kTitle ? 2 : format & kPseudo ? 3 : 0;
        // Only these paragraphs have the leading blanks of their lines turned into an indent; in
        // pseudographic ones the blanks are part of the drawing and stay text.
        justified = (format & 3) == 3 && !(format & kPseudo);
        title = (format & kTitle) != 0;
        // Bytes 0x80-0x8F draw lines only in pseudographic paragraphs; the
        // screen shows them elsewhere as the Windows-1251 characters they are.
        lineDraw = (format & kPseudo) != 0;
        out.SetParagraphStyle(style, format & 3);
        out.SetLineDrawMode(format & kPseudo, context.markers);
        if (out.tableDepth > 0) out.WriteControl(kRtfIntbl);

        // Runs open at the start of the range.
        for (uint32_t i = 0; i < from; ++i) Track(bytes[i]);
        // Only runs still open at from are written. With from at 10, a font run over bytes 4 to 7
        // leaves nothing, while one begun at byte 8 gets its group before the first character.
        for (OpenRun& r : runs) Open(r);

        // A text mark of code 4 ends the paragraph's output like a line end.
        bool stopped = false;
        if (const uint32_t stop = StopMark(from, to); stop < to) {
            to = stop;
            stopped = true;
        }

        uint32_t i = from;
        // A range that starts inside the paragraph does not begin a line, so its blanks are kept
        // as text.
        if (from == 0 && justified) i = Indent(i, to);
        uint32_t passed = i;
        while (i < to) {
            const uint8_t b = bytes[i];
            // Marker bytes skip the progress call at the end of the loop; as passed stays behind,
            // they are counted with the next stretch of text.
            if (b == 0 || b == 1 || b == 4 || b == 5) {
                Marker(b);
                ++i;
                continue;
            }
            if (b == 10) {
                // Text held by the output has to go out before the control word, or the paragraph
                // end would land ahead of it.
                out.FlushLine();
                out.WriteControl(kRtfPar);
                ++i;
                if (justified) i = Indent(i, to);
            } else if (b == 13) {
                out.WriteText(" ", 1);
                ++i;
            } else if (b == 14) {
                out.WriteControl(kRtfTab);
                ++i;
            } else if (Drawn(b)) {
                std::string box;
                for (; i < to && Drawn(bytes[i]); ++i) box.push_back(BoxCharacter(bytes[i]));
                // The group limits the font change to the drawn characters; the text after it
                // returns to the font in force before.
                out.OpenGroup();
                out.WriteControlNumber(kRtfF, 7);
                out.WriteText(box);
                out.CloseGroup();
            } else {
                // At least one byte is taken here, because each byte that Plain refuses has a
                // branch above.
                const uint32_t a = i;
                while (i < to && Plain(bytes[i])) ++i;
                out.WriteText(reinterpret_cast<const char*>(bytes.data()) + a, i - a);
            }
            if (context.progress) context.progress->Tell(i - passed);
            passed = i;
        }
        // Runs that continue past the range, or past a stop mark, never meet their closing byte,
        // so they are closed here, innermost first, to keep the RTF groups balanced.
        for (auto r = runs.rbegin(); r != runs.rend(); ++r) Close(*r);
        out.FlushLine();
        if (stopped) out.WriteControl(kRtfPar);
    }

private:
    static constexpr uint16_t kTitle = 0x4000, kPseudo = 0x8000;
    static constexpr uint16_t kStopMark = 4;

    bool Drawn(uint8_t b) const { return lineDraw && IsBoxByte(b); }
    // Must stay the exact complement of the branches in Write. A byte refused here without a
    // branch there would be taken by the text branch with length 0, and the loop would never
    // advance.
    bool Plain(uint8_t b) const {
        return !(b == 0 || b == 1 || b == 4 || b == 5 || b == 10 || b == 13 || b == 14 || Drawn(b));
    }

    // The offset of the first text mark of code 4 in [from, to) of the
    // paragraph's string; to when there is none.
    uint32_t StopMark(uint32_t from, uint32_t to) {
        DocTextField* field = paragraph.TextField();
        gsTable* marks = field ? field->Text().marks : nullptr;
        if (!marks) return to;
        // Mark offsets count from the start of the field's text, not of the paragraph. With a base
        // of 100, a mark at 130 stops the paragraph at its byte 30.
        const uint32_t base = paragraph.Text().Start();
        for (uint32_t k = 0; k < marks->Count(); ++k) {
            const gsPtr& m = (*marks)[k];
            if (m.code == kStopMark && m.offset >= base + from && m.offset < base + to) return m.offset - base;
        }
        return to;
    }

    // Skips the leading blanks of a line; 1 to 80 of them become "\fi".
    uint32_t Indent(uint32_t i, uint32_t to) {
        uint32_t n = 0;
        while (i < to && bytes[i] == ' ') ++i, ++n;
        // The indent is the blank count times the width of a blank in the title or the normal
        // font: 5 blanks of 60 twips give \fi300. Longer runs of blanks are skipped as well, but
        // set no indent.
        if (n >= 1 && n <= kMaxIndentBlanks) {
            const int blank = title ? ViewerFontMetrics::TitleSpaceWidthTwips() : ViewerFontMetrics::SpaceWidthTwips();
            out.WriteControlNumber(kRtfFi, int32_t(n) * std::max(blank, 0));
        }
        return i;
    }

    // The marker state before the range, without output.
    void Track(uint8_t b) {
        if (b == 0 || b == 4) {
            const DocMarker* m = MarkerAt(nextMarker);
            const uint8_t kind = m ? uint8_t(m->kind) : 0;
            // An embedded object is a single byte with no closing partner, so it advances the
            // object counter and never enters the run stack.
            if (b == 0 && kind == kMarkObject) ++nextObject;
            else runs.push_back({nextMarker, kind, b == 4, false});
            ++nextMarker;
        } else if (b == 1 || b == 5) {
            Pop(b == 5);
        }
    }

    // Handles one marker byte inside the range. An object is written on the spot, any other
    // opening byte starts a run, and a closing byte with no open run of its sort is ignored.
    void Marker(uint8_t b) {
        if (b == 0 || b == 4) {
            const DocMarker* m = MarkerAt(nextMarker);
            const uint8_t kind = m ? uint8_t(m->kind) : 0;
            if (b == 0 && kind == kMarkObject) {
                // The marker's value is the vertical offset in pixels, read as a signed 16-bit
                // number: 0xFFFD means -3, which raises the object.
                Embedded(int16_t(uint16_t(m->value)), paragraph.ObjectAt(nextObject++));
            } else {
                runs.push_back({nextMarker, kind, b == 4, false});
                Open(runs.back());
            }
            ++nextMarker;
            return;
        }
        OpenRun closed{};
        if (Pop(b == 5, &closed)) Close(closed);
    }

    // Takes the innermost run of the same sort, so byte 1 never ends a run begun by byte 4, nor
    // byte 5 one begun by byte 0, even when the two sorts overlap.
    bool Pop(bool note, OpenRun* popped = nullptr) {
        for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
            if (r->note != note) continue;
            if (popped) *popped = *r;
            // A reverse iterator's base() lies one element past the one it refers to, hence the
            // step with next before the conversion that erase needs.
            runs.erase(std::next(r).base());
            return true;
        }
        return false;
    }

    const DocMarker* MarkerAt(uint32_t n) {
        return n < paragraph.Markers().Count() ? &paragraph.Markers()[n] : nullptr;
    }

    // A null object writes nothing, though Marker has already counted it, so the objects after it
    // keep their places.
    void Embedded(int16_t offset, DocObject* object) {
        if (!object) return;
        out.inlineObject = 1;
        const bool group = offset != 0;
        if (group) {
            out.OpenGroup();
            const int32_t halfPoints = PixelsToTwipsY(std::abs(int(offset))) / 10;
            out.WriteControlNumber(offset < 0 ? kRtfUp : kRtfDn, halfPoints);
        }
        // inlineObject must be set during this call, because WritePicture would otherwise set a
        // paragraph style in the middle of the line.
        object->WriteRtf(out, 0, kToEnd, context);
        if (group) out.CloseGroup();
        out.inlineObject = 0;
    }

    // A font run becomes an RTF group that stays open over its text. Other kinds, when markers are
    // wanted, leave a hidden "#M" group that is closed at once, so the text of the run itself
    // stays visible. Object references write nothing.
    void Open(OpenRun& run) {
        const DocMarker* m = MarkerAt(run.marker);
        if (!m) return;
        if (run.kind == kMarkFont) {
            out.OpenGroup();
            // Set before the font is looked up: the group exists even if the font index is out of
            // range, and Close must still end it.
            run.opened = true;
            if (m->value >= paragraph.Fonts().Count()) return;
            const FontRecord& f = paragraph.Fonts()[m->value];
            static const int kWords[4] = {kRtfB, kRtfI, kRtfUl, kRtfStrike};
            for (int bit = 0; bit < 4; ++bit)
                if (f.attributes & (1 << bit)) out.WriteControl(kWords[bit]);
            if (f.red || f.green || f.blue) {
                // A colour missing from the table stays automatic.
                if (const uint32_t n = out.FindColor(f.red, f.green, f.blue)) out.WriteControlNumber(kRtfCf, int32_t(n));
            }
            return;
        }
        if (run.kind == kMarkObjectRef || !context.markers) return;
        out.OpenGroup();
        out.WriteControl(kRtfV);
        out.WriteText("#M", 2);
        out.WriteNumber(m->kind);
        out.WriteNumber(m->value);
        if (run.kind == kMarkContext && m->value < paragraph.ContextMarks().Count()) {
            const ContextMark& c = paragraph.ContextMarks()[m->value];
            out.WriteNumber(c.document);
            for (const uint32_t h : c.anchor.hashes) out.WriteNumber(h);
        }
        out.CloseGroup();
        run.opened = true;
    }

    // Relies on opened, not on the kind alone: a run whose opening was not written must not emit a
    // closing brace or a "#S" without its "#M".
    void Close(const OpenRun& run) {
        if (!run.opened) return;
        if (run.kind == kMarkFont) {
            out.CloseGroup();
            return;
        }
        out.OpenGroup();
        out.WriteControl(kRtfV);
        out.WriteText("#S", 2);
        out.CloseGroup();
    }

    DocObjText& paragraph;
    RtfOutput& out;
    const RtfWriteContext& context;
    std::vector<uint8_t> bytes;
    // Open runs, innermost last.
    std::vector<OpenRun> runs;
    // Index of the marker and of the embedded object that the next opening byte will use.
    uint32_t nextMarker = 0, nextObject = 0;
    bool justified = false, title = false, lineDraw = false;
};

// Writes the definitions of the cells in the given columns, borders first, because \cellx
// completes a cell and the properties before it belong to that cell.
void WriteCellFormats(RtfOutput& out, const TableRow& row, uint32_t lowColumn, uint32_t highColumn) {
    // \cellx wants the right edge of a cell, not its width, so the widths add up: an indent of 10
    // and widths of 100 and 50 pixels give edges at 110 and 160. Left-out columns add nothing, so
    // a partial range moves up to the left indent.
    int32_t edge = row.leftIndent;
    for (uint32_t c = 0; c < row.cells.Count(); ++c) {
        if (c < lowColumn || c > highColumn) continue;
        // Border bits 0 to 3 are top, left, bottom and right.
        static const int kBorders[4] = {kRtfClbrdrt, kRtfClbrdrl, kRtfClbrdrb, kRtfClbrdrr};
        for (int bit = 0; bit < 4; ++bit) {
            if (!(row.cells[c].borders & (1 << bit))) continue;
            out.WriteControl(kBorders[bit]);
            out.WriteControl(kRtfBrdrs);
            out.WriteControlNumber(kRtfBrdrw, 15);
        }
        edge += row.cells[c].width;
        out.WriteControlNumber(kRtfCellx, std::max(PixelsToTwipsX(edge), 0));
    }
}

// The sink must really be an RtfOutput: the cast is unchecked here and in the other writers.
void WriteParagraph(DocObject& object, RtfSink& sink, uint32_t start, uint32_t end, const RtfWriteContext& context) {
    auto* paragraph = dynamic_cast<DocObjText*>(&object);
    if (!paragraph) return;
    ParagraphWriter(*paragraph, static_cast<RtfOutput&>(sink), context).Write(start, end);
}

void WritePictGroup(RtfOutput& out, PictureData& data) {
    data.SetState(0);
    out.OpenGroup();
    out.WriteControl(kRtfPict);
    out.WriteControlNumber(kRtfWmetafile, 8);
    // \picw and \pich give the picture's own size in hundredths of a millimetre, the two goal
    // values the size wanted on the page in twips; both come from the same pixel size.
    out.WriteControlNumber(kRtfPicw, PixelsToHundredthsMmX(data.width));
    out.WriteControlNumber(kRtfPich, PixelsToHundredthsMmY(data.height));
    out.WriteControlNumber(kRtfPicwgoal, PixelsToTwipsX(data.width));
    out.WriteControlNumber(kRtfPichgoal, PixelsToTwipsY(data.height));
    // The recorded size is capped by the bytes actually held, so a size larger than the buffer
    // cannot read past its end. A picture with neither source leaves a group without data.
    if (data.inMemory) out.WriteHexBytes(data.memory.data(), std::min<uint32_t>(data.size, uint32_t(data.memory.size())));
    else if (data.paged) out.WriteHexBlock(*data.paged);
    out.CloseGroup();
}

void WritePicture(DocObject& object, RtfSink& sink, uint32_t, uint32_t, const RtfWriteContext&) {
    auto* pict = dynamic_cast<DocObjPict*>(&object);
    PictureData* data = pict ? pict->Picture() : nullptr;
    if (!data) return;
    RtfOutput& out = static_cast<RtfOutput&>(sink);
    // Text before an inline picture may still be held by the output and has to precede it.
    out.FlushLine();
    if (!out.inlineObject) {
        // The low two bits choose the alignment: 1 and 2 pass through, while 0 and 3 both become
        // 0.
        const int placement = pict->flags & 3;
        out.SetParagraphStyle(0, placement == 1 ? 1 : placement == 2 ? 2 : 0);
    }
    if (out.tableDepth > 0) out.WriteControl(kRtfIntbl);
    WritePictGroup(out, *data);
    out.ResetParagraphState();
}

// The "#P" numbers keep their blanks.
void MarkerNumber(RtfOutput& out, uint32_t n) {
    // Ten digits, the blank and the terminating zero need 12 bytes, so any 32-bit number fits.
    char text[16];
    const int d = std::snprintf(text, sizeof text, "%u ", n);
    out.WriteText(text, uint32_t(d));
}

// Text in pieces of at most 256 bytes.
void WritePieces(RtfOutput& out, const std::string& text) {
    for (size_t at = 0; at < text.size(); at += 256)
        out.WriteText(text.data() + at, uint32_t(std::min<size_t>(256, text.size() - at)));
}

// Writes the range [from, to) of the list's documents, one item text each. With markers, a "#P"
// group comes first that holds the list's data as numbers and its template as hex, and an end
// marker follows the items.
void WriteList(DocObject& object, RtfSink& sink, uint32_t start, uint32_t end, const RtfWriteContext& context) {
    auto* list = dynamic_cast<DocObjList*>(&object);
    if (!list) return;
    RtfOutput& out = static_cast<RtfOutput&>(sink);
    const uint32_t n = uint32_t(std::max<int32_t>(list->Documents().Count(), 0));
    uint32_t from, to;
    ZeroBased(start, end, n, from, to);
    out.SetParagraphStyle(1, 0);
    if (context.markers) {
        out.WritePageMarker(kDocObjList);
        const bool partial = from > 0 || to < n;
        MarkerNumber(out, partial ? list->Flags() & DocObjList::kHasWeights : list->Flags());
        MarkerNumber(out, list->Area());
        if (list->Flags() & DocObjList::kLinking) {
            MarkerNumber(out, list->LinkTarget());
        } else {
            MarkerNumber(out, to - from);
            for (uint32_t i = from; i < to; ++i) MarkerNumber(out, list->Documents().GetAt(i));
        }
        VirtualText card;
        // The 16-bit flag is written even without a template, so that a reader knows whether
        // template data follows.
        WriteU16(card, list->GetTemplate() ? 1 : 0);
        if (list->GetTemplate()) list->GetTemplate()->ToStream(card, 0);
        out.WriteHexBlock(card);
        // Ends the group that WritePageMarker opened, before the visible items begin.
        out.CloseGroup();
    }
    out.SetLineDrawMode(0, context.markers);
    out.WriteCharFormat(5);
    if (out.tableDepth > 0) out.WriteControl(kRtfIntbl);
    std::string line;
    for (uint32_t i = from; i < to; ++i) {
        // An item that yields no text is left out entirely, but still counts as progress below.
        if (list->ItemText(i, line, context.database, context.formContext)) {
            WritePieces(out, line);
            out.WriteControl(kRtfPar);
            // The second \par leaves an empty line between items.
            out.WriteControl(kRtfPar);
        }
        if (context.progress) context.progress->Tell(1);
    }
    if (context.markers) out.WriteEndMarker();
}

// The names of the headings of every text field of document, in order.
std::vector<std::string> HeadingNames(TavrixFields* document) {
    std::vector<std::string> names;
    if (!document) return names;
    for (TavrixField* f = document->FirstField(); f; f = document->NextField(f)) {
        auto* field = dynamic_cast<DocTextField*>(f);
        if (!field) continue;
        for (uint32_t i = 0; i < field->Count(); ++i)
            if (auto* heading = dynamic_cast<DocObjHeader*>(field->ObjectAt(i))) names.emplace_back(heading->Name());
    }
    return names;
}

void WriteContents(DocObject& object, RtfSink& sink, uint32_t start, uint32_t end, const RtfWriteContext& context) {
    auto* contents = dynamic_cast<DocObjContens*>(&object);
    if (!contents) return;
    RtfOutput& out = static_cast<RtfOutput&>(sink);
    // Collected anew for each call, from the whole document, even if only a part of the contents
    // is written.
    const std::vector<std::string> names = HeadingNames(contents->Document());
    uint32_t from, to;
    ZeroBased(start, end, uint32_t(names.size()), from, to);
    out.SetParagraphStyle(1, 0);
    if (context.markers) {
        out.WritePageMarker(kDocObjContens);
        out.CloseGroup();
    }
    out.SetLineDrawMode(0, context.markers);
    out.WriteCharFormat(5);
    if (out.tableDepth > 0) out.WriteControl(kRtfIntbl);
    for (uint32_t i = from; i < to; ++i) {
        WritePieces(out, names[i]);
        out.WriteControl(kRtfPar);
        if (context.progress) context.progress->Tell(1);
    }
    if (context.markers) out.WriteEndMarker();
}

// Where a zero-based position of an owner falls: the object and its own
// one-based start and end parameters for the range [from, to).
struct Piece {
    uint32_t object, start, end;
};

// Lays the objects end to end and cuts [from, to) at their borders. With objects of 10 and 5
// positions, the range [8, 12) gives {0, 9, kToEnd} and {1, 0, 3}: the first from its position 8
// to its end, the second over [0, 2). The bounds are one-based again because they go back through
// WriteRtf.
std::vector<Piece> PiecesOf(DocObjOwner& owner, uint32_t first, uint32_t count, uint32_t from, uint32_t to) {
    std::vector<Piece> pieces;
    uint32_t at = 0;
    for (uint32_t i = first; i < first + count; ++i) {
        DocObject* o = owner.ObjectAt(i);
        if (!o) break;
        // The range parameters count one position more than the object has content, so an object
        // adds its count less one.
        const uint32_t n = o->PositionCount() - 1;
        if (at + n > from && at < to) {
            const uint32_t a = std::max(from, at) - at, b = std::min(to, at + n) - at;
            pieces.push_back({i, a ? a + 1 : 0, b >= n ? kToEnd : b + 1});
        }
        at += n;
    }
    return pieces;
}

// Has three outcomes. A full range writes all rows and columns, a partial range within one cell
// writes just that cell's content with no row around it, and a partial range over several cells
// writes the block of rows and columns between its first and last cell.
void WriteTable(DocObject& object, RtfSink& sink, uint32_t start, uint32_t end, const RtfWriteContext& context) {
    auto* table = dynamic_cast<DocObjTable*>(&object);
    if (!table) return;
    RtfOutput& out = static_cast<RtfOutput&>(sink);
    // Raised before any content is written, so that paragraphs, pictures and lists in the cells
    // mark themselves with \intbl; it must be lowered again on the way out.
    ++out.tableDepth;
    out.OpenGroup();
    out.WriteControl(kRtfPlain);
    out.ResetParagraphState();
    out.ResetLineDrawMode();

    uint32_t from, to;
    ZeroBased(start, end, table->PositionCount() - 1, from, to);
    const std::vector<Piece> range = PiecesOf(*table, 0, table->Count(), from, to);
    TableRows& rows = table->Rows();

    // The cell (row, column) of each object index.
    std::vector<std::pair<uint32_t, uint32_t>> cellOf(table->Count(), {0, 0});
    for (uint32_t r = 0, index = 0; r < rows.Count(); ++r)
        for (uint32_t c = 0; c < rows[r]->cells.Count(); ++c)
            for (uint32_t k = 0; k < rows[r]->cells[c].objects && index < cellOf.size(); ++k) cellOf[index++] = {r, c};

    if (!range.empty()) {
        const auto first = cellOf[range.front().object], last = cellOf[range.back().object];
        const bool whole = start == 0 && end == kToEnd;
        if (!whole && first == last) {
            for (const Piece& p : range) table->ObjectAt(p.object)->WriteRtf(out, p.start, p.end, context);
        } else {
            // The last cell may lie to the left of the first: from (1, 3) to (2, 1) the block is
            // rows 1 to 2 and columns 1 to 3.
            const uint32_t lowColumn = whole ? 0 : std::min(first.second, last.second);
            const uint32_t highColumn = whole ? 0xFFFFFFFF : std::max(first.second, last.second);
            for (uint32_t r = whole ? 0 : first.first; r <= (whole ? rows.Count() - 1 : last.first) && r < rows.Count();
                 ++r) {
                const TableRow& row = *rows[r];
                out.WriteControlNumber(kRtfTrgaph, std::max(PixelsToTwipsX(row.gap), 0));
                out.WriteControlNumber(kRtfTrleft, std::max(PixelsToTwipsX(row.leftIndent), 0));
                WriteCellFormats(out, row, lowColumn, highColumn);
                for (uint32_t c = 0; c < row.cells.Count(); ++c) {
                    if (c < lowColumn || c > highColumn) continue;
                    const uint32_t a = table->CellObjectIndex(c, r), b = table->CellObjectEnd(c, r);
                    for (uint32_t i = a; i < b; ++i) {
                        DocObject* o = table->ObjectAt(i);
                        if (!o) break;
                        // Objects in a block of cells are written whole, even where the range
                        // began or ended inside one; the exact bounds in range matter only in the
                        // single-cell case above.
                        o->WriteRtf(out, 0, kToEnd, context);
                        // \par separates the objects of a cell. The last one needs none, since
                        // \cell ends its paragraph, and a nested table gets none after it.
                        if (i + 1 < b && o->TypeCode() != kDocObjTable) {
                            out.FlushLine();
                            out.WriteControl(kRtfPar);
                        }
                    }
                    out.WriteControl(kRtfCell);
                }
                out.WriteControl(kRtfRow);
                out.WriteControl(kRtfTrowd);
            }
        }
    }
    out.ResetParagraphState();
    --out.tableDepth;
    out.CloseGroup();
}

// Registered for headings, which therefore leave no output of their own; their names appear
// through WriteContents.
void WriteNothing(DocObject&, RtfSink&, uint32_t, uint32_t, const RtfWriteContext&) {}

}  // namespace rtf_objects
using namespace rtf_objects;

void RegisterRtfObjectWriters() {
    SetRtfObjectWriter(kDocObjText, WriteParagraph);
    SetRtfObjectWriter(kDocObjPict, WritePicture);
    SetRtfObjectWriter(kDocObjList, WriteList);
    SetRtfObjectWriter(kDocObjHeader, WriteNothing);
    SetRtfObjectWriter(kDocObjContens, WriteContents);
    SetRtfObjectWriter(kDocObjTable, WriteTable);
}
