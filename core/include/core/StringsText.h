// String texts and their cursors.
//
// The texts of a document's paragraphs (and of its other parts) lie one
// after the other in one paged text, a `StringsText`; each part owns one
// string of it through a cursor. `MapStringsUser` reads and navigates its
// string as a stream of its own; `StringsUser` also edits it and keeps the
// starts of all later strings right. The text's own position is shared by
// all cursors, so every cursor operation first seeks the text to
// stringStart + offset.
//
// Bytes with a meaning inside a string:
//   0  opens a marked run of the first kind (a marker byte)
//   1  closes the run of the first kind
//   4  opens a marked run of the second kind (a marker byte)
//   5  closes the run of the second kind
//   10, 13, 14  end lines
// Marker bytes are numbered from 0 in text order within their string; the
// markup state after some bytes is two bits: bit 0 set by 0 and cleared by 1,
// bit 1 set by 4 and cleared by 5.
//
// Invariants: the strings of the cursors in a text's list lie in the text in
// list order; a change of one string's length moves the start of every later
// cursor by the same amount and touches no earlier one.
//
// One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/VirtualText.h"

class StringsText;
class StringsUser;

// The place a word anchor was taken at: the hashes of the next eight words
// (0 for missing words), the cursor's offset in its string and the length
// from there to the end of the last word hashed, plus one.
struct WordAnchorRecord {
    uint32_t hashes[8] = {};
    uint32_t offset = 0;
    uint16_t length = 0;
};

// The context every text-walk callback receives begins with these two
// string offsets; reaching them reports events 3 and 4. Callers derive
// their own context from it.
struct TextWalkContext {
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    uint32_t p3 = kNone;
    uint32_t p4 = kNone;
};

// A walk callback: bytes (null but for event 0), a length (or a marker
// number, a mark's value or index), the context and the event. Nonzero
// stops the walk.
using TextWalkCallback = int (*)(const uint8_t* bytes, uint32_t length, TextWalkContext* context, int event);

class MapStringsUser : public Stream {
public:
    // A cursor reading length bytes at start of text (null: detached).
    MapStringsUser(VMapText* text, uint32_t start, uint32_t length)
        : stringStart(start), stringLength(length), text(text) {}
    MapStringsUser(const MapStringsUser&) = delete;
    MapStringsUser& operator=(const MapStringsUser&) = delete;

