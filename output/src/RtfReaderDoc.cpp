// The upper half of the RTF reader: the document built from what the
// tokens deliver. Body text goes into paragraphs of the current text field
// (lines of one format accumulate in one paragraph), tables and pictures
// are built from their control words, and the hidden markers of the
// system's own RTF bring back its other objects, marks and fields.
#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/PictureData.h"
#include "core/VirtualText.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "RtfReaderInternal.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ViewerFontMetrics.h"

namespace rtf_reader {

// The volume word lives in a protected member of Doc; the pointer to it is
// taken through a class that may name it.
namespace {
struct VolumeAccess : Doc {
    static void Set(Doc& doc, uint16_t volume) {
        // The pointer's type is a member of Doc itself, since volumeNumber is declared there, so
        // it applies to a Doc that is no VolumeAccess and needs no downcast.
        int32_t Doc::*member = &VolumeAccess::volumeNumber;
        doc.*member = volume;
    }
};
}  // namespace

void SetVolumeWord(Doc& doc, uint16_t volume) { VolumeAccess::Set(doc, volume); }

}  // namespace rtf_reader

namespace rtf_reader_doc {

using rtf_reader::BadRtf;
using rtf_reader::HexValue;

constexpr uint16_t kFieldOfBody = 4;
constexpr uint32_t kFootnoteRule = 25;
constexpr int32_t kDefaultCellTwips = 1440;

// Saturates where a plain conversion to 32 bits would change the value.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Twips to pixels in 64 bits, kept within the 16-bit pixel range.
int32_t PixelsX(int64_t twips) {
    // The inner clamp makes the value fit an int before the conversion. The outer range covers
    // both signed indents and unsigned 16-bit widths, so callers narrow it again to the type they
    // store.
    return std::clamp(TwipsToPixelsX(int(std::clamp<int64_t>(twips, -(1 << 24), 1 << 24))), -32768, 65535);
}
int32_t PixelsY(int64_t twips) {
    return std::clamp(TwipsToPixelsY(int(std::clamp<int64_t>(twips, -(1 << 24), 1 << 24))), -32768, 65535);
}

// Whether a paragraph holds nothing but blanks and line ends.
bool OnlyBlanks(DocObjText& p) {
    // An empty paragraph passes too, which lets callers restyle or keep it like one of blanks.
    for (const uint8_t b : p.Bytes())
        if (b != ' ' && b != '\n') return false;
    return true;
}

// Moves the caller's pointer past the digits, so successive calls read successive numbers: "12 3"
// gives 12, then 3. Without a digit the answer is 0 and only blanks are passed.
uint32_t ReadNumber(const char*& at) {
    while (*at == ' ') ++at;
    uint32_t n = 0;
    for (; *at >= '0' && *at <= '9'; ++at) n = n * 10 + uint32_t(*at - '0');
    return n;
}

// Pairs of hexadecimal digits from at (blanks first) into a stream.
void ReadBlock(const char* at, VirtualText& out) {
    while (*at == ' ') ++at;
    std::vector<uint8_t> bytes;
    // The first digit is tested before the second, so the loop can't run past the closing NUL. It
    // stops at the first incomplete pair: "4A4B5" gives two bytes and the last 5 is ignored.
    for (; HexValue(at[0]) >= 0 && HexValue(at[1]) >= 0; at += 2)
        bytes.push_back(uint8_t(HexValue(at[0]) << 4 | HexValue(at[1])));
    if (!bytes.empty()) out.Write(bytes.data(), uint32_t(bytes.size()));
    // Callers read the block from its start, but writing leaves the position at its end.
    out.Seek(0);
}

// A paragraph followed by another object with text in the same run of
// objects loses one final line end; tables cell by cell.
void DropBreaks(DocObjOwner& owner, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i) {
        DocObject* o = owner.ObjectAt(i);
        if (auto* table = dynamic_cast<DocObjTable*>(o)) {
            TableRows& rows = table->Rows();
            for (uint32_t r = 0; r < rows.Count(); ++r)
                for (uint32_t c = 0; c < rows[r]->cells.Count(); ++c)
                    DropBreaks(*table, table->CellObjectIndex(c, r), table->CellObjectEnd(c, r));
            continue;
        }
        auto* p = dynamic_cast<DocObjText*>(o);
        // The last object of a run has no follower and keeps its line end. In a table each cell is
        // a run of its own, so the last paragraph of a cell is never compared with the next cell's
        // first.
        if (!p || i + 1 >= end) continue;
        DocObject* next = owner.ObjectAt(i + 1);
        if (next && next->GetText(0)) p->DropTrailingNewline();
    }
}

}  // namespace rtf_reader_doc
using namespace rtf_reader_doc;

