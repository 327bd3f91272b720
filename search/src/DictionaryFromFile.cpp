// DictionaryFromFile: reads a dictionary file, finding a word's block by binary search and its lexeme groups in
// DictionaryBlock, with a small cache of loaded blocks.
#include "search/DictionaryFromFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "DictionaryFormat.h"
#include "core/BlockPack.h"
#include "core/ByteOrder.h"
#include "core/Error.h"
#include "database/app/DataBaseYield.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsFromDict.h"

using namespace dictionary_format;
using byte_order::Get16;
using byte_order::Get32;

namespace {

constexpr int32_t kErrNotDictionary = 790;  // "Dictionary file %s is corrupted"

// A blank ends a form inside a group and byte 0 ends the group, so either one bounds a whole word.
bool IsWordEnd(uint8_t c) { return c == ' ' || c == 0; }

}  // namespace

// ---------------------------------------------------------------- block

DictionaryBlock::DictionaryBlock(std::vector<uint8_t> bytes) : text(std::move(bytes)) {}

// Orders two starts by their text up to the end of the group. Bytes compare unsigned, and
// positions past the text read as 0, so a last group without a closing 0 sorts like the others. A
// blank is lower than a letter: "cat cats" comes before "cats", since at the fourth byte 32 < 115.
bool DictionaryBlock::Below(uint32_t a, uint32_t b) const {
    const uint32_t size = uint32_t(text.size());
    for (;; ++a, ++b) {
        const uint8_t ca = a < size ? text[a] : 0, cb = b < size ? text[b] : 0;
        if (ca != cb) return ca < cb;
        // Equal up to the 0: neither is below the other, which std::sort needs for a strict
        // ordering.
        if (ca == 0) return false;
    }
}

// Finds the offsets where word stands as a whole word, not as part of a longer one. Both ways
// through the method return them in the order of Below. ForEachGroup depends on that order,
// because the last occurrence that names a further block decides where its chain goes on.
std::vector<uint32_t> DictionaryBlock::Occurrences(const char* word, uint32_t length) const {
    std::vector<uint32_t> found;
    const uint32_t size = uint32_t(text.size());
    auto whole = [&](uint32_t start) { return start + length >= size || IsWordEnd(text[start + length]); };
    // A block looked up once is passed over: ordering its words costs more
    // than one pass. One looked up again is likely kept in the cache, so
    // its ordered word starts pay.
    if (++lookups == 2) {
        // A start is a byte that is no separator and stands first in the text or right after a
        // separator. Every form of a group gets one, not just the head word.
        for (uint32_t i = 0; i < size; ++i)
            if (!IsWordEnd(text[i]) && (i == 0 || IsWordEnd(text[i - 1]))) starts.push_back(i);
        std::sort(starts.begin(), starts.end(), [this](uint32_t a, uint32_t b) { return Below(a, b); });
    }
    if (lookups >= 2) {
        // The starts whose bytes begin with word stand together.
        auto prefixBelow = [&](uint32_t start, int) {
            // Only the first length bytes count, so all starts with this prefix compare as equal
            // and lower_bound lands on the first of them. The int parameter is a dummy; the wanted
            // word comes from the capture.
            for (uint32_t k = 0; k < length; ++k) {
                const uint8_t c = start + k < size ? text[start + k] : 0;
                if (c != uint8_t(word[k])) return c < uint8_t(word[k]);
            }
            return false;
        };
        // Walks the run of starts sharing the prefix. For "cat" it passes "cat" and "cats", and
        // whole drops the second because an 's' follows where a separator must be.
        for (auto at = std::lower_bound(starts.begin(), starts.end(), 0, prefixBelow);
             at != starts.end() && (*at + length <= size && memcmp(&text[*at], word, length) == 0); ++at)
            if (whole(*at)) found.push_back(*at);
        return found;
    }
    const std::string_view all(reinterpret_cast<const char*>(text.data()), size);
    const std::string_view wanted(word, length);
    // Searches again from at + 1, as a hit inside a longer word must not hide a later one. In
    // "concat cat" the hit at 3 is refused because 'n' precedes it, and the hit at 7 is kept.
    for (size_t at = all.find(wanted); at != std::string_view::npos; at = all.find(wanted, at + 1)) {
        const uint32_t start = uint32_t(at);
        if (start > 0 && !IsWordEnd(text[start - 1])) continue;
        if (whole(start)) found.push_back(start);
    }
    // In the order of the bytes from each start up to the group's end.
    std::sort(found.begin(), found.end(), [this](uint32_t a, uint32_t b) { return Below(a, b); });
    return found;
}

