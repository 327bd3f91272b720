// Reads a dictionary file (layout in DictionaryFormat.h): the words of a
// language grouped by lexeme, found through binary decision tables and kept
// in packed word blocks that are unpacked on demand.
//
// Unpacked blocks and decision tables are cached in a most-recently-used
// list of 256 entries, so that the words of recent queries stay unpacked;
// each counts 4096 bytes against the page pool's budget, and the pool may
// ask for them back (FreeBuffers).
//
// The file is outside input: every index and count read from it is checked
// before use, and damage raises 600 "Internal error" with the file name; a
// damaged file neither hangs a lookup nor makes it read outside its buffers.
//
// Words are NUL-terminated, upper case, Windows-1251; words of 32 characters
// or more are never found. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Arrays.h"
#include "core/BufferHash.h"
#include "core/File.h"
#include "database/wordindex/UserDictionaries.h"

// One unpacked word block.
class DictionaryBlock {
public:
    // A homonym entry: a further block holding the word at offset.
    struct OmonStruct {
        uint16_t offset;
        uint16_t next;
    };

    // Takes the unpacked text.
    explicit DictionaryBlock(std::vector<uint8_t> text);
    // The offsets where word (length bytes) stands as a whole word, ordered
    // by the bytes from there to the group's end.
    std::vector<uint32_t> Occurrences(const char* word, uint32_t length) const;
    // The next block named for the occurrence at offset; kNoBlock when none.
    uint16_t NextBlock(uint32_t offset) const;
    // The group around offset: its first byte and the byte past its end.
    void GroupAt(uint32_t offset, uint32_t& begin, uint32_t& end) const;
    const std::vector<uint8_t>& Text() const { return text; }

    std::vector<OmonStruct> homonyms;  // sorted by offset

private:
    // Orders offsets by the bytes from each up to the group's end.
    bool Below(uint32_t a, uint32_t b) const;

    std::vector<uint8_t> text;  // groups separated by 0, forms by blanks
    // Made at a block's second look-up: every word start, ordered as Below.
    mutable std::vector<uint32_t> starts;
    mutable uint32_t lookups = 0;
};

class DictionaryFromFile : public File, public BuffersUser, public DictionaryReader {
public:
    static constexpr uint32_t kCacheEntries = 256;
    static constexpr uint32_t kCacheCharge = 4096;  // budget each cached object counts

    DictionaryFromFile();
    // Frees every cached object, returning its budget.
    ~DictionaryFromFile() override;

    // Errors: the file's (672, 674), 650 for a short header or directory,
    // 790 "Dictionary file %s is corrupted" with path when the signature
    // differs; 600 for a root outside the directory.
    void Open(const char* path) override;
    using File::Open;

    // The directory index of the word block where word stands or would
    // stand. Errors: 600 for a damaged table, the file's.
    uint16_t SelectEntry(const char* word);

    int Contains(const char* word) override;
    int GetForms(const char* word, WordForms* forms) override;
    // The head word (the first form) of every group holding word, as the
    // groups are found: a word is in its base form where it heads one.
    std::vector<std::string> HeadWords(const char* word);
    int ShortWordPrefix(char* word) override;
    int MatchWords(const char* a, const char* b) override;
    // At most WordsFromDict::kMaxWords words; a KeyPressed of interrupt
    // (asked before every block) ends the completion.
    int CompleteWord(const char* prefix, WordsFromDict* list, DataBaseYield* interrupt) override;

    // Frees the least recently used cached object: 1, or 0 when none is.
    int FreeBuffers();
    int Release() override { return FreeBuffers(); }

    // Blocks and tables read from the file so far.
    uint32_t ObjectsRead() const { return objectsRead; }
    uint32_t EntryCount() const { return uint32_t(directory.size()); }

private:
    struct DirEntry {
        uint16_t storedSize;
        uint16_t size;
        uint32_t position;
        uint16_t words;
    };
    struct CacheEntry {
        std::unique_ptr<DictionaryBlock> block;  // kind 0
        std::vector<uint8_t> table;              // kind 1: size / 3 entries
        uint8_t kind = 0;
        uint16_t index = 0xFFFF;                 // directory index; 0xFFFF = empty
    };
    enum class Visit { Stop, Continue };

    const DictionaryBlock& GetBlock(uint16_t index);
    const std::vector<uint8_t>& GetTable(uint16_t index);
    CacheEntry& Cached(uint16_t index, uint8_t kind);
    void Load(CacheEntry& entry, uint16_t index, uint8_t kind);
    const DirEntry& Entry(uint32_t index);
    [[noreturn]] void Damaged(uint32_t detail);

    // Calls visit(block, group begin, group end) for every group holding
    // word, following the homonym chain; answers whether any did.
    template <class F>
    int ForEachGroup(const char* word, F visit);

    std::vector<DirEntry> directory;
    uint16_t root = 0;
    CacheEntry cache[kCacheEntries];  // most recently used first
    uint32_t objectsRead = 0;
};

// Registers DictionaryFromFile as the database's dictionary reader.
void RegisterDictionaryReader();