// Null means either that nothing is current or that the current object is of another kind; callers
// that care test current as well.
DocObjText* RTFiterator::CurrentParagraph() const { return dynamic_cast<DocObjText*>(current); }

bool RTFiterator::CurrentIsList() const {
    if (dynamic_cast<DocObjList*>(current)) return true;
    // On screen the contents is itself a list of lines.
    return dynamic_cast<DocObjContens*>(current) && dynamic_cast<ScreenDoc*>(&doc);
}

// Returns true or throws, so callers go on with field set and don't test the answer.
bool RTFiterator::EnsureTextField() {
    if (field) return true;
    // A document head read from "#N" has its texts in "#T" sections.
    if (volumeWord) BadRtf();
    TavrixField* found = nullptr;
    // The loop doesn't stop at a match: of several fields with this number and type the last one
    // is used.
    for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f))
        if (f->FieldNumber() == kFieldOfBody && f->TypeCode() == kTextFieldType) found = f;
    if (!found) {
        found = doc.GetTextField(kFieldOfBody, 1);
        if (!found) BadRtf();
    }
    field = dynamic_cast<DocTextField*>(found);
    if (!field) BadRtf();
    nothingRead = false;
    objectsAdded = true;
    return true;
}

// Takes over the object: if placing it throws, it is deleted here, so callers must not delete it
// again. The owner is the open table inside a table paragraph, otherwise the text field.
void RTFiterator::InsertNew(DocObject* object) {
    DocObjOwner* owner = table && inTableParagraph ? static_cast<DocObjOwner*>(table) : field;
    try {
        if (auto* p = dynamic_cast<DocObjText*>(object)) DocObjText::PlaceTextCursor(p, owner, int32_t(owner->Count()));
        owner->InsertObject(object, -1);
    } catch (...) {
        delete object;
        throw;
    }
    // Cells are not objects of their own here. The table receives its objects in reading order,
    // and this count per cell later tells BuildRow how many of them belong to each cell.
    if (owner == table) {
        // Cells past the last counter share it; the row gives them to its last cell.
        uint16_t& n = cellObjects[std::min<uint32_t>(cellIndex, kMaxEdges - 1)];
        // The counter stays at its maximum, as wrapping to 0 would make the cell look empty.
        if (n < 0xFFFF) ++n;
    }
    objectsAdded = true;
}

