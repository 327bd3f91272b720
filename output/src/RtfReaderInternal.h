// The RTF reader's state, shared by its two halves: the tokens, groups,
// destinations and properties (RtfReader.cpp) and the document they build
// (RtfReaderDoc.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Arrays.h"
#include "core/TextIterator.h"
#include "docmodel/RtfHooks.h"

class Doc;
class DocObject;
class DocObjTable;
class DocObjText;
class DocTextField;
class LanguageSpecificInfo;

namespace rtf_reader {

constexpr int32_t kErrBadRtf = 689;  // "Invalid Rich Text Format (RTF) sequence"
[[noreturn]] void BadRtf();
// A hexadecimal digit's value, -1 for another character.
int HexValue(int c);
// Sets the document's volume word, which "#N" carries in the system's own RTF.
void SetVolumeWord(Doc& doc, uint16_t volume);

}  // namespace rtf_reader

// Character attributes of a group: flags 1 bold, 2 italic, 4 underline,
// 8 strike-through, and a colour number (0 none).
struct SimpleFontAttr {
    uint8_t flags = 0;
    uint32_t color = 0;
    bool Empty() const { return !flags && !color; }
    bool Same(const SimpleFontAttr& other) const { return flags == other.flags && color == other.color; }
};

struct CharPropSet : SimpleFontAttr {};

// Where flushed text goes.
enum RtfDestination : uint8_t {
    kDestSkip = 0,
    kDestBody = 1,
    kDestHidden = 2,
    kDestMarker = 3,
    kDestPicture = 4,
    kDestStyleSheet = 5,
    kDestStyleName = 6,
    kDestField = 8,
    kDestFontTable = 9,
    kDestFontName = 10,
    kDestColorTable = 11,
    kDestFootnote = 12,
    kDestShape = 13,
    kDestShapeInst = 14,
    kDestShapeText = 15,
    kDestTextBox = 16,
};

// The state of one group; "{" saves a copy, "}" restores it.
struct rtfState : CharPropSet {
    uint8_t destination = kDestBody;
    int32_t offset = 0;   // vertical offset in twips, down positive
    uint8_t pseudo = 0;   // in the line-drawing font
    uint8_t caps = 0;
    uint16_t format = 0;  // the paragraph format word
    int32_t style = 0;    // the paragraph style number
    uint8_t fieldOuter = kDestBody;  // where a field's result goes: where the field stands
};

struct CharPropSegment {
    SimpleFontAttr attributes;
    uint32_t start, end;
};
using CharProperties = std::vector<CharPropSegment>;

class RTFiterator : public TextIterator, public rtfState {
public:
    static constexpr uint32_t kCollectSize = 4096;
    static constexpr uint32_t kMargin = 128;
    static constexpr uint32_t kMaxEdges = 128;
    static constexpr uint32_t kMaxWord = 32;  // longer names match no word
    static constexpr uint16_t kPseudoBit = 0x8000, kTitleBit = 0x4000;

    RTFiterator(Stream& input, Doc& target, const RtfProgress* progress, RtfReadMode mode);
    ~RTFiterator() override;

    void Progress(uint32_t sourceOffset) override;
    virtual void AddChar(uint8_t c);
    // Answers 0 to go on, 1 at a NUL byte, 2 when the input ended.
    virtual int ScanToken();
    virtual void Flush(const uint8_t* bytes, uint32_t length);
    virtual void FlushBuffer();
    // Answers whether this step collected a character; 0 at a NUL byte,
    // whose step's characters are dropped.
    virtual int ReadStep();

    void SetDestination(uint8_t kind);
    void SetParagraphFormat(uint16_t word);
    // Every handler of the action table lands here.
    void Handle(int word, int32_t parameter, int hasParameter);

    // The end of ReadRtf: the current object, the table and the text field
    // are finished and inline objects lifted.
    void Finish();
    std::unique_ptr<Doc> TakeForm() { return std::move(form); }

private:
    // ---- tokens, groups, properties ----
    void ControlWord();
    int HexDigit(int c) const;
    // restoring: the end of a group, which defines nothing for a style.
    void SetAttributes(const SimpleFontAttr& next, bool restoring = false);
    // The open run ends at the sink's end / a new one starts there.
    void CloseRun();
    void OpenRun();
    void SetStyle(int32_t number);
    // The attributes beyond those of the current paragraph style.
    SimpleFontAttr RunAttributes(const SimpleFontAttr& attributes) const;
    void PopGroup();
    uint8_t MapPseudo(uint8_t c) const;
    void ColorComponent(int which, int32_t value);
    void FinishDestination(uint8_t leaving, uint8_t entering);
    void CollectByte(uint8_t c);

