// Prefix look-ups over the volumes' indexes for completing what the user types: CollectWordsByPrefix and
// CollectAttrsByPrefix.
#include "search/WordLookups.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTreeCache.h"
#include "database/btree/BTreeLocks.h"
#include "database/keys/NumberKey.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordsFromDict.h"
#include "database/wordindex/WordsPositions.h"
#include "search/Conditions.h"

namespace {

// The caps keep a short prefix from walking a whole index under its lock. A volume's word run ends
// at 10 changes to the table or 30 keys read, whichever comes first.
constexpr uint32_t kWordsChangedPerVolume = 10;
constexpr uint32_t kKeysPerVolume = 30;
constexpr uint32_t kNewTextsPerRun = 6;
constexpr unsigned long kNumberSeriesLimit = 1000000UL;

bool Interrupted(DataBaseYield* progress) { return progress && progress->KeyPressed(); }

std::string Upper(const char* text, const LanguageSpecificInfo* language) {
    std::string upper(text);
    if (!upper.empty() && language) language->ToUpper(upper.data(), uint32_t(upper.size()));
    return upper;
}

// A key buffer of a string or number index, as VarSizeKey lays it out.
class ValueKey {
public:
    explicit ValueKey(BTree* tree) : bytes(tree->KeySize() + 1) {}
    void Set(const std::string& text) {
        // Cut so that a zero byte still follows the text in the buffer, which is one byte longer
        // than the tree's key.
        const size_t length = std::min(text.size(), bytes.size() - VarSizeKey::kTextOffset - 1);
        std::fill(bytes.begin(), bytes.end(), 0);
        bytes[0] = uint8_t(length);
        bytes[1] = uint8_t(length >> 8);
        memcpy(&bytes[VarSizeKey::kTextOffset], text.data(), length);
    }
    std::string Text() const {
        // The stored length is bounded by the buffer, so a key that gives a larger one is not read
        // past the end.
        const size_t length = std::min<size_t>(size_t(bytes[0] | bytes[1] << 8), bytes.size() - VarSizeKey::kTextOffset);
        return std::string(reinterpret_cast<const char*>(&bytes[VarSizeKey::kTextOffset]), length);
    }
    void* Data() { return bytes.data(); }

private:
    std::vector<uint8_t> bytes;
};

// Moves the tree's own position, so a Find on the same tree must come first. The page is held
// while its key is copied out.
bool StepKey(BTree* tree, void* key) {
    if (!tree->StepForward(0)) return false;
    LinkRef pin(tree->Cache(), tree->CurrentPage());
    tree->CopyKey(key, pin.Page());
    return true;
}

// One run of keys from start while they begin with prefix; false when
// interrupted.
bool ReadRun(BTree* tree, const std::string& start, const std::string& prefix, NameTable& list,
             DataBaseYield* progress) {
    ValueKey key(tree);
    key.Set(start);
    uint32_t added = 0;
    for (bool found = tree->Find(key.Data(), 1) != 0; found; found = StepKey(tree, key.Data())) {
        const std::string text = key.Text();
        if (text.compare(0, prefix.size(), prefix) != 0) break;
        // Only texts new to the list count towards the limit, so repeats from another volume or
        // run do not use it up.
        added += uint32_t(list.InsertSorted(text.c_str()));
        if (Interrupted(progress)) return false;
        if (added >= kNewTextsPerRun) break;
    }
    return true;
}

}  // namespace

// ---- NameTable ----

int NameTable::InsertSorted(const char* text) {
    // Names are ordered by their leading number, then by their bytes, so 9 comes before 10. A text
    // without a leading number counts as 0.
    const long value = atol(text);
    uint32_t place = 0;
    for (; place < offsets.size(); ++place) {
        const char* name = Name(place);
        const long other = atol(name);
        const int order = strcmp(text, name);
        if (value == other && order == 0) return 0;
        if (value < other || (value == other && order < 0)) break;
    }
    const size_t size = strlen(text) + 1;
    const uint32_t at = place < offsets.size() ? offsets[place] : uint32_t(buffer.size());
    buffer.insert(buffer.begin() + at, text, text + size);
    // Done before the new offset goes in, which would otherwise be shifted too. With 9 and 12 at
    // offsets 0 and 2, adding 10 puts its 3 bytes at 2 and moves 12 to 5.
    for (uint32_t i = place; i < offsets.size(); ++i) offsets[i] += uint32_t(size);
    offsets.insert(offsets.begin() + place, at);
    return 1;
}