// Afterwards current is either a list, which is left alone, or a paragraph whose style equals
// format, with sink on its text. An existing paragraph of another style is restyled or ended, and
// a new one is made only if none is left.
void RTFiterator::EnsureParagraph() {
    if (DocObjText* p = CurrentParagraph(); p && p->Style() != format) {
        const uint16_t old = p->Style();
        if (!p->EndsWithNewline() && old == 0 && format == 3) {
            // A justified tail joins the line it continues.
            p->SetStyle(3);
            p->TrimTrailingBlanks();
            const uint32_t length = p->Text().Length();
            // Trimming may have cut text that runs already cover. With five characters trimmed to
            // three, a run from 1 to 5 becomes 1 to 3; the start of the open run is pulled back in
            // the same way.
            for (CharPropSegment& s : runs) s.start = std::min(s.start, length), s.end = std::min(s.end, length);
            if (runStart > int64_t(length)) runStart = length;
            p->Text().Seek(length);
        } else if (OnlyBlanks(*p)) {
            // A paragraph without visible text takes the new style in place, so a change of format
            // leaves no blank paragraph behind.
            p->SetStyle(format);
        } else {
            EndParagraph(false);
        }
    }
    if (current && CurrentIsList()) return;
    // The object stays with its owner; only the reader's pointers let go of it, so that following
    // text gets a paragraph of its own.
    if (current && !CurrentParagraph()) {
        current = nullptr;
        sink = nullptr;
    }
    // Tables are made on demand: a table paragraph creates one only when something has to be put
    // into it.
    if (inTableParagraph && !table) CreateTable();
    if (current) return;
    DocObjOwner* owner = table && inTableParagraph ? static_cast<DocObjOwner*>(table) : field;
    DocObject* made = owner->CreateObject(kDocObjText);
    auto* p = dynamic_cast<DocObjText*>(made);
    if (!p) {
        delete made;
        ThrowError(kErrInternal, kDocObjText);
    }
    InsertNew(p);
    p->SetStyle(format);
    current = p;
    sink = &p->Text();
    runs.clear();
    // Attributes may already be on when the paragraph begins. The run must then start at 0, as no
    // further change would open it; -1 means no open run.
    runStart = RunAttributes(*this).Empty() ? -1 : 0;
}

// With onlyWithContent a blank paragraph stays current and can take the next text. Otherwise the
// runs are written and the reader lets go of the paragraph, which its owner keeps.
void RTFiterator::EndParagraph(bool onlyWithContent) {
    DocObjText* p = CurrentParagraph();
    if (onlyWithContent && p && OnlyBlanks(*p)) return;
    if (p) ApplyRuns(*p);
    current = nullptr;
    sink = nullptr;
    if (!count) indentInserted = false;
}

void RTFiterator::EndCurrentObject() {
    if (!current) return;
    // Trimming comes first, because ending the paragraph clears current and closes the open run at
    // the length the text has then.
    current->TrimTrailingBreak();
    EndParagraph(false);
}

// Runs are only collected while text arrives and are put into the paragraph here, once its text is
// complete. The segments count positions in the plain text, so they must be handled in ascending
// order.
void RTFiterator::ApplyRuns(DocObjText& paragraph) {
    const uint32_t length = paragraph.Text().Length();
    if (const SimpleFontAttr run = RunAttributes(*this); runStart >= 0 && uint32_t(runStart) < length && !run.Empty())
        runs.push_back({run, uint32_t(runStart), length});
    runStart = -1;
    if (FontAttrsEnabled()) {
        // Touching segments of equal attributes make one run.
        CharProperties merged;
        // Bold from 0 to 3 and bold from 3 to 7 become one run from 0 to 7; a gap or another
        // attribute starts a new segment.
        for (const CharPropSegment& s : runs) {
            if (!merged.empty() && merged.back().end == s.start && merged.back().attributes.Same(s.attributes))
                merged.back().end = s.end;
            else merged.push_back(s);
        }
        // Each run that SetFontRun accepts moves the text behind it by two. Segments 2 to 5 and 8
        // to 10 are therefore set at 2 to 5 and 10 to 12.
        uint32_t shift = 0;
        for (const CharPropSegment& s : merged) {
            FontRecord record;
            record.attributes = uint8_t(s.attributes.flags & 15);
            // Colour 0 and numbers beyond the colour table leave the record's colour as it is.
            if (s.attributes.color > 0 && s.attributes.color < colors.size()) {
                const Rgb& rgb = colors[s.attributes.color];
                record.red = rgb.red, record.green = rgb.green, record.blue = rgb.blue;
            }
            // A segment whose only attribute is a colour of 0, 0, 0 needs no run.
            if (!record.attributes && !record.red && !record.green && !record.blue) continue;
            const uint32_t start = std::min(s.start, length) + shift, end = std::min(s.end, length) + shift;
            if (end <= start) continue;
            if (paragraph.SetFontRun(record, start, end, 1)) shift += 2;
        }
    }
    runs.clear();
    paragraph.Text().Seek(paragraph.Text().Length());
}

