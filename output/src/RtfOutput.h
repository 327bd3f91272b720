// The output state of one RTF writing run: a line buffer of at most 255
// characters before its CR LF, the open groups, the paragraph state, the
// line-draw mode, the table depth and the colour table, with the primitives
// both RTF writers build on. The header (font table with the display
// styles' faces, style sheet, colour table) is written at creation.
//
// Blanks: a control word ends with a blank that stays pending; the next
// control word or closing brace takes it back ("\b\i ", "\f1}"), while an
// opening brace or text keeps it. No escape is ever split across lines.
//
// Stream errors propagate as the stream's Error; Finish, which runs on
// every way out of an entry point, then answers 0.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docmodel/RtfHooks.h"

class Stream;
struct RtfColorTable;

// The face of font 7, which carries the box-drawing characters.
extern const char kRtfLineDrawFont[];

// Colours sorted by red, green, blue, each once. The RTF number of a colour
// is its place plus 1; 0 is the automatic colour.
class ColorTable {
public:
    struct Rgb {
        uint8_t red, green, blue;
    };
    // Nothing when present. Errors: 652.
    void Add(uint8_t red, uint8_t green, uint8_t blue);
    void AddAll(const RtfColorTable& colors);
    // The colour's number; 0 when absent.
    uint32_t Find(uint8_t red, uint8_t green, uint8_t blue) const;
    uint32_t Count() const { return uint32_t(entries.size()); }
    const Rgb& At(uint32_t i) const { return entries[i]; }

private:
    std::vector<Rgb> entries;
};

// The font of a display style as the writer needs it.
struct RtfStyleFont {
    std::string face;
    int points = 0;  // height in points
    int bold = 0, italic = 0, underline = 0, strikeOut = 0;
    uint8_t red = 0, green = 0, blue = 0;
};

class RtfOutput : public RtfSink {
public:
    static constexpr uint32_t kLineSize = 256;
    // The display style of each paragraph style (0 Normal .. 5 Context).
    static const int kStyleDisplayStyle[6];

    // Writes the header; the colour table takes colors (may be null) and
    // the display styles' colours. Errors: the stream's.
    RtfOutput(Stream& target, const RtfColorTable* colors);
    // Only the header's colour collection differs: several caches.
    RtfOutput(Stream& target, const std::vector<const RtfColorTable*>& colors);
    RtfOutput(const RtfOutput&) = delete;
    RtfOutput& operator=(const RtfOutput&) = delete;
    ~RtfOutput() override;

    void OpenGroup();
    void CloseGroup();
    void WriteControl(int word);
    // Errors: 600 for a negative n.
    void WriteControlNumber(int word, int32_t n);
    void WriteControlSwitch(int word, int on);
    void WriteIgnorableControl(int word);
    void WriteText(const char* bytes, uint32_t length);
    void WriteText(const std::string& text) { WriteText(text.data(), uint32_t(text.size())); }
    void WriteNumber(uint32_t n);
    void WriteFieldSwitch(char letter);
    void FlushLine();
    void SetParagraphStyle(int style, int alignment);
    void ResetParagraphState() { style = alignment = -1; }
    void SetLineDrawMode(int on, int markers);
    void ResetLineDrawMode() { lineDraw = -1; }
    void WritePageMarker(uint32_t typeCode);
    void WriteEndMarker();
    // Every byte of the stream from its start as two upper-case hex digits.
    void WriteHexBlock(Stream& stream);
    void WriteHexBytes(const uint8_t* bytes, uint32_t n);
    // A HYPERLINK field up to its result's text; nothing (and 0) when both
    // target and location are empty, else 1 and EndHyperlink closes it.
    int WriteHyperlink(const char* target, const char* tooltip, const char* location, int newWindow);
    void EndHyperlink();
    // The character format of a display style; "\cf" only once the colour
    // table is written.
    void WriteCharFormat(int displayStyle);
    // The colour's number, 0 (automatic) when it is not in the table.
    uint32_t FindColor(uint8_t red, uint8_t green, uint8_t blue) const;
    // Closes every open group and flushes the line. Errors: the stream's.
    void CloseAll();
    // Closes the groups, flushes, frees the colour table. Answers the last
    // write's result, 0 when writing failed. Never throws.
    int Finish();

    // Writes an object run of owner (Part of a database document when
    // field is nonzero: the "#T" marker with it). first: no "\par\par" before.
    void WritePart(class DocObjOwner& owner, uint16_t startObject, uint32_t startOffset, uint16_t endObject,
                   uint32_t endOffset, uint16_t field, int first, const RtfWriteContext& context);

    int tableDepth = 0;
    int inlineObject = 0;

private:
    void Header(const std::vector<const RtfColorTable*>& colors);
    void Reserve(uint32_t n);
    void DropPendingBlank();
    void Put(const char* bytes, uint32_t n);
    void Emit(const char* bytes, uint32_t n);
    void PutControlName(int word);

    Stream* target;
    char line[kLineSize + 2];  // and the CR LF
    uint32_t fill = 0;
    int groups = 0;
    bool blankPending = false;
    bool failed = false;
    int style = -1, alignment = -1, lineDraw = -1;
    std::unique_ptr<ColorTable> colors;
    bool colorsWritten = false;
    uint32_t lastWrite = 0;
};

// The font of display style (7 reads 6) for the writer.
RtfStyleFont RtfFontOfStyle(int displayStyle);