// Needs homonyms sorted by offset, which Load sees to. Gives kNoBlock when the word at this offset
// has no entry.
uint16_t DictionaryBlock::NextBlock(uint32_t offset) const {
    auto at = std::lower_bound(homonyms.begin(), homonyms.end(), offset,
                               [](const OmonStruct& h, uint32_t o) { return h.offset < o; });
    return at != homonyms.end() && at->offset == offset ? at->next : kNoBlock;
}

// Widens an offset to its whole group as a half-open range without the 0 bytes. In "a b", 0, "c d"
// the offset 6 gives begin 4 and end 7. The offset must lie within the text.
void DictionaryBlock::GroupAt(uint32_t offset, uint32_t& begin, uint32_t& end) const {
    begin = offset;
    while (begin > 0 && text[begin - 1] != 0) --begin;
    end = offset;
    while (end < text.size() && text[end] != 0) ++end;
}

// ---------------------------------------------------------------- file

DictionaryFromFile::DictionaryFromFile() = default;

// Each occupied cache entry holds one kCacheCharge in BufferHash. FreeBuffers drops one entry per
// call, so the loop gives all of them back.
DictionaryFromFile::~DictionaryFromFile() {
    while (FreeBuffers()) {
    }
}

// The detail passed is the directory index at which the damage showed. Callers count on not
// getting control back: the lines after their checks use the checked values directly.
[[noreturn]] void DictionaryFromFile::Damaged(uint32_t detail) { ThrowError(kErrInternal, int32_t(detail), Name()); }

void DictionaryFromFile::Open(const char* path) {
    File::Open(path, 1);
    uint8_t header[kHeaderSize];
    Read(header, kHeaderSize, MustFill::Yes);
    // The signature text, 0x1A and 0; the rest of the field is not looked at.
    if (memcmp(header, kSignature, kSignatureLength) != 0 || header[kSignatureLength] != kSignatureEnd ||
        header[kSignatureLength + 1] != 0)
        ThrowError(kErrNotDictionary, 0, path);
    const uint16_t count = Get16(header + kOffEntryCount);
    root = Get16(header + kOffRoot);
    Seek(Get32(header + kOffDirectory));
    // The count has 16 bits, so the directory takes at most 65535 * 10 = 655350 bytes.
    std::vector<uint8_t> bytes(size_t(count) * kDirEntrySize);
    if (count) Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    directory.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Fields are picked out at their byte offsets instead of reading into a struct, whose
        // padding and byte order could differ from the file's.
        const uint8_t* e = bytes.data() + i * kDirEntrySize;
        directory[i] = {Get16(e + kOffStoredSize), Get16(e + kOffSize), Get32(e + kOffPosition), Get16(e + kOffWords)};
    }
    // Every lookup begins at root, so it is checked once here. An empty directory fails as well,
    // since no root is below 0.
    if (root >= count) Damaged(root);
}

// The gate for indexes that come out of the file: one past the directory throws instead of reading
// beyond the vector.
const DictionaryFromFile::DirEntry& DictionaryFromFile::Entry(uint32_t index) {
    if (index >= directory.size()) Damaged(index);
    return directory[index];
}

