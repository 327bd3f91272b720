// The index walks of the date and string conditions.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/PackedDate.h"
#include "database/btree/BTreeCache.h"
#include "database/btree/BTreeLocks.h"
#include "database/volume/DataBaseVolume.h"
#include "database/keys/DateKey.h"
#include "database/keys/NumberKey.h"
#include "database/keys/StringKey.h"
#include "search/Conditions.h"

namespace {

// Steps to the key after the tree's position and copies it into key.
// Requires: a use of the tree and a position on a key.
bool StepKey(BTree* tree, void* key) {
    // At the end of the tree the step fails before the copy, so key still holds the last key read
    // and the caller's loop ends.
    if (!tree->StepForward(0)) return false;
    LinkRef pin(tree->Cache(), tree->CurrentPage());
    tree->CopyKey(key, pin.Page());
    return true;
}

// A key buffer of a string or number index: {u16 length, u32 document,
// text, zero}.
class TextKey {
public:
    // The extra byte leaves room for the closing zero. With a KeySize of 40 the buffer has 41
    // bytes, the text starts at 6 and is cut to 33, and the zero lands at 39 at the latest.
    explicit TextKey(BTree* tree) : bytes(tree->KeySize() + 1) {}
    void Set(const char* text) {
        const uint32_t length = uint32_t(std::min(strlen(text), bytes.size() - 8));
        bytes[0] = uint8_t(length);
        bytes[1] = uint8_t(length >> 8);
        // A start key carries document 0, below every real document number, so where equal texts
        // are ordered by document a search begins ahead of all of them.
        memset(&bytes[2], 0, 4);
        memcpy(&bytes[VarSizeKey::kTextOffset], text, length);
        bytes[VarSizeKey::kTextOffset + length] = 0;
    }
    const char* Text() const { return reinterpret_cast<const char*>(&bytes[VarSizeKey::kTextOffset]); }
    uint32_t Document() const {
        const uint8_t* p = &bytes[2];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    void* Data() { return bytes.data(); }

private:
    std::vector<uint8_t> bytes;
};

// An empty prefix fits every text, so a mask that opens with a wildcard walks the index to its
// end.
bool BeginsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

const char* SkipZeros(const char* text) {
    while (*text == '0') ++text;
    return text;
}

}  // namespace

// --- Dates ---

uint32_t DateCondition::EvaluateVolume(VolumeRecord& record, DocArray& result, uint16_t area, DataBaseYield*) {
    BTree* tree = GetIndexKey(record.volume, area);
    if (!tree || !dynamic_cast<DateKey*>(tree)) return kNotApplied | kCheckEach;
    BTreeReadLock lock(tree);
    DocArrayBatch batch(&result);
    uint8_t key[DateKey::kPairSize], a[DateKey::kPairSize], b[DateKey::kPairSize];
    // Both bounds carry document 0 and stay unchanged during the walks; the tree writes the keys
    // it finds into key, which is why from copies the bound there first.
    DateKey::MakePair(a, &first, 0);
    DateKey::MakePair(b, &second, 0);
    // Takes keys from the position while keep says so; documents 0 are no
    // documents.
    auto take = [&](bool found, auto keep) {
        for (; found; found = StepKey(tree, key)) {
            if (!keep()) break;
            if (const uint32_t document = DateKey::SplitPair(key, nullptr)) batch.Add(document);
        }
    };
    // The returned lambda outlives this call's parameter, so bound is captured by value and the
    // rest by reference.
    auto upTo = [&](const uint8_t* bound) { return [&, bound] { return DateKey::CompareDates(key, bound, 2) <= 0; }; };
    auto always = [] { return true; };
    auto from = [&](const uint8_t* bound) {
        memcpy(key, bound, sizeof key);
        return tree->Find(key, 1) != 0;
    };
    // With first at 10 March and second at 20 March: mode 0 takes 10 March, 1 everything up to it,
    // 2 everything from it on, 3 the 10th to the 20th, and 4 what lies up to the 10th or from the
    // 20th. Bounds are included throughout.
    switch (mode) {
        case 0:
            take(from(a), [&] { return DateKey::CompareDates(key, a, 2) == 0; });
            break;
        case 1:
            take(tree->First(key) != 0, upTo(a));
            break;
        case 2:
            take(from(a), always);
            break;
        case 3:
            take(from(a), upTo(b));
            break;
        case 4:
            take(tree->First(key) != 0, upTo(a));
            take(from(b), always);
            break;
        default:
            break;
    }
    batch.Flush();
    return kExact | kInArea;
}

// --- Strings and numbers ---

bool StringCondition::AddNumberKeys(BTree* tree, const char* pattern, DocArray& result) {
    // The digits before the first wildcard (mode 4) or the whole pattern.
    std::string head(pattern);
    if (mode == 4) head = head.substr(0, head.find_first_of("*?"));
    // False hands the pattern back to the caller, which then walks the index by its text.
    if (head.empty() || head.find_first_not_of("0123456789") != std::string::npos) return false;
    // The zeros are counted apart because the integer value loses them; snprintf puts them back in
    // front of each start key.
    const size_t zeros = head.find_first_not_of('0') == std::string::npos ? head.size() : head.find_first_not_of('0');
    const std::string digits = head.substr(zeros);
    // Nine digits fit an unsigned long of 32 bits, so stoul cannot overflow here whatever the
    // pattern's length.
    unsigned long value = digits.empty() ? 0 : std::stoul(digits.substr(0, 9));
    if (digits.size() > 9) return false;  // past every number a key can start with
    if (mode == 4 && value == 0) return false;
    const unsigned long limit = mode == 3 ? 1000000UL : 10000000UL;
    TextKey key(tree);
    DocArrayBatch batch(&result);
    // In numeric order the numbers sharing their first digits lie in separate runs, one per width.
    // For 12 in mode 3 the starts are 12, 120, 1200, 12000 and 120000; the last has reached limit
    // / 10 and ends the loop.
    for (;;) {
        char start[40];
        snprintf(start, sizeof start, "%s%lu", std::string(zeros, '0').c_str(), value);
        key.Set(start);
        // The width leaves out the zeros put in front: "00120" with two zeros gives 3.
        const size_t width = strlen(start) - zeros;
        for (bool found = tree->Find(key.Data(), 1) != 0; found; found = StepKey(tree, key.Data())) {
            const char* keyDigits = SkipZeros(key.Text());
            // Each start value covers the numbers of its own width; wider
            // ones belong to the next start (or lie past the limit).
            if (!BeginsWith(keyDigits, digits.c_str()) || strspn(keyDigits, "0123456789") > width) break;
            // A key that fails the mask does not end the run: for 12*5 the key 1204 is passed over
            // and 1205 is taken.
            if (mode == 4 && !MatchMask(pattern, key.Text())) continue;
            batch.Add(key.Document());
        }
        // Zero stays zero when multiplied, so it gets a single walk.
        if (value == 0 || value >= limit / 10) break;
        value *= 10;
        if (value >= limit) break;
    }
    batch.Flush();
    return true;
}

uint32_t StringCondition::EvaluateVolume(VolumeRecord& record, DocArray& result, uint16_t area, DataBaseYield*) {
    // UpperPattern is read further down, so the patterns are prepared for this volume first.
    PrepareUpper(record.volume);
    BTree* tree = GetIndexKey(record.volume, area);
    if (!tree || !dynamic_cast<StringKey*>(tree)) return kNotApplied | kCheckEach;
    // A few candidates cost less read one by one than a walk of the index.
    if (record.candidates.Count() < 10 && mode != 0 && mode != 3) return kNotApplied | kCheckEach;
    if (mode != 0 && mode != 1 && mode != 3 && mode != 4) return 0;
    const bool numbers = dynamic_cast<NumberKey*>(tree) != nullptr;
    BTreeReadLock lock(tree);
    TextKey key(tree);
    DocArrayBatch batch(&result);
    // The pattern may stand anywhere in the text, so key order is no help and the whole index is
    // walked, once for all patterns. The inner break adds a key once even if several patterns fit
    // it.
    if (mode == 1) {
        for (bool found = tree->First(key.Data()) != 0; found; found = StepKey(tree, key.Data())) {
            for (uint32_t i = 0; i < offsets.Count(); ++i) {
                if (strstr(key.Text(), UpperPattern(i))) {
                    batch.Add(key.Document());
                    break;
                }
            }
        }
        batch.Flush();
        return kExact | kInArea;
    }
    for (uint32_t i = 0; i < offsets.Count(); ++i) {
        const char* pattern = UpperPattern(i);
        if (numbers && mode != 0) {
            // AddNumberKeys fills result through a batch of its own, so what this one still holds
            // is delivered first.
            batch.Flush();
            if (AddNumberKeys(tree, pattern, result)) continue;
        }
        std::string head(pattern);
        if (mode == 4) {
            std::vector<char> part(head.size() + 1);
            SplitAtWildcard(pattern, part.data());
            head = part.data();
        }
        key.Set(head.c_str());
        for (bool found = tree->Find(key.Data(), 1) != 0; found; found = StepKey(tree, key.Data())) {
            // Equal texts, and texts with a common beginning, lie side by side, so the first
            // misfit ends the walk. In mode 3 IVAN takes IVAN and IVANOV and stops at IVO.
            if (mode == 0 ? strcmp(key.Text(), pattern) != 0 : !BeginsWith(key.Text(), head.c_str())) break;
            if (mode == 4 && !MatchMask(pattern, key.Text())) continue;
            batch.Add(key.Document());
        }
    }
    batch.Flush();
    return kExact | kInArea;
}
