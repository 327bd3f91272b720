// The form template language: reading templates, their commands, group
// sets, and where expanded text goes.
//
// A template is a paragraph's bytes: LF ends a line, bytes 0 and 1 open and
// close the paragraph's marked runs. Commands are a backslash and one of
// nineteen words in any case (FormCommand); a field reference is "%", blanks,
// digits or a script function's name, and an optional "(comment)".
//
// One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Arrays.h"
#include "docmodel/DocObjText.h"

class TavrixField;

// A reading position over template bytes. Reading past the end raises 604.
class FormCursor {
public:
    FormCursor() = default;
    FormCursor(const uint8_t* data, uint32_t size, uint32_t position = 0) : data(data), size(size), pos(position) {}

    bool AtEnd() const { return pos >= size; }
    uint8_t Peek() const;
    uint8_t Get();
    uint32_t Tell() const { return pos; }
    void Seek(uint32_t position) { pos = position < size ? position : size; }
    uint32_t Size() const { return size; }
    const uint8_t* Data() const { return data; }
    // The next byte of set (NUL-terminated) from the position, with marks
    // the bytes 0 and 1 too; the cursor stands on it. None: at the end, 0.
    int SeekAnyOf(const char* set, bool marks);

private:
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t pos = 0;
};

namespace FormReader {
void SkipBlanks(FormCursor& cursor);
// Blanks skipped, the bytes up to \ % < > { } LF with trailing blanks cut;
// an LF that ends it is consumed.
std::string ReadWord(FormCursor& cursor);
// The same up to those or a blank, no cut.
std::string ReadToken(FormCursor& cursor);
// Onto the next < > { } LF or backslash; an LF there is stepped over.
void SkipToDelimiter(FormCursor& cursor);
// A field reference: the byte at the position (the one that introduced it)
// is consumed, then blanks and % signs, then digits and an optional
// "(comment)". Without digits or with 0 and no comment, a name of letters,
// digits and "_" goes to name. A line end first: 0, the LF unread.
uint32_t ReadFieldRef(FormCursor& cursor, std::string* name);
}  // namespace FormReader

// Command indexes.
enum FormCommandCode : uint32_t {
    kCmdNone = 0,
    kCmdText = 1,
    kCmdAutoText = 2,
    kCmdContens = 3,
    kCmdForm = 4,
    kCmdScript = 5,
    kCmdFullText = 6,
    kCmdNoFullText = 7,
    kCmdList = 8,
    kCmdListAuto = 9,
    kCmdEdit = 10,
    kCmdNoWeight = 11,
    kCmdToPoint = 12,
    kCmdSort = 13,
    kCmdGroup = 14,
    kCmdFill = 15,
    kCmdScriptText = 16,
    kCmdListScript = 17,
    kCmdPopup = 18,
    kCmdCheck = 19,
};

namespace FormCommand {
// A backslash and a command word (up to a blank, < > { } LF, at most 255
// bytes): its index, the cursor after the word. Another first byte: 0 with
// that byte consumed; an unknown word: 0 after the word.
uint32_t Lookup(FormCursor& cursor);
// After blanks, one of edit, noweight, topoint, sort, fill is consumed and
// answered; else 0 with the cursor where it was.
uint32_t Option(FormCursor& cursor);
}  // namespace FormCommand

// The fields a repeated template part walks, one value per pass.
class GroupSet {
public:
    static constexpr uint32_t kStateMask = 3;
    static constexpr uint32_t kFinished = 2;       // a value list ran out
    static constexpr uint32_t kProduced = 0x8000;  // a field gave a value this pass

    enum CursorKind : uint8_t { kNotStarted, kAt, kUsedUp, kPlaceholder };
    struct Entry {
        uint32_t attribute;
        CursorKind kind;
        TavrixField* next;  // kAt: the next field to show
    };

    GroupSet() { state = 1; }
    // The entry of attribute, made (not started) when absent.
    Entry& Of(uint32_t attribute);
    bool Finished() const { return (state & kStateMask) == kFinished; }

    uint32_t state;
    std::vector<Entry> entries;  // sorted by attribute
};

// Where expansion writes: an output position that only grows at the end,
// except for what is erased from a remembered position.
class FormOutput {
public:
    virtual ~FormOutput() = default;
    virtual uint32_t Tell() = 0;
    virtual void Write(const void* bytes, uint32_t n) = 0;
    // Inserts one byte at position (before the end).
    virtual void InsertByte(uint32_t position, uint8_t b) = 0;
    // Erases from position to the end.
    virtual void EraseFrom(uint32_t position) = 0;
    void Write(const std::string& text) { Write(text.data(), uint32_t(text.size())); }
};

// Writing at the end of a paragraph.
class ParagraphOutput final : public FormOutput {
public:
    explicit ParagraphOutput(DocObjText& paragraph) : paragraph(paragraph) {}
    uint32_t Tell() override { return paragraph.Text().Length(); }
    void Write(const void* bytes, uint32_t n) override;
    void InsertByte(uint32_t position, uint8_t b) override;
    void EraseFrom(uint32_t position) override;

private:
    DocObjText& paragraph;
};

// Writing at the end of a string.
class StringOutput final : public FormOutput {
public:
    explicit StringOutput(std::string& text) : text(text) {}
    uint32_t Tell() override { return uint32_t(text.size()); }
    void Write(const void* bytes, uint32_t n) override { text.append(static_cast<const char*>(bytes), n); }
    void InsertByte(uint32_t position, uint8_t b) override { text.insert(text.begin() + position, char(b)); }
    void EraseFrom(uint32_t position) override {
        if (position < text.size()) text.erase(position);
    }

private:
    std::string& text;
};

using FormMarkers = UnsortCore<DocMarker, 10>;

// Marker codes runs of field values carry.
constexpr uint16_t kFormLinkRun = 0x3003;    // value: the linked document
constexpr uint16_t kFormAnchorRun = 0x3007;  // value: FieldAnchorValue
constexpr uint32_t kMissingFieldAnchor = 0xFFFF0000;  // + field number: a field the document lacks

// Codes of the template expansion.
enum FormExpandCode : uint32_t {
    kExpandWrote = 0x0001,
    kExpandTextField = 0x0080,
    kExpandRunEnd = 0x0100,
    kExpandRunStart = 0x0200,
    kExpandClose = 0x0400,
    kExpandOpen = 0x1000,
    kExpandCommand = 0x2000,
    kExpandGreater = 0x4000,
    kExpandLess = 0x8000,
};

// Mode flags.
enum FormMode : uint32_t {
    kFormIncludeHidden = 1,  // "{[" parts
    kFormEdit = 2,           // "{" parts; values as editable anchored runs
    kFormInline = 4,         // inline expansion; anchored runs without placeholders
};