// Follows decision tables from root until it reaches a word block and returns that block's index.
// It tells only where the word would be, not whether it is there; the caller still has to search
// the block.
uint16_t DictionaryFromFile::SelectEntry(const char* word) {
    uint8_t key[kKeySize] = {};
    // At most 31 bytes are copied, so the last byte of the key stays 0. CompleteWord passes its
    // prefix without a length check and relies on this cut.
    memcpy(key, word, std::min<size_t>(strlen(word), kMaxWord));
    uint32_t index = root;
    uint32_t tables = 0;
    while (Entry(index).words == 0) {
        // Tables that lead back to tables: no more of them than entries.
        if (++tables > directory.size()) Damaged(index);
        // Fetched anew for each table, because the reference points into a cache slot that the
        // next GetTable may fill with another table.
        const std::vector<uint8_t>& table = GetTable(uint16_t(index));
        const uint32_t n = uint32_t(table.size() / kTableEntrySize);
        if (n == 0) Damaged(index);
        uint32_t i = n - 1;
        // A next may lead forward or back within the table. A walk of more than n steps must have
        // met some entry twice and would go round forever.
        for (uint32_t steps = 0;; ++steps) {
            if (steps >= n) Damaged(index);
            const uint8_t bit = table[i * kTableEntrySize];
            const uint16_t next = Get16(&table[i * kTableEntrySize + 1]);
            // Bits count from the top of each byte. Bit 10 is in byte 1 with shift 7 - 2 = 5; for
            // "ab" that byte is 0x62, and 0x62 >> 5 is 3, so the bit holds. The highest tested
            // bit, 254, falls in byte 31, still inside the key.
            if (bit == kAlways || (key[bit / 8] >> (7 - bit % 8) & 1)) {
                if (next & kResultFlag) {
                    // Clearing the flag leaves the directory index: 0x8005 leads to entry 5, which
                    // may be a word block or another table.
                    index = next & ~kResultFlag;
                    break;
                }
                if (next >= n) Damaged(index);
                i = next;
            } else {
                // A failing test moves one entry down, and below entry 0 there is nothing left to
                // decide with.
                if (i == 0) Damaged(index);
                --i;
            }
        }
    }
    return uint16_t(index);
}

// Returns the entry for index and kind, loading it if needed, and keeps the cache in order of use
// with the latest in front. The result is slot 0 itself, so a later call can put other contents
// behind the same reference.
DictionaryFromFile::CacheEntry& DictionaryFromFile::Cached(uint16_t index, uint8_t kind) {
    for (uint32_t i = 0; i < kCacheEntries; ++i) {
        if (cache[i].index == index && cache[i].kind == kind) {
            // Brings the hit to the front and moves the entries before it back by one: A B C with
            // a hit on C becomes C A B.
            std::rotate(cache, cache + i, cache + i + 1);
            return cache[0];
        }
    }
    // The last slot is the one unused for longest. Its charge is released before the new one is
    // reserved, so charges keep matching the occupied slots.
    CacheEntry& last = cache[kCacheEntries - 1];
    if (last.index != 0xFFFF) {
        last = CacheEntry();
        BufferHash::Release(kCacheCharge);
    }
    std::rotate(cache, cache + kCacheEntries - 1, cache + kCacheEntries);
    // The pool may ask for room here; the front entry is empty, so whatever
    // FreeBuffers drops is an older entry.
    BufferHash::Reserve(kCacheCharge);
    // A failed load must leave neither a half-filled slot nor its charge behind, or the pool's
    // count would drift from the cache.
    try {
        Load(cache[0], index, kind);
    } catch (...) {
        cache[0] = CacheEntry();
        BufferHash::Release(kCacheCharge);
        throw;
    }
    return cache[0];
}

// Reads a table (kind 1) or a word block (kind 0) into an emptied slot. The contents are built in
// locals and moved in once complete.
void DictionaryFromFile::Load(CacheEntry& entry, uint16_t index, uint8_t kind) {
    const DirEntry e = Entry(index);
    ++objectsRead;
    if (kind == 1) {
        std::vector<uint8_t> table(e.size);
        Seek(e.position);
        if (e.size) Read(table.data(), e.size, MustFill::Yes);
        entry.table = std::move(table);
    } else {
        // Refused before reading: the sizes bound the buffers below.
        if (e.storedSize > kMaxStoredBlock || e.size > kMaxBlockSize) Damaged(index);
        std::vector<uint8_t> text(e.size);
        Seek(e.position);
        // Equal sizes mark a raw block. Otherwise the stored bytes are unpacked and must give
        // exactly e.size bytes, since homonym offsets refer to the unpacked text.
        if (e.storedSize == e.size) {
            if (e.size) Read(text.data(), e.size, MustFill::Yes);
        } else {
            uint8_t stored[kMaxStoredBlock];
            if (e.storedSize) Read(stored, e.storedSize, MustFill::Yes);
            alignas(uint16_t) uint8_t work[kMinUnpackWorkSize];
            int32_t got = UnpackBlock(text.data(), e.size, stored, e.storedSize, work, sizeof work);
            if (got != int32_t(e.size)) Damaged(index);
        }
        uint8_t count[4];
        // The homonym count follows the stored bytes directly, so the file position is already
        // right and no Seek is needed.
        Read(count, 4, MustFill::Yes);
        const uint32_t n = Get32(count);
        // Each entry names a distinct offset of the text.
        if (n > e.size) Damaged(index);
        std::vector<uint8_t> bytes(size_t(n) * kHomonymSize);
        if (n) Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
        auto block = std::make_unique<DictionaryBlock>(std::move(text));
        block->homonyms.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            block->homonyms[i] = {Get16(&bytes[i * kHomonymSize]), Get16(&bytes[i * kHomonymSize + 2])};
        // NextBlock searches by halves, so the order is made here and does not depend on the file.
        std::sort(block->homonyms.begin(), block->homonyms.end(),
                  [](const auto& a, const auto& b) { return a.offset < b.offset; });
        entry.block = std::move(block);
    }
    // Set last: until then the slot counts as empty, and a FreeBuffers call during the reads
    // passes over it.
    entry.kind = kind;
    entry.index = index;
}

