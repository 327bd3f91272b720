// Paged texts.
//
// A text of any length is held as a chain of 4 KB pool pages, each filled
// only partly (its fill, 0 to 4096 bytes, always at the page start), so that
// inserting or deleting bytes touches one or two pages instead of moving the
// whole text. `VMapText` is a stream over such a page table with a position
// that can be read, overwritten and sought; `VirtualText` owns its pages and
// adds insertion and deletion. A table of text marks (`gsTable`) can travel
// beside a text; insertion and deletion here do not move the marks, the
// owners that place them keep their offsets right.
//
// Position: the absolute byte offset (position), the index of the current
// page entry (page) and the offset inside it (offset, 0 to that page's
// fill). A position exactly at the end of a page is normally held as
// offset = fill of that page, not as offset 0 of the next one; every
// operation accepts both forms.
//
// Errors: 604 reads past the end with mustFill and byte access past the page
// chain; 609 ("Document is too large") a seek or read that walks past the
// last page entry; 600 insertion or deletion through a plain `VMapText`;
// 617 and 652 from the pool and the tables.
#pragma once

#include <cstdint>
#include <functional>

#include "core/Arrays.h"
#include "core/PagedArray.h"
#include "core/Stream.h"

// One text mark: a code with a value at a text offset. Records are kept as
// 10 packed bytes.
#pragma pack(push, 1)
struct gsPtr {
    uint32_t offset;  // text offset
    uint16_t code;    // meaning given by the owner (context hits, anchors, ...)
    uint32_t value;
};
#pragma pack(pop)
static_assert(sizeof(gsPtr) == 10, "text marks are 10-byte records");

// The marks of a text, sorted and unique by (offset, code), both unsigned.
// Keys for Find and InsertSorted are gsPtr records (value ignored).
class gsTable : public Core<gsPtr, 10, 1> {
public:
    int Compare(const void* key, const gsPtr& element) const override;
};

// Language block of a volume; the word splitter's tables live there.
class LanguageSpecificInfo;

// Receives each word of a word walk: the NUL-terminated word (the callee may
// change it in place; valid during the call only), its position, its kind
// (0 word, 1 number, 2 date), the caller's word counter before the call, and
// the caller's pointer.
using WordSink = void (*)(char* word, int32_t position, int kind, uint32_t wordNumber, void* user);

// Lets a sink end a word walk after the word it was given, and tells it
// where that word ends in the text.
struct WordWalkControl {
    int stop = 0;          // set by the sink: no word after this one
    uint32_t wordEnd = 0;  // position just past the last byte of the word being reported
};

class VMapText : public Stream {
public:
    // The full-text word splitter, which the database engine registers at
    // start-up; it runs the walk of ForEachWord over the text.
    using WordSplitter = void (*)(VMapText& text, uint32_t count, WordSink sink, LanguageSpecificInfo* language,
                                  int upcase, uint32_t* counter, int wordsOnly, void* user,
                                  WordWalkControl* control);
    static void SetWordSplitter(WordSplitter splitter);

    // A text over an existing page table (entries of 4 bytes: handle, fill)
    // and mark table; position 0. Requires: both outlive the text (marks may
    // be null).
    VMapText(PagedArray* pages, uint32_t size, gsTable* marks);
    VMapText(const VMapText&) = delete;
    VMapText& operator=(const VMapText&) = delete;

    // Copies n bytes from the position, advancing; n is cut to the rest of
    // the text, or with mustFill the shortfall raises 604. Errors: 604, 609.
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    // A plain text cannot insert: 600.
    uint32_t Write(const void* buffer, uint32_t n) override;
    // Moves to p, walking from the nearer of the position and the start.
    // Errors: 609.
    void Seek(uint32_t p) override;
    uint32_t Tell() override { return position; }
    uint32_t Size() override { return size; }

    // Deletes n bytes at the position; a plain text raises 600.
    virtual void Erase(uint32_t n);
    // Frees all pages; size and position 0.
    virtual void Clear();
    // Word walk over count bytes from the position (the registered splitter;
    // 600 when none is registered). control may be null.
    virtual void ForEachWord(uint32_t count, WordSink sink, LanguageSpecificInfo* language, int upcase,
                             uint32_t* counter, int wordsOnly, void* user, WordWalkControl* control = nullptr);
    // Seek; texts that unpack lazily make the range available first.
    virtual void SeekAt(uint32_t p, uint32_t /*length*/) { Seek(p); }

    // Word anchors: places remembered by the hashes (WordHash) of the eight
    // words that follow them, cut as the word index cuts them (words only,
    // not upper-cased), through ForEachWord.
    //
    // Hashes the first eight words within count bytes from the position
    // (0 for missing words); answers how many, and in *end the position
    // just past the last of them (the start when none). The position is
    // left undefined. Errors: 600 without a registered splitter.
    int HashWords(uint32_t hashes[8], uint32_t count, LanguageSpecificInfo* language, uint32_t* end = nullptr);
    // Searches from the position to limit (cut to the size) for eight
    // consecutive words with the given hashes, a failed partial match going
    // on from its longest tail that can still begin one; a record with
    // fewer words (zeros at its end) matches only the last words before the
    // limit. Found: the position is on the first word, answer 1; else 0.
    int FindHashedWords(const uint32_t hashes[8], uint32_t limit, LanguageSpecificInfo* language);