// Text outside a table paragraph closes an open table first; otherwise it would be appended to the
// last cell's paragraph. Text that arrives while a list is current is dropped.
void RTFiterator::BodyText(const uint8_t* bytes, uint32_t length) {
    EnsureTextField();
    if (table && !inTableParagraph) FinishTable();
    EnsureParagraph();
    if (!sink || (current && CurrentIsList())) return;
    // Only breaks directly after an object or section start are skipped, so real text cancels what
    // is left of the count.
    skipBreaks = 0;
    std::string text(reinterpret_cast<const char*>(bytes), length);
    DocObjText* p = CurrentParagraph();
    if (p && p->Style() == 1) {
        // Right-aligned: no blanks before a line end.
        std::string kept;
        for (const char c : text) {
            if (c == '\n') {
                while (!kept.empty() && kept.back() == ' ') kept.pop_back();
                // Nothing of this piece precedes the line end, so the blanks may have been stored
                // by an earlier call. They are erased from the paragraph's end one at a time;
                // reading a character moves the position, hence the second Seek.
                if (kept.empty()) {
                    StringsUser& t = p->Text();
                    while (t.Length()) {
                        t.Seek(t.Length() - 1);
                        if (t.GetChar() != ' ') break;
                        t.Seek(t.Length() - 1);
                        t.Erase(1);
                    }
                }
            }
            kept += c;
        }
        text.swap(kept);
    }
    sink->Seek(sink->Size());
    if (!text.empty()) sink->Write(text.data(), uint32_t(text.size()));
}

// In a footnote the break is kept as text of the note. In the body it may be swallowed by
// skipBreaks, and a break that counts also brings out the footnotes gathered so far.
void RTFiterator::ParagraphBreak() {
    if (destination == kDestFootnote) {
        AddChar('\n');
        return;
    }
    if (destination != kDestBody) return;
    if (skipBreaks > 0) {
        --skipBreaks;
        return;
    }
    skipBreaks = 0;
    AddChar('\n');
    // Notes follow the paragraph that refers to them: a rule of underscores, the notes, then a
    // blank line. Clearing the string keeps them from appearing again at the next break.
    if (!footnote.empty()) {
        for (uint32_t i = 0; i < kFootnoteRule; ++i) CollectByte('_');
        CollectByte('\n');
        // The last note's own line end is one of the two that follow.
        if (footnote.back() == '\n') footnote.pop_back();
        for (const char c : footnote) CollectByte(uint8_t(c));
        CollectByte('\n');
        CollectByte('\n');
        footnote.clear();
    }
    caps = 0;
    indentInserted = false;
}

// ---- hidden markers ----