    // Reads from the offset, cut to the rest of the string; mustFill as the
    // text does it (604).
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    // A reading cursor cannot write: 600.
    uint32_t Write(const void* buffer, uint32_t n) override;
    // Read without moving the offset.
    uint32_t ReadDirect(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    // Makes the string's bytes available, then offset = min(p, length).
    void Seek(uint32_t p) override;
    uint32_t Tell() override { return offset; }
    uint32_t Size() override { return stringLength; }

    // The next byte, advancing; 604 at the end of the string.
    uint8_t GetChar();
    // Overwrites the next byte, advancing; 604 at the end of the string.
    void PutChar(uint8_t b);
    // Line ends (10, 13, 14) / marker bytes (0, 4) among the first n bytes;
    // the offset stays.
    uint32_t CountLines(uint32_t n);
    uint32_t CountStrings(uint32_t n);
    // Just after the k-th line end (0: the string start). 600 when fewer.
    void SeekLine(uint32_t k);
    // Just after marker byte number k (from 0). 600 when there is none.
    void SeekString(uint32_t k);
    // Onto the next line end before limit (cut to the string end), answering
    // it; with passLF only CR and 14 stop. None: 0, the cursor at the limit.
    uint8_t SeekLineEnd(uint32_t limit, int passLF);
    // Onto the next (backward: previous) b, answering the distance moved;
    // none: 0 with the cursor at the string end (start).
    uint32_t SeekChar(uint8_t b, int backward);
    // Onto the first byte from the cursor that is in set (NUL-terminated),
    // answering it; none: 0 with the cursor at the end.
    uint8_t CompareAt(const char* set);
    // CompareAt that also stops at bytes 0 and 1; none: 255.
    uint8_t SeekAnyOf(const char* set);
    // The markup state after the first n bytes; the offset stays.
    int MarkupStateAt(uint32_t n);

    // The text walk from the cursor to string offset limit (-1: the string
    // end). Reports runs of ordinary bytes as event 0 (split at text marks
    // and at p3/p4), text marks as their code (value inside a run, index in
    // the mark table at a markup byte), p3/p4 as 3/4, byte 0 as event 1 and
    // byte 4 as 5 with their marker number, byte 1 as 2 and byte 5 as 6 with
    // the number of the last marker byte before them; bytes 2 and 3 pass
    // silently. Answers the line end that stopped it (cursor after it), 1
    // when the callback stopped it, 0 at the string end or the limit.
    int ForEachString(TextWalkCallback callback, TextWalkContext* context, int32_t limit);
    // From the cursor to the string end: removes the bytes below 32 but TAB
    // and LF (the string and the text shrink) and calls callback for every
    // non-empty LF-separated piece of each page.
    void ForEachLine(const std::function<void(char* bytes, uint32_t length)>& callback);
    // Writes the whole string to stream; the offset stays.
    void CopyTo(Stream& stream);
    // Inserts up to n bytes from this cursor's offset (cut to the rest of
    // the string) into other's string at other's offset; neither offset
    // moves. Errors: other's.
    void MoveTo(StringsUser& other, uint32_t n);
    // Fills record from the first eight words after the cursor, walking at
    // most count bytes (the walk may pass the string end); answers the
    // number of words. Errors: 600 without a registered word splitter.
    int HashWords(WordAnchorRecord& record, uint32_t count, LanguageSpecificInfo* language);

    // Sets the length; the offset is clamped.
    void SetLength(uint32_t n);
    // Makes view a second text over the pages, marks and size of other's
    // text with its own position, and this cursor read other's string
    // through it, so that reading leaves the shared position alone.
    // Requires: view and other's text outlive this cursor's use of them.
    void InitFrom(VMapText& view, MapStringsUser& other);

    VMapText* Text() const { return text; }
    uint32_t Start() const { return stringStart; }
    uint32_t Length() const { return stringLength; }

protected:
    // Makes the string available and seeks the text to the cursor.
    void ReSeek();
    // The string's length changed by delta bytes at the cursor.
    virtual void LengthChanged(int64_t /*delta*/) {}
    // Reads the string bytes [from, to) into out.
    void ReadRange(uint32_t from, uint32_t to, uint8_t* out);
    // Moves to the first byte from the offset that is in set (or 0 or 1 with
    // stopAtMarks) and answers it; none found: to the end, answering none.
    uint8_t SeekToByteIn(const char* set, bool stopAtMarks, uint8_t none);

    uint32_t stringStart = 0;   // offset of the string in the text
    uint32_t stringLength = 0;  // bytes of the string
    uint32_t offset = 0;        // cursor inside the string, 0 to stringLength
    VMapText* text = nullptr;   // null when detached
};

// A cursor that owns its string: writes insert, and the destructor erases
// the string while its text lives.
class StringsUser : public MapStringsUser {
public:
    // An unplaced cursor (no text, not linked).
    StringsUser() : MapStringsUser(nullptr, 0, 0) {}
    // A start beyond the text's size becomes the size; linked at the end of
    // the text's list.
    StringsUser(StringsText* text, uint32_t start, uint32_t length);
    // Erases the string from its text and unlinks; errors are swallowed.
    ~StringsUser() override;

    // Inserts at the cursor, advancing; later cursors shift.
    uint32_t Write(const void* buffer, uint32_t n) override;
    // Inserts at the cursor without advancing.
    uint32_t WriteDirect(const void* buffer, uint32_t n) override;
    void InsertChar(uint8_t b);
    // Deletes up to n bytes at the cursor (cut to the rest of the string).
    virtual void Erase(uint32_t n);
    // Offset 0, then erases the whole string.
    virtual void Clear();