    // ---- the document ----
    void BodyText(const uint8_t* bytes, uint32_t length);
    bool EnsureTextField();
    void EnsureParagraph();
    void EndParagraph(bool onlyWithContent);
    void EndCurrentObject();
    void ApplyRuns(DocObjText& paragraph);
    DocObjText* CurrentParagraph() const;
    bool CurrentIsList() const;
    void ParagraphBreak();
    void Marker(const std::string& text);
    void ObjectMarker(const char* text);
    void FieldMarker(const char* text);
    void FormMarker(const char* text);
    void FinishTextField();
    void InsertNew(DocObject* object);
    void CreateTable();
    void FinishTable();
    void TableParagraph();
    void Cell(bool endRow);
    void BuildRow();
    void CellEdge(int32_t edge);
    void ClearRowDefinitionsIfDue();
    void StartPicture();
    void BuildPicture();

    // ---- reader-wide state of the lower half ----
    Doc& doc;
    const RtfProgress* progress;
    RtfReadMode mode;
    std::unique_ptr<uint8_t[]> collected;
    uint32_t count = 0;
    bool collectedThisStep = false;
    Stack<rtfState> stack;
    std::string collecting;  // markers, picture digits, style and font names
    std::string footnote;
    uint32_t footnoteMarks = 0;  // automatic footnote marks met in the body
    uint32_t noteNumber = 0;     // the number the last note's text started with
    bool noteGap = false;        // a blank goes between a note's number and its text
    struct Rgb {
        uint8_t red = 0, green = 0, blue = 0;
    };
    std::vector<Rgb> colors;
    uint32_t colorDefined = 0;  // index of the colour being defined
    CharProperties runs;
    int64_t runStart = -1;
    std::vector<int32_t> headings;
    // The character attributes each style sheet entry gives its text: text
    // of a style that shows them anyway is no run.
    std::vector<std::pair<int32_t, SimpleFontAttr>> styleAttributes;
    int32_t styleDefined = 0, fontDefined = 0;
    int32_t pseudoFont = 0;
    uint32_t indentBlanks = 0;
    bool indentInserted = false;
    bool unicodeRead = false;  // drop the next "\'" byte
    uint32_t savedIndent = 0;  // at "\footnote"
    bool savedInserted = false;
    uint16_t savedFormat = 0;
    const uint8_t* charTable = nullptr;  // 256 bytes; null: bytes stay
    const LanguageSpecificInfo* language = nullptr;
    bool ended = false;  // the outermost group closed
    bool skipGroup = false;  // an object without text: the rest of its marker's group goes

    // ---- the document being built ----
    DocTextField* field = nullptr;
    DocObject* current = nullptr;
    Stream* sink = nullptr;
    bool nothingRead = true;
    bool objectsAdded = false;
    bool inTableParagraph = false;
    bool rowDefined = false;
    bool clearDefinitions = false;
    bool shapePictureTaken = false;
    int skipBreaks = 0;
    bool volumeWord = false;  // "#N" gave the document a volume
    std::unique_ptr<Doc> form;
    DocObjTable* table = nullptr;
    uint32_t cellIndex = 0;
    int32_t rowLeft = 0, rowGap = 0;
    uint32_t edgeCount = 0;
    int32_t edges[kMaxEdges] = {};
    uint8_t edgeBorders[kMaxEdges] = {};
    uint8_t waitingBorders = 0;
    struct TableMerger {
        uint32_t first, last;
    };
    std::vector<TableMerger> merges;
    uint16_t cellObjects[kMaxEdges] = {};
    uint16_t pictureKind = 0;  // bit 0 bitmap, bit 15 "\wmetafile8" seen
    int32_t goalWidth = 2880, goalHeight = 2880;
    int32_t scaleX = 100, scaleY = 100;
};
