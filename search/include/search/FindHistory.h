// The history of a find button (2210 search cards, 2220 natural language):
// the latest result lists, each able to reopen exactly as it was. Kept in
// one paged text under 64 KB and saved in the desktop file.
//
// Record in the history text (little-endian):
//   u32    length of the record, this field included
//   u32    sequence number; the highest is the latest search
//   u32    history id of the result list
//   u16    title length T, then T bytes of title (no NUL)
//   u32    visible position of the first document list (0: none)
//   ...    the result document's state (its field set), to the record's end
//
// Desktop block: u32 id counter, u32 sequence counter, u32 text length, then
// the text. The history is outside input once read back: records that do
// not fit end the index, and nothing is read outside the text.
//
// The result document and the toolbar combo live above this library; the
// document is reached through HistoryDocument. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/VirtualText.h"

class Stream;

// A result document as the history sees it.
class HistoryDocument {
public:
    virtual ~HistoryDocument() = default;
    virtual std::string Title() = 0;
    virtual uint16_t Area() = 0;
    // The visible position of the first document list of its text; 0: none.
    virtual uint32_t ListPosition() = 0;
    virtual void SetListPosition(uint32_t position) = 0;
    // Writes / reads its field set; ReadState gets the state's length.
    virtual void WriteState(Stream& stream) = 0;
    virtual void ReadState(Stream& stream, uint32_t length) = 0;

    uint16_t button = 0;       // the find button's control id
    uint32_t historyId = 0;    // 0: not in a history yet
    uint32_t stateOffset = 0;  // where its state lies in the history text
    uint32_t stateLength = 0;
};

using HistoryDocumentFactory = std::unique_ptr<HistoryDocument> (*)();

class FindHistory {
public:
    static constexpr uint32_t kMaxText = 65536;  // trimmed above this
    static constexpr uint32_t kMaxItemText = 511;

    explicit FindHistory(uint16_t button) : button(button) {}
    FindHistory(const FindHistory&) = delete;
    FindHistory& operator=(const FindHistory&) = delete;

    // Remembers document; 0 when nothing was added (already there, or no
    // title).
    int AddSearch(HistoryDocument& document);
    // The number of entries (rebuilds the index).
    uint32_t Fill();
    // The title of the n-th latest entry, at most 511 bytes, in a buffer
    // shared by every history until the next call; "" past the end.
    const char* GetItemText(uint32_t n);
    // A new document made by factory from the n-th latest entry, which
    // becomes the latest; null past the end. Errors: the document's.
    std::unique_ptr<HistoryDocument> OpenSearch(uint32_t n, HistoryDocumentFactory factory);

    // Under the option "config" the block is empty.
    void WriteToStream(Stream& stream);
    // With load the block replaces the history; a failure empties it and
    // passes on. Without load the block is passed over, errors dropped.
    void ReadFromStream(Stream& stream, bool load);

    uint32_t TextSize() { return text.Size(); }
    // Appends length bytes of the text from offset to out. Errors: 600 past
    // the text's end; out's.
    void CopyText(uint32_t offset, uint32_t length, Stream& out);
    uint16_t Button() const { return button; }

private:
    struct Entry {
        uint32_t offset;
        uint32_t sequence;
        uint32_t length;
    };
    void RebuildIndex();
    // The entry at sequence rank n (0 = latest); null past the end.
    const Entry* Latest(uint32_t n);
    bool HasId(uint32_t id);
    void Reset();

    uint16_t button;
    VirtualText text;
    uint32_t nextSequence = 0;
    uint32_t nextId = 0;
    std::vector<Entry> index;  // ordered by offset
};