void RTFiterator::Marker(const std::string& text) {
    // The first character selects the kind of marker and the rest is its argument, which stays
    // NUL-terminated for the number and block readers. Unknown kinds are ignored.
    if (text.empty()) return;
    const char* rest = text.c_str() + 1;
    switch (text[0]) {
    case 'E':
        if (current) {
            current->TrimTrailingBreak();
            EndParagraph(false);
            // The break that separates the object from the next one.
            skipBreaks = 1;
        }
        break;
    case 'F': FieldMarker(rest); break;
    case 'G': {
        while (*rest == ' ') ++rest;
        // Only "1" switches the bit on; any other argument, or none, switches it off.
        SetParagraphFormat(uint16_t(*rest == '1' ? format | kPseudoBit : format & ~kPseudoBit));
        break;
    }
    case 'J': FormMarker(rest); break;
    case 'M': {
        if (!field) break;
        // The mark has to land in a paragraph of the present format, so anything else is let go
        // before EnsureParagraph finds or makes one.
        if (DocObjText* p = CurrentParagraph(); current && (!p || p->Style() != format)) {
            if (p) EndParagraph(false);
            else current = nullptr, sink = nullptr;
        }
        if (table && !inTableParagraph) FinishTable();
        EnsureParagraph();
        if (DocObjText* p = CurrentParagraph()) p->AddMarkFromText(rest);
        break;
    }
    case 'N': {
        if (mode == RtfReadMode::kForeign) break;
        // The first call moves rest past the document number, so the second one reads the volume
        // from the same marker.
        doc.SetNumber(ReadNumber(rest));
        rtf_reader::SetVolumeWord(doc, uint16_t(ReadNumber(rest)));
        // From here on text needs a "T" marker before it, as EnsureTextField no longer falls back
        // to the body field.
        volumeWord = true;
        break;
    }
    case 'P': ObjectMarker(rest); break;
    case 'S':
        if (DocObjText* p = CurrentParagraph()) p->AddMarkFromText(nullptr);
        break;
    case 'T': {
        // Object, table and field are finished in this order while field still points to the old
        // section; after the switch they could no longer be reached from here.
        EndCurrentObject();
        if (table) FinishTable();
        const uint16_t number = uint16_t(ReadNumber(rest));
        FinishTextField();
        TavrixField* made = doc.CreateField(kTextFieldType);
        auto* text = dynamic_cast<DocTextField*>(made);
        if (!text) {
            delete made;
            BadRtf();
        }
        text->SetFieldNumber(number);
        // Until AddField has succeeded the new field belongs to this method, and field is set only
        // afterwards, so it never points to a deleted one.
        try {
            doc.AddField(text);
        } catch (...) {
            delete text;
            throw;
        }
        field = text;
        current = nullptr;
        sink = nullptr;
        // The first section has nothing before it to separate. A later one follows two line ends,
        // which must not become text of the new section.
        if (!nothingRead) skipBreaks = 2;
        objectsAdded = true;
        nothingRead = false;
        break;
    }
    default: break;
    }
}

void RTFiterator::ObjectMarker(const char* text) {
    EndCurrentObject();
    if (table && !inTableParagraph) FinishTable();
    if (!field) {
        // A body field number taken by a field of another type is an error, checked before
        // GetTextField is asked for a text field.
        for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f))
            if (f->FieldNumber() == kFieldOfBody && !dynamic_cast<DocTextField*>(f)) BadRtf();
        field = dynamic_cast<DocTextField*>(doc.GetTextField(kFieldOfBody, 1));
        if (!field) BadRtf();
        if (!nothingRead) skipBreaks = 2;
        objectsAdded = true;
        nothingRead = false;
    }
    // Reading the type moves text forward, so LoadFromText below gets only what follows the
    // number.
    const uint16_t type = uint16_t(ReadNumber(text));
    DocObjOwner* owner = table && inTableParagraph ? static_cast<DocObjOwner*>(table) : field;
    DocObject* object = owner->CreateObject(type);
    InsertNew(object);
    current = object;
    sink = object->LoadFromText(text);
    if (!sink) skipGroup = true;
    if (auto* p = dynamic_cast<DocObjText*>(object)) {
        runs.clear();
        // The object may have brought text of its own, so an open run starts behind it and not at
        // 0.
        runStart = RunAttributes(*this).Empty() ? -1 : int64_t(p->Text().Length());
    }
}