    // Gives an unplaced cursor its text (not linked yet; Relink links it).
    void SetText(StringsText* owner);
    // Sets the length (offset clamped) and starts the string where after's
    // ends (0 when after is null); with move the cursor is relinked right
    // behind after (at the head when null).
    void Relink(uint32_t length, StringsUser* after, int move);
    // Unlinks the cursor and clears it (no text, start, length and offset
    // 0), so that destroying it erases nothing.
    void Release();
    // The text, or null when detached.
    StringsText* GetStringsText() const;
    void SetStart(uint32_t start) { stringStart = start; }
    StringsUser* Next() const { return next; }

protected:
    void LengthChanged(int64_t delta) override;
    // Adds delta to the start of every later cursor.
    void ShiftFollowing(int64_t delta);
    uint32_t Insert(const void* buffer, uint32_t n, bool advance);
    void Unlink();
    void LinkAfter(StringsUser* after);

private:
    friend class StringsText;
    StringsUser* next = nullptr;
    StringsUser* previous = nullptr;
};

// The text together with its cursor list.
class StringsText : public VirtualText {
public:
    StringsText() = default;
    // Detaches every cursor (so their destructors erase nothing), then frees
    // the marks and pages.
    ~StringsText() override;

    StringsUser* First() const { return first; }

private:
    friend class StringsUser;
    StringsUser* first = nullptr;
    StringsUser* last = nullptr;
};

// A string text filled from stored compressed blocks (core/CompressText.h):
// the first block is unpacked at once, later ones are kept packed and
// unpacked only when reading, erasing, a word walk or SeekAt reaches them.
// Its size counts the bytes still packed (pending).
class StringsTextFromCompress : public StringsText {
public:
    StringsTextFromCompress();
    ~StringsTextFromCompress() override;

    // Reads a stored text: blocks whose first 4 bytes give the total length
    // of the text, up to an end header or that length. The modified flag is
    // cleared. Errors: 601 with 28 (a header whose lengths cannot be a
    // block), 31 (check value), 30 (a block that unpacks to another
    // length); 652; the stream's.
    void Load(Stream& stream);

    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    uint32_t Write(const void* buffer, uint32_t n) override;
    void Seek(uint32_t p) override;
    void Erase(uint32_t n) override;
    void Clear() override;
    void ForEachWord(uint32_t count, WordSink sink, LanguageSpecificInfo* language, int upcase, uint32_t* counter,
                     int wordsOnly, void* user, WordWalkControl* control = nullptr) override;
    void SeekAt(uint32_t p, uint32_t length) override;

    uint32_t Pending() const { return pending; }
    bool HoldsWorkBuffers() const { return stored != nullptr; }

private:
    // Unpacks held blocks until the bytes before end are unpacked.
    void MakeAvailable(uint64_t end);
    void UnpackNext();
    void AllocateWork();
    void FreeHeld();
    // Reads, checks and unpacks one block into unpacked; answers its full
    // length, 0 at an end header.
    uint32_t ReadBlock(Stream& stream, uint8_t header[6]);

    uint32_t pending = 0;                  // bytes of the text still packed
    std::unique_ptr<VirtualText> held;     // packed blocks with their headers; null when none
    uint32_t heldAt = 0;                   // the next held block
    std::unique_ptr<uint8_t[]> stored;     // work buffers, 65000 bytes each
    std::unique_ptr<uint8_t[]> unpacked;
    std::unique_ptr<uint8_t[]> work;
};

// Byte helpers of the walks and the layout.
// Bytes up to the first 0, TAB or blank (n when none).
uint32_t SpanNonBlank(const uint8_t* buffer, uint32_t n);
// Leading bytes that are 0, TAB or blank.
uint32_t SpanBlank(const uint8_t* buffer, uint32_t n);
// The first byte from 0x80 to 0x8F, or buffer + n.
const uint8_t* FindMarkupByte(const uint8_t* buffer, uint32_t n);
// The markup state after the buffer, starting from state.
int MarkupState(const uint8_t* buffer, uint32_t n, int state);
