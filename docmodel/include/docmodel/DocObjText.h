// Paragraphs: a run of the text field's running text owned through a
// cursor, with the tables that give parts of it a meaning.
//
// Inside the text the bytes 0 and 4 open marked runs and take, in text
// order, one entry each of the marker table; byte 1 closes the run of the
// nearest byte 0 before it, byte 5 one of a byte 4; an embedded object is a
// single byte 0. Marker kinds (low byte of the kind word):
//   0  temporary mark            not stored: saving raises 798
//   3  link to a document        value: the document number
//   5  context mark              value: index into the context marks
//   6  note (opened by byte 4)   not stored; its bytes stay
//   7  temporary object mark     dropped on loading; saving raises 798
//   8  embedded object           value: the object argument (i16 widened)
//   9  font run                  value: index into the font table
//   other                        value carried unchanged
//
// Stored form of a paragraph (its part of the object stream):
//   2  style word
//   4  bytes this paragraph appended to the text stream
//   2  M: markers
//   M  markers: u16 kind word, then for kind 5 the u32 document number and
//      the 32-byte anchor, for kind 9 the font record (u16 header 0x0040 =
//      version 0, size 4; then the 4 bytes), else the u32 value
//   .. when a kind-8 marker was stored: u16 count, then per embedded object
//      its u16 type code and data
//
// Font runs are stored and written only while the process-wide font switch
// is on (it is at start).
#pragma once

#include <cstdint>
#include <vector>

#include "core/Arrays.h"
#include "core/StringsText.h"
#include "database/fields/WordAnchor.h"
#include "docmodel/DocObject.h"

#pragma pack(push, 1)
struct DocMarker {
    uint16_t kind;   // low byte the kind; high byte flags (0x2000 run has content)
    uint32_t value;
};
#pragma pack(pop)
static_assert(sizeof(DocMarker) == 6);

// The data of a context mark: a link to a place in a document.
struct ContextMark {
    uint32_t document;   // target document number
    WordAnchor anchor;   // the target place
    uint32_t offset;     // where the anchored words were when it was taken (memory only)
    uint16_t length;     // their length (memory only)
};
// A paragraph's context marks; as many as its markers may name, past 64 KB.
using ContextMarkTable = UnsortCore<ContextMark, 10, 1>;

enum MarkerKind : uint8_t {
    kMarkTemporary = 0,
    kMarkLink = 3,
    kMarkContext = 5,
    kMarkNote = 6,
    kMarkObjectRef = 7,
    kMarkObject = 8,
    kMarkFont = 9,
};

// A font record: attribute bits (1 bold, 2 italic, 4 underline, 8
// strike-out), then blue, green, red.
struct FontRecord {
    uint8_t attributes = 0;
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
};

namespace FontAttr {
// which: 0 the whole record; 1-4 one attribute bit (bold, italic,
// underline, strike-out); 5 the colour; 6 the four attribute bits.
void Set(FontRecord& target, const FontRecord& source, int which);
// which 1-4 compares that bit, anything else the whole record.
int IsSame(const FontRecord& a, const FontRecord& b, int which);
// The record of the system font paragraphs of that style use: display
// style 4 for a title (bit 14), 8 for preformatted text (bit 15), else 6.
void FromStyle(FontRecord& record, uint16_t style);
}  // namespace FontAttr

// What the shell's font settings say of one display style.
struct SysFontDescription {
    int32_t height = 0;
    int italic = 0;
    int bold = 0;
    int underline = 0;
    int strikeOut = 0;
    uint8_t red = 0, green = 0, blue = 0;
};
// The shell registers its font settings here; with none, every style's font
// is regular and black.
using SysFontInfoHook = void (*)(int displayStyle, SysFontDescription& description, int scale);
void SetSysFontInfoHook(SysFontInfoHook hook);

// The process-wide font-attribute switch.
bool FontAttrsEnabled();
void SetFontAttrsEnabled(bool on);

class FontAttrTable : public UnsortCore<FontRecord, 10> {
public:
    // Inserts n zeroed records at index. Errors: 600, 617, 652 (nothing changes).
    void Insert(uint32_t index, uint32_t n) { InsertAt(index, n); }
    // Errors: 600 past the end.
    void RemoveRange(uint32_t start, uint32_t n) { UnsortCore::Remove(start, n); }
};

class DocObjText : public DocObject, public DocObjOwner {
public:
    // A paragraph whose cursor Load places.
    explicit DocObjText(DocObjOwner* owner);
    // A new empty paragraph for index of owner, its string placed by
    // PlaceTextCursor unless index is -1.
    DocObjText(DocObjOwner* owner, int32_t index);
    ~DocObjText() override;