    // Positions at p by walking from the first page. Errors: 609.
    void Rewind(uint32_t p);
    // Writes each page's used bytes in order.
    void SaveTo(Stream& stream);
    // Clears the text and reads n bytes (mustFill) into full pages, telling
    // progress the byte count including each piece before reading it;
    // position 0, modified cleared.
    void LoadFrom(Stream& stream, uint32_t n, const std::function<void(uint32_t)>& progress = {});
    // Writes up to n bytes from the position, advancing; a text that
    // unpacks lazily makes them available first. Errors: 609; the
    // unpacking's.
    void CopyTo(Stream& stream, uint32_t n);
    // Overwrites up to the end of the text and hands the rest to Write
    // (insertion at the end for a `VirtualText`; 600 for a plain text).
    void WriteBytes(const void* buffer, uint32_t n);

    // The byte at the position, advancing; 0 at the end of the text.
    uint8_t ReadByte();
    // Little-endian values at the position, advancing. Errors: 604.
    uint16_t ReadShort();
    uint32_t ReadLong();
    // At the end of the text appends (in place while the page has room for
    // 4 more bytes); inside it inserts.
    void PutByte(uint8_t b);
    // Replaces the byte at the position and advances; nothing at the end.
    // Errors: 604.
    void OverwriteByte(uint8_t b);
    // Overwrite 2 or 4 bytes at the position, growing the text at its end.
    void WriteShort(uint16_t v);
    void WriteLong(uint32_t v);
    // Forward: just past the next b (a b that ends a page leaves the
    // position at the start of the next page), answering the distance moved;
    // to the end when there is none. Backward: onto the previous b,
    // answering the distance; to 0 answering 0 when there is none.
    // Errors: 609.
    uint32_t SkipToByte(uint8_t b, int backward);
    // To the first byte within n that is in set (NUL-terminated), answering
    // it; 0 with the position at the end of the range when none.
    uint8_t SeekAnyOf(const char* set, uint32_t n);
    // Skips blanks and reads an unsigned decimal number; the first byte that
    // is not a digit is consumed.
    uint32_t ReadNumber();
    // Two hexadecimal digits (others count as 0), high nibble first.
    // Errors: 604.
    uint8_t ReadHexByte();
    // From the position to the end: removes the bytes below 32 other than
    // TAB and LF from every page and calls callback (may be empty) for every
    // non-empty LF-separated piece of each page, which it may change in
    // place; then position 0.
    void ForEachLine(const std::function<void(char* bytes, uint32_t length)>& callback);
    // Crc16 over the text's bytes in order, from start.
    uint16_t Crc16(uint16_t start);

    // Page entries: fill and memory (a page is given one on first need).
    uint32_t PageCount() const { return pages->Count(); }
    uint16_t Fill(uint32_t i) const { return pages->Get16(i, 2); }
    void SetFill(uint32_t i, uint16_t fill) { pages->Set16(i, 2, fill); }
    uint8_t* PageData(uint32_t i) { return pages->PageAddress(i); }

    uint32_t size = 0;         // total length in bytes
    uint32_t position = 0;     // absolute position
    uint32_t offset = 0;       // position inside the current page
    uint32_t page = 0;         // index of the current page entry
    uint32_t flag = 1;         // kept for the owners
    PagedArray* pages;         // the page table; entries {u16 handle, u16 fill}
    uint32_t modified = 0;     // set by every change of the bytes
    gsTable* marks;            // marks that go with the text, or null

protected:
    // Reads k bytes straight from the page when they lie within its bytes;
    // else through Read (must fill). Errors: 604.
    void ReadValue(uint8_t* bytes, uint32_t k);
    // Overwrites k bytes in place when they stay within the page's bytes or
    // extend the last page; else through WriteBytes.
    void WriteValue(const uint8_t* bytes, uint32_t k);
    // Steps from the end of a page to the start of the next before reading
    // or writing there. Errors: code when the chain ends.
    void StepPage(int32_t code);
};

// A text that owns its pages and marks and can insert and delete.
class VirtualText : public VMapText {
public:
    VirtualText() : VMapText(&ownPages, 0, &ownMarks) {}

    // Inserts n bytes at the position; position and size grow by n. A
    // failure (617, 652, 609 past 4 GB) leaves the text unchanged.
    uint32_t Write(const void* buffer, uint32_t n) override;
    // Deletes n bytes at the position (cut to the rest); emptied pages go
    // back to the pool. Pages are never merged.
    void Erase(uint32_t n) override;
    // Removes page entry i, keeping the current page index on the same page.
    void RemovePage(uint32_t i);

private:
    PagedArray ownPages{2};
    gsTable ownMarks;
};

// Last occurrence of b among n bytes, or null.
const uint8_t* ReverseFindByte(const void* buffer, uint32_t n, uint8_t b);
// Removes bytes below 32 other than TAB and LF; returns the new length.
uint32_t StripControlBytes(void* buffer, uint32_t n);
// Copies text without leading and trailing bytes up to 32 into out (room for
// strlen(text) + 1); returns out.
char* TrimBlanks(char* out, const char* text);
// h = byte + h * 314 + 28 over the bytes (signed), modulo 2^32; 0 becomes
// 61680. Stored in word anchors: the formula must not change.
uint32_t WordHash(const char* word);
