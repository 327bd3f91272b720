// FindHistory: the latest result lists of a find button, each able to reopen its search, stored with the desktop.
#include "search/FindHistory.h"

#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "database/app/DataBaseHooks.h"

namespace {

// A record starts with u32 length, u32 sequence, u32 id and u16 title length, at offsets 0, 4, 8
// and 12. The title follows at 14, then a u32 list position and the state up to the record's end.
constexpr uint32_t kFixedPart = 4 + 4 + 4 + 2;  // up to the title
// The extra 4 bytes are the list position, so a record with no title and no state takes 18 bytes.
constexpr uint32_t kMinRecord = kFixedPart + 4;

// Shared by all histories: the next GetItemText overwrites the text returned before.
char gItemText[FindHistory::kMaxItemText + 1];

void Put32(std::string& out, uint32_t v) {
    uint8_t b[4];
    byte_order::Put32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

uint32_t Read32(Stream& stream) {
    uint8_t b[4];
    stream.Read(b, 4);
    return byte_order::Get32(b);
}

}  // namespace

// Finds the records by stepping over their lengths. It replaces the entries, so pointers from an
// earlier Latest must not be used afterwards.
void FindHistory::RebuildIndex() {
    index.clear();
    uint32_t size = text.Size();
    uint32_t at = 0;
    // The difference cannot wrap, because a record longer than the rest has ended the loop before
    // at could pass size.
    while (size - at >= kMinRecord) {
        text.Seek(at);
        uint32_t length = text.ReadLong();
        uint32_t sequence = text.ReadLong();
        text.ReadLong();
        uint32_t titleLength = text.ReadShort();
        // A record that does not fit ends the index.
        if (length < kMinRecord + titleLength || length > size - at) break;
        index.push_back({at, sequence, length});
        at += length;
    }
}

// Counts from 0 at the newest. Sequences 5, 9, 7 give 9 for n = 0 and 7 for n = 1. The pointer
// lasts until the index is rebuilt.
const FindHistory::Entry* FindHistory::Latest(uint32_t n) {
    RebuildIndex();
    if (n >= index.size()) return nullptr;
    std::vector<const Entry*> order;
    for (const Entry& e : index) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(),
                     [](const Entry* a, const Entry* b) { return a->sequence > b->sequence; });
    return order[n];
}

bool FindHistory::HasId(uint32_t id) {
    RebuildIndex();
    for (const Entry& e : index) {
        text.Seek(e.offset + 8);
        if (text.ReadLong() == id) return true;
    }
    return false;
}

// Appends a record for the document, then drops old ones until the text fits. Returns 0 without
// adding if its id is still stored or it has no title. A document whose record was dropped is
// added again under its old id.
int FindHistory::AddSearch(HistoryDocument& document) {
    document.button = button;
    if (document.historyId && HasId(document.historyId)) return 0;
    std::string title = document.Title();
    if (title.empty()) return 0;
    // The record keeps the title length in 16 bits.
    if (title.size() > 0xFFFF) title.resize(0xFFFF);
    if (!document.historyId) {
        if (nextId == 0) nextId = 1;  // 0 stands for no id
        document.historyId = nextId++;
    }

    VirtualText state;
    document.WriteState(state);
    state.Seek(0);
    std::string record;
    // Holds the place of the length, which is filled in once the state has been appended.
    Put32(record, 0);
    Put32(record, nextSequence++);
    Put32(record, document.historyId);
    // Low byte first: a title of 300 bytes gives 0x2C, 0x01.
    record += char(title.size() & 0xFF);
    record += char(title.size() >> 8);
    record += title;
    // Kept just for area 0; OpenSearch takes a 0 here as no position to restore.
    Put32(record, document.Area() == 0 ? document.ListPosition() : 0);
    uint32_t stateAt = uint32_t(record.size());
    record.resize(record.size() + state.Size());
    if (state.Size()) state.Read(record.data() + stateAt, state.Size());
    byte_order::Put32(reinterpret_cast<uint8_t*>(record.data()), uint32_t(record.size()));

    uint32_t start = text.Size();
    text.Seek(start);
    text.Write(record.data(), uint32_t(record.size()));
    document.stateOffset = start + stateAt;
    document.stateLength = state.Size();

    while (text.Size() > kMaxText) {
        RebuildIndex();
        if (index.size() <= 1) break;
        // Age goes by sequence, not by place in the text, since OpenSearch renews a sequence
        // without moving its record.
        auto oldest = std::min_element(index.begin(), index.end(),
                                       [](const Entry& a, const Entry& b) { return a.sequence < b.sequence; });
        if (oldest->offset == start) break;  // never the new entry
        text.Seek(oldest->offset);
        text.Erase(oldest->length);
        // Erasing an earlier record moves the new one down. With start 900 and 300 bytes erased at
        // 100, start becomes 600 and stateOffset also drops by 300.
        if (oldest->offset < start) {
            start -= oldest->length;
            document.stateOffset -= oldest->length;
        }
    }
    return 1;
}