void RTFiterator::FieldMarker(const char* text) {
    if (mode == RtfReadMode::kForeign) return;
    const uint16_t type = uint16_t(ReadNumber(text));
    TavrixField* made = nullptr;
    try {
        VirtualText stored;
        // The field's stored form is read back from hexadecimal digits. The new field is added to
        // the document only when Read has gone through; if creation itself failed, made is still
        // null and deleting it does nothing.
        ReadBlock(text, stored);
        made = doc.CreateField(type);
        made->Read(stored);
        doc.AddField(made);
    } catch (const Error&) {
        delete made;  // a damaged field is dropped
    }
}

void RTFiterator::FormMarker(const char* text) {
    if (mode == RtfReadMode::kForeign) return;
    // An earlier form is given up first, so after a damaged one TakeForm yields null and not the
    // older form.
    form.reset();
    auto read = std::make_unique<Doc>(doc.Database());
    try {
        VirtualText stored;
        ReadBlock(text, stored);
        read->ReadAndAttach(stored, ReadScope::kAllFields);
    } catch (const Error&) {
        return;  // a damaged form is dropped
    }
    form = std::move(read);
}

void RTFiterator::FinishTextField() {
    // objectsAdded makes a repeated call harmless: without new objects since the last finish, no
    // second line end is dropped.
    if (!field || !objectsAdded) return;
    DropBreaks(*field, 0, field->Count());
    field->LiftInlineObjects();
    objectsAdded = false;
}

void RTFiterator::Finish() {
    if (current) {
        current->TrimTrailingBreak();
        EndParagraph(false);
    }
    // The table must be finished before the field, because DropBreaks reaches a table's objects
    // through its rows and a pending row isn't built until then.
    if (table) FinishTable();
    FinishTextField();
}

// ---- tables ----

void RTFiterator::CreateTable() {
    EnsureTextField();
    DocObject* made = field->CreateObject(kDocObjTable);
    auto* created = dynamic_cast<DocObjTable*>(made);
    if (!created) {
        delete made;
        BadRtf();
    }
    const bool was = inTableParagraph;
    inTableParagraph = false;  // the table itself goes into the field
    InsertNew(created);
    inTableParagraph = was;
    // Set only after the insertion, so a failure there leaves no pointer to the deleted table.
    table = created;
    std::fill(std::begin(cellObjects), std::end(cellObjects), 0);
    cellIndex = 0;
}

void RTFiterator::TableParagraph() {
    // Characters collected so far belong to the state before this word and must go out before the
    // flags change.
    FlushBuffer();
    const bool was = inTableParagraph;
    inTableParagraph = true;
    SetDestination(kDestBody);
    // Only on entering the table is the outer paragraph ended; further paragraphs of a cell may go
    // on in the current one.
    if (!was) EndParagraph(false);
}

void RTFiterator::Cell(bool endRow) {
    FlushBuffer();
    EnsureTextField();
    if (table && !inTableParagraph) {
        FinishTable();
        if (!table) EnsureParagraph();
    } else if (!table) {
        // Inside a table paragraph this also creates the table, so a row whose first cell is empty
        // isn't lost.
        EnsureParagraph();
    }
    EndParagraph(false);
    skipBreaks = 0;
    if (!endRow) {
        // The index may pass the number of counters; InsertNew then uses the last counter.
        if (cellIndex < 0xFFFF) ++cellIndex;
        return;
    }
    BuildRow();
}

// Definitions outlive their row until a new one arrives. A row that defines no edges thus reuses
// those of the row before it.
void RTFiterator::ClearRowDefinitionsIfDue() {
    if (!clearDefinitions) return;
    edgeCount = 0;
    merges.clear();
    clearDefinitions = false;
}

void RTFiterator::CellEdge(int32_t edge) {
    ClearRowDefinitionsIfDue();
    if (edgeCount >= kMaxEdges) BadRtf();
    edges[edgeCount] = edge;
    // Borders are gathered before the edge that ends their cell, so they are stored with it and
    // the collection starts afresh.
    edgeBorders[edgeCount] = waitingBorders;
    waitingBorders = 0;
    ++edgeCount;
}

