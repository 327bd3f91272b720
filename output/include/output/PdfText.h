// The words of a PDF file's pages for the word index.
//
// The reader is deliberately small: it scans the file byte by byte for
// keywords, follows the trailers and cross-reference tables to the root,
// walks the page tree, decodes each page's single content stream (plain,
// "/FlateDecode" or "/LZWDecode") and turns the literal strings shown between
// "BT" and "ET" into words. Keywords of an object must lie within 399 bytes
// of its start; hexadecimal strings, arrays of content streams and
// cross-reference streams are not read.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "core/VirtualText.h"

class BufferedFile;

// An object: number and generation; (-1, 0) is none.
struct PdfRef {
    int64_t number = -1;
    int64_t generation = 0;
    bool operator==(const PdfRef&) const = default;
};

class PdfReader {
public:
    static constexpr int kMaxSections = 10;
    static constexpr int kMaxFrames = 20;
    // Keywords must be complete within this many bytes.
    static constexpr int kWindow = 399;

    // States of the walk.
    enum State { kRoot = 0, kNode = 1, kPage = 2, kContents = 3, kLength = 4, kStart = 5 };

    explicit PdfReader(BufferedFile& file);

    // Leaves the file just after the keyword; kErrTypeNoKeyword when a 400th
    // byte would be needed; 650 at the end of the file.
    void FindToken(const char* keyword);
    void SkipBlanks();
    void SkipToDigit();
    // A non-negative number, or -1 when the first byte is no digit; the byte
    // after the digits is consumed.
    int64_t ReadNumber();
    PdfRef ReadReference();
    int64_t AddXrefOffset(int64_t offset);
    PdfRef PopObject();

    // Records the cross-reference sections and the root.
    void ReadTrailer();
    // Locates the top frame's object (ref); the new state, or 5 when the
    // generation differs.
    int ReadXref(PdfRef ref);
    // The next object of the walk, or (-1, 0) at its end.
    PdfRef NextPageContents();
    // With the file at a stream object: 0 with the data ready, 1 when its
    // filter is not read.
    int ReadStream();

    PdfRef Root() const { return root; }
    int64_t Section(int i) const { return sections[i]; }
    int State() const { return state; }
    // The current stream's text (up to its first zero byte).
    const char* StreamText() const { return reinterpret_cast<const char*>(stream.get()); }
    uint32_t StreamLength() const { return streamLength; }

private:
    struct Frame {
        PdfRef ref;
        int64_t taken = 0;   // references already followed
        int state = 0;
        int64_t offset = -1; // -1: not located yet
    };

    int ReadByte();
    void StepBack();
    void SeekTo(int64_t offset);
    // FindToken where a missing keyword (or the end of the file) only means
    // "not there".
    bool TryFindToken(const char* keyword);
    void SkipEntry();
    int PushFrame(PdfRef ref);
    int TypeTest(int64_t offset);

    BufferedFile& file;
    uint32_t fileSize;
    int64_t sections[kMaxSections] = {};
    int sectionCount = 0;
    PdfRef root;
    Frame frames[kMaxFrames];
    int depth = 0;
    int state = kStart;
    // Page-tree nodes and pages already entered: one met again (a cycle,
    // kids shared over and over) ends the reading.
    std::set<std::pair<int64_t, int64_t>> visited;
    std::unique_ptr<uint8_t[]> stream;
    uint32_t streamLength = 0;
};

class PdfText {
public:
    static constexpr int kMaxWord = 999;

    PdfText(const char* text, uint32_t length);

    // What NextOperator answers besides the table's 0-10.
    enum : int {
        kString = 11,            // "(" of a string shown otherwise
        kEnd = 12,               // the end of the text
        kNextLineString = 13,    // "(" of a string shown with "'"
        kSpacedLineString = 14,  // "(" of a string shown with '"'
    };

    // Operator index 0-10, one of the values above for "(" (the position
    // after it) or the end of the text.
    int NextOperator();
    // The operand before the operand position, read backwards.
    double ReadOperand();
    // The next word into word (kMaxWord + 1 bytes): 1, or -1 at the end.
    int Extract(char* word);

private:
    void Apply(int op);
    // Which operator shows the string opened at open.
    int ShowingOperator(uint32_t open) const;

    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    double leading = 0, fontSize = 0, charSpacing = 0, spacing = 0, wordSpacing = 0, scaling = 100;
    double x = 0;
    const char* text;
    uint32_t length;
    uint32_t pos = 0;
    uint32_t operandPos = 0;
    bool inTextObject = false;
    bool inString = false;
    bool inEscape = false;
};

// Reads the file's words, upper-cased in ASCII, to sink as (word, number
// from 1, 0, 0, user). 0 when the page tree was walked to its end, 1 when
// the file's structure stopped the reading. File errors and UnpackError pass
// to the caller.
int ReadPdfText(const char* fileName, WordSink sink, void* user);

// Makes attached PDF files add their words to the word index. A program
// that indexes calls it once at start-up.
void RegisterPdfTextReader();