uint32_t FindHistory::Fill() {
    RebuildIndex();
    return uint32_t(index.size());
}

// Gives an empty string when n is out of range; longer titles are cut to kMaxItemText bytes.
const char* FindHistory::GetItemText(uint32_t n) {
    gItemText[0] = 0;
    const Entry* e = Latest(n);
    if (!e) return gItemText;
    text.Seek(e->offset + 12);
    uint32_t length = std::min<uint32_t>(text.ReadShort(), kMaxItemText);
    text.Read(gItemText, length);
    gItemText[length] = 0;
    return gItemText;
}

// Restores a document from record n and makes that record the latest. Item numbers shift by this:
// after item 3 is opened, it is item 0.
std::unique_ptr<HistoryDocument> FindHistory::OpenSearch(uint32_t n, HistoryDocumentFactory factory) {
    const Entry* found = Latest(n);
    if (!found) return nullptr;
    // Copied, because the pointer leads into the index and lasts only until the next rebuild.
    Entry e = *found;
    text.Seek(e.offset + 4);
    uint32_t sequence = nextSequence++;
    uint8_t b[4];
    byte_order::Put32(b, sequence);
    // Overwrites the sequence in place, which leaves the position at the id read next.
    text.WriteBytes(b, 4);
    uint32_t id = text.ReadLong();
    uint32_t titleLength = text.ReadShort();
    text.Seek(e.offset + kFixedPart + titleLength);
    uint32_t listPosition = text.ReadLong();
    uint32_t stateAt = e.offset + kFixedPart + titleLength + 4;
    // The state has no length of its own and runs to the record's end. With length 100 and a title
    // of 20 it starts at 14 + 20 + 4 = 38 and takes 62 bytes.
    uint32_t stateLength = e.offset + e.length - stateAt;

    std::unique_ptr<HistoryDocument> document = factory();
    text.Seek(stateAt);
    document->ReadState(text, stateLength);
    document->stateOffset = stateAt;
    document->stateLength = stateLength;
    document->historyId = id;
    document->button = button;
    if (listPosition && document->Area() == 0) document->SetListPosition(listPosition);
    return document;
}

void FindHistory::WriteToStream(Stream& stream) {
    DataBaseHooks& hooks = GetDataBaseHooks();
    uint8_t b[12] = {};
    if (hooks.configOption && hooks.configOption()) {
        // Twelve zero bytes read back as an empty history, so the stream keeps its layout even
        // when nothing is stored.
        stream.Write(b, 12);
        return;
    }
    byte_order::Put32(b, nextId);
    byte_order::Put32(b + 4, nextSequence);
    byte_order::Put32(b + 8, text.Size());
    stream.Write(b, 12);
    text.SaveTo(stream);
}

void FindHistory::Reset() {
    nextId = 0;
    nextSequence = 0;
    text.Clear();
    index.clear();
}

void FindHistory::ReadFromStream(Stream& stream, bool load) {
    if (!load) {
        // Reads the same fields into a scratch text, so the stream moves past the history while
        // this object stays unchanged.
        try {
            VirtualText scratch;
            Read32(stream);
            Read32(stream);
            scratch.LoadFrom(stream, Read32(stream));
        } catch (const Error&) {
            // An old history entry that does not read back is skipped.
        }
        return;
    }
    try {
        nextId = Read32(stream);
        nextSequence = Read32(stream);
        text.LoadFrom(stream, Read32(stream));
        RebuildIndex();
        // An opened entry must become the latest even after a damaged counter.
        for (const Entry& e : index)
            if (e.sequence >= nextSequence && e.sequence != UINT32_MAX) nextSequence = e.sequence + 1;
    } catch (...) {
        // A load that fails midway would leave counters and text that do not belong together, so
        // everything is emptied before the error goes on.
        Reset();
        throw;
    }
}

void FindHistory::CopyText(uint32_t offset, uint32_t length, Stream& out) {
    // Compares by subtraction, as offset + length could overflow; the first test keeps the
    // difference from wrapping. With size 100 and offset 90, a length of 20 exceeds the 10 left
    // and is refused.
    if (offset > text.Size() || length > text.Size() - offset) ThrowError(600, 0);
    std::vector<uint8_t> bytes(length);
    text.Seek(offset);
    if (length) text.Read(bytes.data(), length, MustFill::Yes);
    if (length) out.Write(bytes.data(), length);
}