// Turns the collected edges, merges and object counts into one table row and resets the counters.
// Without an open table only the reset happens.
void RTFiterator::BuildRow() {
    if (table) {
        auto row = std::make_unique<TableRow>();
        row->leftIndent = int16_t(std::clamp(PixelsX(rowLeft), -32768, 32767));
        row->gap = uint16_t(std::clamp(PixelsY(rowGap), 0, 65535));
        int64_t previous = rowLeft;
        uint32_t objects = 0;  // of cells past the last edge
        // Objects in cells that no edge describes are counted here and given to the last cell
        // below, so that every counted object is covered by a cell.
        for (uint32_t i = edgeCount; i < kMaxEdges; ++i) objects += cellObjects[i];
        // Widths in twips first, so that merged cells are converted once.
        std::vector<int64_t> widths;
        for (uint32_t i = 0; i < edgeCount; ++i) {
            // Edges are absolute positions, so a width is the distance from the previous edge.
            // With a left edge of -100 and edges 2000 and 5000 the widths are 2100 and 3000; an
            // edge that runs backwards gives 0.
            const int64_t width = std::max<int64_t>(int64_t(edges[i]) - previous, 0);
            previous = edges[i];
            bool merged = false;
            // The first cell of a merge stays and absorbs the later ones up to last. Merging 0 to
            // 1 in widths 2100 and 3000 leaves one cell of 5100 twips with the objects of both.
            for (const TableMerger& m : merges)
                if (m.first < i && i <= m.last) merged = true;
            if (merged && row->cells.Count()) {
                TableCell& last = row->cells[row->cells.Count() - 1];
                widths.back() += width;
                last.objects = uint16_t(std::min<uint32_t>(uint32_t(last.objects) + cellObjects[i], 0xFFFF));
                last.borders |= edgeBorders[i];
            } else {
                const uint32_t at = row->cells.Count();
                row->InsertCells(at, 1);
                row->cells[at] = TableCell{0, cellObjects[i], edgeBorders[i]};
                widths.push_back(width);
            }
        }
        for (uint32_t c = 0; c < row->cells.Count(); ++c)
            row->cells[c].width = uint16_t(std::clamp(PixelsX(widths[c]), 0, 65535));
        // Content without any edge gets one cell of default width. It starts with no objects, as
        // the next step adds them.
        if (objects && !row->cells.Count()) {
            row->InsertCells(0, 1);
            row->cells[0] = TableCell{uint16_t(std::clamp(PixelsX(kDefaultCellTwips), 0, 65535)), 0, 0};
        }
        if (objects) {
            TableCell& last = row->cells[row->cells.Count() - 1];
            last.objects = uint16_t(std::min<uint32_t>(uint32_t(last.objects) + objects, 0xFFFF));
        }
        if (row->cells.Count()) table->Rows().InsertRow(row.release(), -1);
    }
    std::fill(std::begin(cellObjects), std::end(cellObjects), 0);
    cellIndex = 0;
    // The next paragraph must declare itself part of the table again; if it doesn't, its text
    // finishes the table.
    inTableParagraph = false;
    rowDefined = false;
    clearDefinitions = true;
}

void RTFiterator::FinishTable() {
    if (!table) return;
    // Objects of a row that no "\row" ended still need their cells.
    bool pending = false;
    for (const uint16_t n : cellObjects) pending = pending || n;
    if (pending) BuildRow();
    TableRows& rows = table->Rows();
    // Starting from 0 means that only negative indents move the table. Indents of -7, 0 and 5
    // become 0, 7 and 12, which keeps the rows' offsets to each other.
    int32_t lowest = 0;
    for (uint32_t r = 0; r < rows.Count(); ++r) lowest = std::min<int32_t>(lowest, rows[r]->leftIndent);
    if (lowest < 0)
        for (uint32_t r = 0; r < rows.Count(); ++r)
            rows[r]->leftIndent = int16_t(std::clamp<int32_t>(rows[r]->leftIndent - lowest, -32768, 32767));
    // Both may still point into the last cell, and text after the table must not go there.
    sink = nullptr;
    current = nullptr;
    table = nullptr;
    rowLeft = 0;
    inTableParagraph = false;
}