    uint16_t TypeCode() const override { return kDocObjText; }
    void Save(Stream& objects, Stream& text) override;
    void Load(Stream& objects, StringsUser*& previous) override;
    int IsModified() const override;
    void SetModified(int value) override;
    void IndexText(TextIndexContext& context, int a, int b) override;
    StringsUser* GetText(int /*last*/) override { return &text; }
    uint32_t TextLength() override { return text.Length(); }
    int ContainsPosition(uint32_t offset) override;
    int TrimTrailingBreak() override;
    int IsEmpty(DataBase* database) override;
    uint32_t ExportSize(int /*format*/) override { return text.Length(); }
    uint32_t PositionCount() override { return text.Length() + 1; }
    void CollectColors(RtfColorTable& table) override;
    int DropMarks(int mode) override;
    // Writes the paragraph from offset from - 1 (0: the start) to its end
    // as lines of width (docmodel/TextLine.h); to is not used. progress,
    // when given, hears the bytes walked after each step. Errors: the
    // output's.
    void SaveAsText(Stream& output, uint32_t from, uint32_t to, uint32_t width, DataBaseYield* progress) override;
    // The same up to string offset limit (-1: the end).
    void SaveRangeAsText(Stream& output, uint32_t from, int32_t limit, uint32_t width, DataBaseYield* progress);
    uint16_t FieldNumber() const override { return 0; }
    int WriteElements(ElementHandler* handler, void* argument) override;
    // A copy without its note and temporary marks, runs cut by the end of
    // the text losing their opening byte, and copies of the embedded
    // objects. Errors: the objects' copies (nothing is inserted then).
    DocObject* CopyTo(DocObjOwner& owner, int32_t index) override;

    // Editing. Positions are byte offsets of the paragraph's string, marker
    // bytes included. Every byte written or erased keeps the marker table
    // in step and moves the running text's marks after it, so that they
    // stay on their characters. Bad marker indexes raise 600.

    // Joins two equal runs whose closing and opening bytes meet at
    // position (the opening byte's); the position moves back by 1. With
    // seek the cursor is first moved there. Answers 1 when joined.
    int MergeRunsAt(uint32_t& position, int seek);
    // Cuts the run of kind that position lies strictly inside into two of
    // equal marker; answers 1 when cut.
    int SplitMarkedRun(uint32_t position, uint8_t kind);
    // Takes font runs off the range; start and end follow their text. The
    // running text's modified flag stays as it was.
    void ClearFontRange(uint32_t& start, uint32_t& end);
    // Wraps the bytes [start, end) in a new run {kind, value}: a closing
    // byte 1 at end, an opening byte 0 at start. Answers the run's marker
    // index. Errors: 600 when start > end or end passes the text.
    uint32_t InsertRun(uint16_t kind, uint32_t value, uint32_t start, uint32_t end);
    // Removes marker index with its opening byte and the byte 1 that closes
    // it (none for an unclosed run). Errors: 600 for a bad index.
    void RemoveRun(uint32_t index);
    // Moves the opening byte of run index to position (before its closing
    // byte); answers the run's new marker index. Errors: 600.
    uint32_t MoveRunStart(uint32_t index, uint32_t position);
    // Wraps the range in a new run of a copy of record; with trim, blanks
    // and line ends at both ends stay out. Answers 1 when a run was made.
    int SetFontRun(const FontRecord& record, uint32_t start, uint32_t end, int trim);
    // Gives the range one attribute of record (which as FontAttr::Set; 0
    // the whole record, replacing the range's font runs); start and end
    // follow their text.
    void ApplyFontRange(const FontRecord& record, uint32_t& start, uint32_t& end, int which);
    // An embedded object whose byte stands on a line of its own leaves the
    // paragraph with that byte and the line ends around it. Answers the
    // object (the caller owns it) and in *at the offset where its line was;
    // null when there is none.
    DocObject* LiftObject(uint32_t* at);
    // Moves the bytes from offset on, with their markers and embedded
    // objects, to into's empty string placed right after this one.
    void MoveTail(uint32_t offset, DocObjText& into);
    // Before a split at offset: a note open there dissolves (offset moves
    // back by 1), any other run is closed at the cut and opened again
    // (offset moves past the closing byte).
    void PrepareSplit(uint32_t& offset);

    // Writes the text (CR stored as a blank; without font-run bytes while
    // the switch is off); answers 1 when a separating blank must follow:
    // the text ends in 0, 1, 4, 5 or a letter of the application's
    // database, or no database is open.
    virtual int WriteText(Stream& out);

