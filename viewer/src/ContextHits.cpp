// Which context-query terms are highlighted: CntIDs, the program-wide table of (key, term) per list of found
// documents, and CntBtn, the toolbar combo that toggles them.
#include "viewer/ContextHits.h"

#include <algorithm>
#include <cstring>

#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "gui/ShellServices.h"
#include "gui/Window.h"
#include "platform/messages.h"
#include "search/ContextCondition.h"
#include "viewer/ScreenDoc.h"

namespace {

// Keeps one sorted list of (key, term) pairs in which a key's terms form one unbroken run, found
// by binary search. ToggleContextTerm copies a run out, flips one term and puts the run back;
// Write and Read move the list to and from a stream. The combo's ItemCount asks the window for its
// document and packs the term texts into a buffer that ItemText reads, so ItemCount has to run
// first.
bool Before(const CntId& a, const CntId& b) { return a.key != b.key ? a.key < b.key : a.term < b.term; }

// The shared buffer that item texts are handed out in.
char gItemText[256];

}  // namespace

// ---- The table ----

CntIDs& CntIDs::Table() {
    static CntIDs table;
    return table;
}

// The list is ascending, so its last entry holds the largest key. A key counts as taken once
// SetIds has stored a term for it; two calls with nothing stored in between give the same number.
int32_t CntIDs::NewKey() const { return entries.empty() ? 1 : entries.back().key + 1; }

void CntIDs::GetIds(int32_t key, std::vector<int32_t>& out) const {
    out.clear();
    auto it = std::lower_bound(entries.begin(), entries.end(), CntId{key, INT32_MIN}, Before);
    for (; it != entries.end() && it->key == key; ++it) out.push_back(it->term);
}

// Replaces the key's whole run; an empty list removes the key. The terms go in as they come, so
// the caller must pass them ascending or later binary searches fail.
void CntIDs::SetIds(int32_t key, const std::vector<int32_t>& list) {
    auto first = std::lower_bound(entries.begin(), entries.end(), CntId{key, INT32_MIN}, Before);
    auto last = first;
    while (last != entries.end() && last->key == key) ++last;
    std::vector<CntId> made;
    made.reserve(list.size());
    for (int32_t term : list) made.push_back(CntId{key, term});
    const auto at = entries.erase(first, last);
    entries.insert(at, made.begin(), made.end());
    // Over the limit, the smallest key goes with its whole run, so no key is left with part of its
    // terms.
    if (entries.size() > kLimit) {
        const int32_t oldest = entries.front().key;
        entries.erase(entries.begin(),
                      std::find_if(entries.begin(), entries.end(), [&](const CntId& e) { return e.key != oldest; }));
    }
}

void CntIDs::Write(Stream& stream) const {
    // A zero count is a complete, empty table to Read.
    if (Shell().ConfigMode()) {
        WriteU32(stream, 0);
        return;
    }
    WriteU32(stream, uint32_t(entries.size()));
    std::vector<uint8_t> block(entries.size() * 8);
    for (size_t i = 0; i < entries.size(); i++) {
        byte_order::Put32(&block[i * 8], uint32_t(entries[i].key));
        byte_order::Put32(&block[i * 8 + 4], uint32_t(entries[i].term));
    }
    if (!block.empty()) stream.Write(block.data(), uint32_t(block.size()));
}

void CntIDs::Read(Stream& stream) {
    // Cleared first and filled last: if a read throws midway, the table stays empty rather than
    // half loaded.
    entries.clear();
    const uint32_t count = ReadU32(stream);
    if (!count) return;
    // The count comes from a file: the bytes are read before anything is
    // sized by it.
    std::vector<CntId> read;
    uint8_t b[8];
    for (uint32_t i = 0; i < count; i++) {
        stream.Read(b, 8, MustFill::Yes);
        read.push_back(CntId{int32_t(byte_order::Get32(b)), int32_t(byte_order::Get32(b + 4))});
    }
    entries = std::move(read);
}

int GetContextTermCount(ScreenDoc* document) {
    ContextCondition* query = document ? document->ContextQuery() : nullptr;
    return query ? int(query->GetTermCount()) : 0;
}

void ToggleContextTerm(int32_t key, int32_t term) {
    std::vector<int32_t> ids;
    CntIDs::Table().GetIds(key, ids);
    // GetIds hands the terms out ascending, so the place found is also where a missing term
    // belongs.
    auto it = std::lower_bound(ids.begin(), ids.end(), term);
    if (it != ids.end() && *it == term) ids.erase(it);
    else ids.insert(it, term);
    CntIDs::Table().SetIds(key, ids);
}

// ---- The combo ----

CntBtn::CntBtn() : ToolbarCombo(kCommand, 1) {}
CntBtn::~CntBtn() = default;

int CntBtn::ItemCount(Window* window) {
    offsets.clear();
    texts = std::make_unique<VirtualText>();
    termSet.clear();
    auto* document =
        window ? reinterpret_cast<ScreenDoc*>(window->Notify(kRequestScreenDoc, 0, 0)) : nullptr;
    if (!document) return 0;
    CntIDs::Table().GetIds(document->ContextKey(), termSet);
    const int n = GetContextTermCount(document);
    if (!n) return 0;
    ContextCondition* query = document->ContextQuery();
    offsets.reserve(size_t(n) + 1);
    char term[256];
    for (int i = 0; i < n; i++) {
        offsets.push_back(texts->Size());
        query->GetTermText(uint32_t(i), term, sizeof term);
        const uint16_t length = uint16_t(strnlen(term, sizeof term - 1));
        texts->Seek(texts->Size());
        WriteU16(*texts, length);
        texts->Write(term, length);
    }
    // The extra offset closes the last item. Three terms give four offsets, so ItemText accepts
    // index 2 and turns index 3 away.
    offsets.push_back(texts->Size());
    return n;
}

// The answer points into the shared buffer and holds until the next call; a bad index gives an
// empty string.
const char* CntBtn::ItemText(int index) {
    gItemText[0] = 0;
    if (offsets.empty() || !texts || index < 0 || size_t(index) + 1 >= offsets.size()) return gItemText;
    texts->Seek(offsets[size_t(index)]);
    const uint16_t length = std::min<uint16_t>(ReadU16(*texts), sizeof gItemText - 1);
    texts->Read(gItemText, length, MustFill::Yes);
    gItemText[length] = 0;
    return gItemText;
}