// ---- pictures ----

void RTFiterator::StartPicture() {
    if (destination == kDestSkip) return;
    // A shape can offer its picture twice. Once the one in the shape instance is taken, the one in
    // the surrounding shape group is passed over.
    if (destination == kDestShape && shapePictureTaken) return;
    if (destination == kDestShapeInst) shapePictureTaken = true;
    SetDestination(kDestPicture);
    pictureKind = 0;
    goalWidth = goalHeight = 2880;
}

void RTFiterator::BuildPicture() {
    // The scale is copied and reset before any return, so a dropped picture can't pass its scale
    // on to the next one.
    const int32_t sx = scaleX, sy = scaleY;
    scaleX = scaleY = 100;
    // Without the top bit the picture isn't used, and the flag is cleared so that the shape's
    // other picture can still be taken.
    if (!(pictureKind & 0x8000)) {
        shapePictureTaken = false;
        return;
    }
    std::vector<uint8_t> bytes;
    // Holds the first digit of a pair, -1 when none is waiting. Other characters are passed over
    // even inside a pair, so "4 8" still gives 0x48.
    int high = -1;
    for (const char c : collecting) {
        const int v = HexValue(c);
        if (v < 0) continue;
        if (high < 0) high = v;
        else bytes.push_back(uint8_t(high << 4 | v)), high = -1;
    }
    collecting.clear();

    EnsureTextField();
    if (table && !inTableParagraph) FinishTable();
    EnsureParagraph();
    if (current && !CurrentParagraph()) current->TrimTrailingBreak();
    DocObjOwner* owner = table && inTableParagraph ? static_cast<DocObjOwner*>(table) : field;
    DocObject* made = owner->CreateObject(kDocObjPict);
    auto* pict = dynamic_cast<DocObjPict*>(made);
    if (!pict) {
        delete made;
        return;
    }
    pict->SetModified(0);
    auto* data = new PictureData;
    // A goal of 2880 twips at 50 percent gives 1440 before the conversion to pixels. The product
    // is formed in 64 bits, as it may exceed 32.
    data->width = uint16_t(std::clamp(PixelsX(int64_t(goalWidth) * sx / 100), 0, 65535));
    data->height = uint16_t(std::clamp(PixelsY(int64_t(goalHeight) * sy / 100), 0, 65535));
    data->extra = uint16_t(pictureKind & 0x7FFF);
    try {
        data->SetBits(bytes.data(), uint32_t(bytes.size()));
    } catch (...) {
        data->Release();
        delete pict;
        throw;
    }
    pict->SetPicture(data);
    // Gives back the reference held here since the data was created; the picture now has the data.
    data->Release();
    const uint16_t alignment = format & 3;
    // Only alignments 1 and 2 are passed on; 0 and the justified 3 both give 0.
    pict->SetFlags(alignment == 1 ? 1 : alignment == 2 ? 2 : 0);
    if (DocObjText* p = CurrentParagraph()) {
        const int16_t shift = int16_t(std::clamp(TwipsToPixelsY(Clamp32(offset)), -32768, 32767));
        // The marker makes the picture part of the paragraph's text. If that fails nothing owns
        // the picture yet, so it is deleted here; in the other branch InsertNew does this itself.
        try {
            p->InsertObjectMarker(pict, -1, 1, shift);
        } catch (...) {
            delete pict;
            throw;
        }
        sink->Seek(sink->Size());
        objectsAdded = true;
    } else {
        InsertNew(pict);
        // The picture stands as an object of its own, so following text must begin a new paragraph
        // behind it.
        current = nullptr;
        sink = nullptr;
    }
}
