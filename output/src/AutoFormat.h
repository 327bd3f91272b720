// Automatic formatting of plain text typed for a fixed-width screen.
//
// `AutoFormat` reads a text line by line, measures each line against the
// layout of the whole text (left margin, paragraph indent, line width) and
// decides block by block what the lines are: running text to be joined
// (kind 1), a title (2), lines kept as they are (3) or a block on the right
// (4). `AutoFmtConvert` reads from a `VMapText` and writes paragraphs into a
// document object list. `AutoFormatText` is what the script text-field and
// table-cell objects call.
#pragma once

#include <cstdint>
#include <string>

class DocObjOwner;
class DocObjText;
class VMapText;

// One line read and its measures. Percentages are integers, truncated.
struct FormatLine {
    static constexpr uint32_t kCapacity = 512;  // up to 511 bytes and a zero

    char text[kCapacity] = {};
    int32_t indent = 0;      // leading blanks and tabs
    int32_t length = 0;      // bytes, line feed included
    int32_t letters = 0;     // after LineStats: per cent of the line width
    int32_t density = 0;     // letters per cent of the bytes after the indent
    int32_t digits = 0;      // digits per cent of the letters
    int32_t rightRoom = 0;   // room on the right less the indent, per cent
    int32_t widestGap = 0;   // longest run of blanks after the indent, per cent
    int32_t textWidth = 0;   // bytes after the indent, per cent of the width
    int32_t ruleKind = 0;    // 1 a rule of separators, 2 one with "____"
    int32_t framed = 0;      // holds a frame character
    uint32_t position = 0;   // where reading resumes after the line

    // No bytes after the indent but the line end.
    bool IsEmpty() const { return length - indent <= 1; }
    const char* AtIndent() const { return text + indent; }
    bool Contains(const char* what) const;
    // The last byte before the line feed (0 for none).
    char LastByte() const;
};

// A line holds a rule: seven "_", "-", ".", "=" or bytes 0x83 in a row.
bool HasRule(const FormatLine& line);

// Every tab of text becomes blanks up to the next column that is a multiple
// of 8 (at least one); columns count from 0 after the previous line feed.
// From position 0; the text is left at its end.
void ExpandTabs(VMapText& text);

class AutoFormat {
public:
    enum Kind : int32_t { kNone = 0, kRunning = 1, kTitle = 2, kPreformatted = 3, kRightBlock = 4 };

    AutoFormat() = default;
    AutoFormat(const AutoFormat&) = delete;
    AutoFormat& operator=(const AutoFormat&) = delete;

    // The next line from the position into line (its text, length and
    // position); false at the end.
    virtual bool ReadLine(FormatLine& line) = 0;
    virtual void BeginParagraph(int32_t kind);
    virtual void WriteText(const char* bytes, uint32_t n) = 0;
    virtual void PutLine(const char* bytes, uint32_t n);
    // Whether the pending running text may be written before bytes; a line
    // end or a single blank joins the pending text instead. A hyphen that
    // ends the pending text is cut, so a word split at the line end joins.
    virtual bool JoinCheck(const char* bytes, uint32_t n);
    // how 1: no line feed after the pending text; 3 at the end of the text.
    virtual void EndParagraph(int32_t how);
    virtual uint32_t Tell() = 0;
    virtual uint32_t Size() = 0;
    // Finds the left margin, the paragraph indent and the line width; the
    // position is restored.
    virtual void Analyse();
    // Formats the whole text from the position.
    virtual void Convert();
    virtual void Seek(uint32_t position) = 0;
    virtual void Reset();
    virtual int32_t Finish() { return 1; }
    virtual ~AutoFormat() = default;

    // Fills the measures of line from its text and the layout.
    void LineStats(FormatLine& line) const;
    // The text at an article heading's place: "Статья", "[", "О ..." and so.
    static bool IsArticleHeading(const char* text);

    int32_t Margin() const { return margin; }
    int32_t ParagraphIndent() const { return paragraphIndent; }
    int32_t Width() const { return width; }

    // With pseudo-graphics the bytes 0x80-0x8F are separators too.
    bool pseudoGraphics = false;

protected:
    bool IsSeparator(uint8_t b) const;

    // The recognisers: true when they took the line (and maybe more).
    bool ApplyPatterns(const FormatLine& line);
    bool TryRightBlock(const FormatLine& line);
    bool TryTitle(const FormatLine& line);
    bool TryParagraph(const FormatLine& line);
    bool TryLineGroup(const FormatLine& line);
    void EmitPreformatted(const FormatLine& line);

    // Reads and measures the next line; false at the end.
    bool Next(FormatLine& line);
    // Puts the line from its indent (without, when wanted, the line feed).
    void PutFromIndent(const FormatLine& line, bool withLineEnd = true);
    // After an empty line that ended a block: "\n" for it and every empty
    // line after it; reading resumes at the first other line.
    void TakeBlankLines();
    // Empty lines right after a block that ended on its own are passed the
    // same way, so that an empty line is never measured as a block.
    void TakeFollowingBlankLines();
    void BeginUnlessCurrent(int32_t wanted);
    // The line (the position just past it) was wrapped: the next line's
    // first word would not have fitted on it. Texts wrapped without
    // justification have no one line length, so this stands beside it.
    bool IsWrapped(const FormatLine& line);
    // After line running text ends: it is short and was not wrapped.
    bool EndsRunningText(const FormatLine& line);

    int32_t kind = kNone;
    int32_t lineCount = 0;      // lines of the current paragraph
    int32_t margin = 0;         // left margin, columns
    int32_t paragraphIndent = 5;
    int32_t width = 69;         // line width, bytes with the line feed
    int32_t blankLines = 2;     // empty lines just before the current one
    uint32_t textSize = 0;
    std::string pending;        // running text not yet written
};

// Formats a VMapText into paragraphs of a document object list.
class AutoFmtConvert : public AutoFormat {
public:
    // text and target must outlive the formatter; paragraphs go in from index.
    AutoFmtConvert(VMapText& text, DocObjOwner& target, uint32_t index);

    bool ReadLine(FormatLine& line) override;
    void BeginParagraph(int32_t kind) override;
    void WriteText(const char* bytes, uint32_t n) override;
    void EndParagraph(int32_t how) override;
    uint32_t Tell() override;
    uint32_t Size() override;
    void Seek(uint32_t position) override;
    void Reset() override;

    void Rebind(VMapText& text, DocObjOwner& target, uint32_t index);
    // Where the next paragraph goes.
    uint32_t Index() const { return index; }

private:
    // Whether a line feed follows from on (the position is kept).
    bool HasLineEndFrom(uint32_t from);

    VMapText* text;
    DocObjOwner* target;
    uint32_t index;
    DocObjText* current = nullptr;  // the paragraph being filled
    uint32_t noLineEndFrom = UINT32_MAX;  // no line feed from here on
};

// Formats text into target before the object at index (-1: after the last)
// and answers 1. flag has no effect; with convert every line first goes
// through the current database language's code table. The text is changed
// in place (control bytes, tabs).
int AutoFormatText(VMapText& text, DocObjOwner& target, int32_t index, int flag, int convert);