// A table entry is refused here, as its bytes would otherwise be read as word text.
const DictionaryBlock& DictionaryFromFile::GetBlock(uint16_t index) {
    if (Entry(index).words == 0) Damaged(index);
    return *Cached(index, 0).block;
}

// Makes no check of its own; SelectEntry calls it just for entries whose words is 0.
const std::vector<uint8_t>& DictionaryFromFile::GetTable(uint16_t index) { return Cached(index, 1).table; }

// Drops the occupied entry unused for longest and returns 1, or 0 when the cache is empty, so a
// caller can repeat it until enough is freed.
int DictionaryFromFile::FreeBuffers() {
    for (uint32_t i = kCacheEntries; i-- > 0;) {
        if (cache[i].index != 0xFFFF) {
            cache[i] = CacheEntry();
            BufferHash::Release(kCacheCharge);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- lookups

template <class F>
int DictionaryFromFile::ForEachGroup(const char* word, F visit) {
    // Visits the group around each occurrence of word, first in the block SelectEntry names, then
    // along the chain of homonym blocks. Returns 1 if there was any occurrence. An empty word or
    // one over 31 bytes finds nothing and reads nothing.
    const uint32_t length = uint32_t(strlen(word));
    if (length == 0 || length > kMaxWord) return 0;
    int found = 0;
    std::vector<bool> visited(directory.size());
    uint32_t index = SelectEntry(word);
    while (index != kNoBlock) {
        // A chain that comes back to a block is damage, not a longer chain.
        if (index >= directory.size() || visited[index]) Damaged(index);
        visited[index] = true;
        const DictionaryBlock& block = GetBlock(uint16_t(index));
        uint32_t next = kNoBlock;
        for (const uint32_t start : block.Occurrences(word, length)) {
            uint16_t named = block.NextBlock(start);
            // If several occurrences in the block name a further block, the last one is followed.
            // If none does, next stays kNoBlock and the chain ends.
            if (named != kNoBlock) next = named;
            uint32_t begin, end;
            block.GroupAt(start, begin, end);
            found = 1;
            // Stop ends the whole lookup, so further blocks of the chain are not loaded.
            if (visit(block, begin, end) == Visit::Stop) return 1;
        }
        index = next;
    }
    return found;
}

namespace {

// Calls f(form, length) for each form of a group.
template <class F>
void ForEachForm(const DictionaryBlock& block, uint32_t begin, uint32_t end, F f) {
    // Forms are passed with a length because a blank follows them, not a 0. Blanks in a row give
    // no empty form.
    const uint8_t* text = block.Text().data();
    for (uint32_t i = begin; i < end;) {
        uint32_t j = i;
        while (j < end && text[j] != ' ') ++j;
        if (j > i) f(reinterpret_cast<const char*>(text + i), j - i);
        i = j + 1;
    }
}

}  // namespace

// One occurrence is enough, so it stops at the first group.
int DictionaryFromFile::Contains(const char* word) {
    return ForEachGroup(word, [](const DictionaryBlock&, uint32_t, uint32_t) { return Visit::Stop; });
}

int DictionaryFromFile::GetForms(const char* word, WordForms* forms) {
    return ForEachGroup(word, [forms](const DictionaryBlock& block, uint32_t begin, uint32_t end) {
        ForEachForm(block, begin, end, [forms](const char* form, uint32_t length) {
            // Add gets a zero-terminated string, which the block text does not offer, so each form
            // is copied, cut to kMaxWord bytes.
            std::string text(form, std::min(length, kMaxWord));
            forms->Add(text.c_str());
        });
        return Visit::Continue;
    });
}

// Gives one head word per visited group, in the order found. Repeats stay: a group that holds the
// word twice is visited twice.
std::vector<std::string> DictionaryFromFile::HeadWords(const char* word) {
    std::vector<std::string> heads;
    ForEachGroup(word, [&heads](const DictionaryBlock& block, uint32_t begin, uint32_t end) {
        bool first = true;
        ForEachForm(block, begin, end, [&](const char* form, uint32_t length) {
            if (first) heads.emplace_back(form, std::min(length, kMaxWord));
            first = false;
        });
        return Visit::Continue;
    });
    return heads;
}

// Cuts word in place to the beginning shared by all forms of all its groups. "cities" in the group
// "city cities" shares three letters with "city" and becomes "cit". A word that is not found stays
// as it was.
int DictionaryFromFile::ShortWordPrefix(char* word) {
    char asked[kMaxWord + 1] = {};
    const size_t length = strlen(word);
    if (length > kMaxWord) return 0;
    memcpy(asked, word, length);
    // Starts at the full length and can only shrink, so the order of forms and groups does not
    // matter.
    uint32_t stem = uint32_t(length);
    int found = ForEachGroup(asked, [&stem, &asked](const DictionaryBlock& block, uint32_t begin, uint32_t end) {
        ForEachForm(block, begin, end, [&stem, &asked](const char* form, uint32_t formLength) {
            uint32_t common = 0;
            while (common < stem && common < formLength && form[common] == asked[common]) ++common;
            stem = common;
        });
        return Visit::Continue;
    });
    if (found) word[stem] = 0;
    return found;
}

// Tells whether b is among the forms of a group that holds a. Bytes must agree exactly, and a word
// missing from the dictionary does not match even itself.
int DictionaryFromFile::MatchWords(const char* a, const char* b) {
    const size_t length = strlen(b);
    int matched = 0;
    ForEachGroup(a, [&](const DictionaryBlock& block, uint32_t begin, uint32_t end) {
        ForEachForm(block, begin, end, [&](const char* form, uint32_t formLength) {
            if (formLength == length && memcmp(form, b, length) == 0) matched = 1;
        });
        return matched ? Visit::Stop : Visit::Continue;
    });
    return matched;
}

// Offers each group to the list, from the block where the prefix would be and on through the
// following directory entries. It ends at a block without a match, a full list, a key press, a
// decision table or the directory's end. What was added before that stays in the list.
int DictionaryFromFile::CompleteWord(const char* prefix, WordsFromDict* list, DataBaseYield* interrupt) {
    if (list->Count() >= WordsFromDict::kMaxWords) return 0;
    int any = 0;
    uint32_t index = SelectEntry(prefix);
    for (;;) {
        if (interrupt && interrupt->KeyPressed()) break;
        const DictionaryBlock& block = GetBlock(uint16_t(index));
        const std::vector<uint8_t>& text = block.Text();
        int added = 0;
        for (uint32_t begin = 0; begin < text.size() && list->Count() < WordsFromDict::kMaxWords;) {
            uint32_t end = begin;
            while (end < text.size() && text[end] != 0) ++end;
            // Match gets the whole group as one string, head word first, not its single forms.
            std::string line(text.begin() + begin, text.begin() + end);
            if (list->Match(prefix, line.c_str())) added = 1;
            begin = end + 1;
        }
        any |= added;
        if (!added || list->Count() >= WordsFromDict::kMaxWords) break;
        // On into the next block; a decision table there ends the completion.
        if (++index >= directory.size() || directory[index].words == 0) break;
    }
    return any;
}

void RegisterDictionaryReader() {
    SetDictionaryFactory([]() -> std::unique_ptr<DictionaryReader> { return std::make_unique<DictionaryFromFile>(); });
}