// ---- Words ----

int CollectWordsByPrefix(DataBase& database, DataBaseYield* progress, const char* prefix, WordsFromDict& table) {
    if (strchr(prefix, '*') || strchr(prefix, '\x01')) return 0;
    // Longer input is cut to 31 characters; the zeroed buffer keeps the text terminated.
    char typed[32] = {};
    strncpy(typed, prefix, 31);
    const std::string upper = Upper(typed, database.GetLanguageInfo());
    // When the dictionaries complete the word, no index is read.
    if (database.Dictionaries().CompleteWord(upper.c_str(), &table, progress)) return 1;

    for (uint32_t v = database.VolumeCount(); v-- > 0;) {
        DataBaseVolume* volume = database.GetVolume(v);
        WordsPositions* words = volume ? WordsPositionsOf(volume) : nullptr;
        if (!words) continue;
        // Upper case follows the volume's own language rules here, not the database's as above, so
        // that the start fits this index.
        const std::string start = Upper(typed, volume);
        BTreeReadLock lock(words);
        uint8_t key[WordsPositions::kKeyBufferSize];
        words->SeekWordFrom(key, start.c_str(), 0);
        uint32_t changed = 0, read = 0;
        for (;;) {
            // The low seven bits of the third byte are the word's length, and its text follows. A
            // length of 0 ends the run.
            const uint32_t length = key[2] & 0x7F;
            if (!length || length < start.size() || memcmp(key + 3, start.data(), start.size()) != 0) break;
            const std::string word(reinterpret_cast<const char*>(key + 3), length);
            changed += uint32_t(table.Add(word.c_str(), database.Dictionaries()));
            ++read;
            // Words added before an interruption stay in the table, although the call returns 0.
            if (Interrupted(progress)) return 0;
            if (changed >= kWordsChangedPerVolume || read >= kKeysPerVolume) break;
            if (!words->NextWord(key, word.c_str())) break;
        }
    }
    return 1;
}

// ---- Values ----

int CollectAttrsByPrefix(DataBase& database, DataBaseYield* progress, const char* prefix, uint16_t area,
                         uint16_t attribute, NameTable& list) {
    const size_t zeros = strspn(prefix, "0");
    for (uint32_t v = database.VolumeCount(); v-- > 0;) {
        DataBaseVolume* volume = database.GetVolume(v);
        if (!volume) continue;
        BTree* tree = volume->FindIndex(area, attribute);
        if (!tree) continue;
        const std::string upper = Upper(prefix, volume);
        BTreeReadLock lock(tree);
        const size_t digits = strspn(upper.c_str(), "0123456789");
        const char after = upper.c_str()[digits];
        // 12, 12* and 12? count as typed numbers; 12a is looked up as text.
        const bool typedNumber = digits > 0 && (after == 0 || after == '*' || after == '?');
        if (dynamic_cast<NumberKey*>(tree) && typedNumber) {
            const std::string head = upper.substr(0, digits);
            // Seven digits or more make a value past the series: nothing to read.
            if (digits - zeros > 6) continue;
            unsigned long value = strtoul(head.c_str(), nullptr, 10);
            // Zeros alone go on to the text look-up below: multiplied by ten, 0 would never reach
            // the limit and the loop would not end.
            if (value != 0) {
                // In order of value 13 lies between 12 and 120, so a single run for 12 could stop
                // short. For 012 the runs start at 012, 0120, 01200, 012000 and 0120000, each kept
                // to texts that begin with 012. Where runs overlap, InsertSorted drops the
                // repeats.
                for (; value < kNumberSeriesLimit; value *= 10) {
                    char start[40];
                    snprintf(start, sizeof start, "%s%lu", std::string(zeros, '0').c_str(), value);
                    if (!ReadRun(tree, start, head, list, progress)) return 0;
                }
                continue;
            }
        }
        std::vector<char> head(upper.size() + 1);
        SplitAtWildcard(upper.c_str(), head.data());
        // The same text is both the start and the prefix, so one run covers all its matches up to
        // the limit.
        if (!ReadRun(tree, head.data(), head.data(), list, progress)) return 0;
    }
    return 1;
}
