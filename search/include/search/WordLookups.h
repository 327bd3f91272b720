// Prefix look-ups over the volumes' indexes, for completing what the user
// types: index words that begin with a typed word (with the endings of
// their forms) and attribute values that begin with a typed text. Query
// fields call them while typing; the scripts' database members use them too.
//
// A look-up asks its progress object (may be null) after every key read and
// answers 0 when the user pressed a key; that is no error. File and lock
// errors, 617 and 652 pass on. One thread.
#pragma once

#include <cstdint>
#include <vector>

class DataBase;
class DataBaseYield;
class WordsFromDict;

// Texts in numeric order (as atol reads them), equal numbers in byte order;
// each text once. The texts lie one after another in one buffer, each with
// its NUL, found through their offsets.
class NameTable {
public:
    // 1 when inserted, 0 when the same text is there already. Errors: 652.
    int InsertSorted(const char* text);
    // The i-th text. Requires: i < Count().
    const char* Name(uint32_t i) const { return buffer.data() + offsets[i]; }
    uint32_t Count() const { return uint32_t(offsets.size()); }
    void Clear() {
        buffer.clear();
        offsets.clear();
    }

private:
    std::vector<char> buffer;
    std::vector<uint32_t> offsets;  // in list order
};

// Words of the indexes beginning with prefix into table. The user's
// dictionaries are asked first; when one completes the prefix no volume is
// read. Otherwise the volumes are read from the last to the first, at most
// 10 words that changed the table or 30 words from each. Answers 0 at once
// for a prefix holding "*" or the byte 1, and when interrupted; else 1.
int CollectWordsByPrefix(DataBase& database, DataBaseYield* progress, const char* prefix, WordsFromDict& table);

// Values of the (area, attribute) index beginning with prefix into list,
// volumes from the last to the first; a run of keys ends after its sixth
// new text. A number index is read at the typed number and its tenfold
// series below 1000000 (with the typed leading zeros), so "15" finds 15, 150
// and 1500 before 16. Answers 0 when interrupted; else 1.
int CollectAttrsByPrefix(DataBase& database, DataBaseYield* progress, const char* prefix, uint16_t area,
                         uint16_t attribute, NameTable& list);