    // Places paragraph's empty string after the text of the nearest object
    // before index that has text (in owner, then in the text field before a
    // nested owner), else at the start of the running text.
    static void PlaceTextCursor(DocObjText* paragraph, DocObjOwner* owner, int32_t index);
    // Writes byte 0 at the cursor and its marker; with text, the text and a
    // closing byte 1. Errors: 600 when the marker index passes the table.
    void AppendMarkedText(uint16_t kind, uint32_t value, const char* runText);
    // Entry {8, argument} and a byte 0 at position (-1: the end); the object
    // goes to the end of the paragraph's list (append) or to its place
    // among the embedded objects. Errors: 600, 652.
    void InsertObjectMarker(DocObject* object, int32_t position, int append, int16_t argument);
    // Removes the k-th object marker with its byte and object k; -1 when
    // there is none; the byte when it is not 0 (nothing changes).
    int RemoveObjectMarker(uint32_t k);
    // Kind-8 entries among the first n markers.
    uint32_t CountObjectMarkers(uint32_t n) const;
    // Marker index of the k-th kind-8 marker, -1 when fewer.
    int32_t MarkerIndex(uint32_t k) const;
    // Text position of that marker's byte, -1 when none.
    int32_t MarkerPosition(uint32_t k);
    // The next font run from marker index *index on: its opening and
    // closing byte positions and its record; advances *index past it.
    // Answers 0 when there is none.
    int NextFontRun(uint32_t* index, uint32_t* start, uint32_t* end, FontRecord* font);
    int EndsWithNewline();
    void DropTrailingNewline();
    void TrimTrailingBlanks();

    // RTF reading: the marker text of a paragraph is its format word (when
    // given); the answer is the paragraph's text. A mark's text is "kind
    // value", for a context mark then its document and eight anchor words;
    // its opening byte goes at the end of the text. Closing writes the end
    // byte when the kind has 0x2000 or text came since the opening. Marks of
    // notes, embedded objects and font runs are structure RTF carries
    // otherwise, and temporary marks are never stored: none of them is
    // taken from marker text.
    Stream* LoadFromText(const char* markerText) override;
    void AddMarkFromText(const char* markerText) override;

    // The paragraph's bytes.
    std::vector<uint8_t> Bytes();
    StringsUser& Text() { return text; }
    UnsortCore<DocMarker, 10>& Markers() { return markers; }
    ContextMarkTable& ContextMarks() { return contextMarks; }
    FontAttrTable& Fonts() { return fonts; }
    uint16_t Style() const { return style; }
    void SetStyle(uint16_t value) { style = value; }

private:
    // Position of the n-th marker byte (0 or 4), -1 when none.
    int32_t MarkerBytePosition(uint32_t n);

    // Per marker entry its opening byte and the byte that closes its run
    // (-1 for an embedded object or an unclosed run). Errors: 600 when the
    // entries and the marker bytes disagree.
    struct Span {
        int32_t open;
        int32_t close;
    };
    std::vector<Span> Spans(const std::vector<uint8_t>& bytes) const;
    // Writes or erases one byte at pos. A tracked place at pos moves with a
    // closing byte (1, 5) and stays before an opening one.
    void PutByte(uint32_t pos, uint8_t b);
    void DropByte(uint32_t pos);
    // Inserts at index a copy of entry, with its own context mark or font
    // record.
    void InsertEntryCopy(uint32_t index, const DocMarker& entry, DocObjText& from);
    // Moves the running text's marks from absolute offset at on by delta.
    void ShiftMarks(uint32_t at, int64_t delta);

    std::vector<uint32_t*> tracked;           // places the editing keeps on their text
    // Marks opened from RTF marker text and not yet closed: the marker
    // index (-1 for one not taken) and the text length after its opening byte.
    struct ReadingMark {
        int32_t index;
        uint32_t textAfter;
    };
    std::vector<ReadingMark> readingMarks;

    StringsUser text;                         // the paragraph's string
    UnsortCore<DocMarker, 10> markers;        // one per marker byte, in text order
    ContextMarkTable contextMarks; // data of kind-5 markers
    FontAttrTable fonts;                      // data of kind-9 markers
    uint16_t style = 0;                       // 0x4000 title, 0x8000 preformatted, low 2 bits alignment
    uint32_t written = 0;                     // bytes the last WriteText wrote
};

// The registry's creator for type 1.
DocObject* CreateDocObjText(DocObjOwner* owner);
