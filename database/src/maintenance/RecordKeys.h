// The index keys of a document record read straight from its bytes, for
// walks that need a document's keys and number but not its fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class BTree;
class DataBaseVolume;
class Doc;
class TempIndexPool;

// Reads the record as a read of its index fields would and enters the keys
// that read's document would enter: every entry {u16 type, u16 field,
// value} of the record, links and dates keyed from their four bytes,
// strings and numbers from their text; marks, link lists, texts and
// attachments, which give no keys here, stepped over. Whatever that read
// could take otherwise (an indexed mark or link list, a delta field, a text
// in bytes that fail their check value, an entry past the record's bytes, a
// second own number or none, fields of classes other than the plain ones)
// leaves the record to that read.
class RecordKeyScan {
public:
    // doc tells which field classes the volume's documents make.
    RecordKeyScan(DataBaseVolume& volume, Doc& doc);

    // Whether the record's bytes (its whole data) were understood. check is
    // the check value of the record's frame; sound tells that the bytes are
    // known to give it.
    bool Scan(const uint8_t* bytes, uint32_t size, uint16_t check, bool sound);
    // The record's own number. Requires: Scan answered true.
    uint32_t Number() const { return number; }
    // Adds the keys to pool as holding now, in the order the document's
    // fields would give them. Errors: those of the key makers and the pool.
    // Requires: Scan answered true.
    void AddKeys(TempIndexPool& pool) const;
    // Hands take each key AddKeys would leave in a fresh pool as holding
    // now, in the pool's order: one equal to a key before it in the same
    // tree is left out, as the pool keeps it once. Errors: those of the key
    // makers and of take. Requires: Scan answered true.
    void EnterKeys(void (*take)(BTree& tree, const uint8_t* key, void* to), void* to);

private:
    struct Key {
        uint16_t type, field;
        BTree* tree;
        uint32_t value;  // a link or date; for texts the offset in texts
        uint32_t length;
    };
    BTree* IndexOf(uint16_t area, uint16_t field);
    // Step at over the data of a text or attachment after its field number;
    // false when the data run past size or cannot be one.
    bool StepText(const uint8_t* bytes, uint32_t size, uint32_t& at);
    static bool StepAttachment(const uint8_t* bytes, uint32_t size, uint32_t& at);

    struct Recent {
        uint32_t at;  // area << 16 | field
        BTree* tree;
        bool known;
    };
    static constexpr uint32_t kRecent = 64;

    DataBaseVolume& volume;
    bool plainFields = false;
    bool texts = false, attachments = false;  // their classes are made
    std::unique_ptr<uint8_t[]> unpacked;       // a long text's first block, then a work area
    std::unordered_map<uint32_t, BTree*> indexes;  // area << 16 | field
    Recent recents[kRecent] = {};
    std::vector<Key> keys;
    std::string keyTexts;  // the keyed texts, each followed by its zero
    std::vector<uint8_t> made;  // EnterKeys' keys of the record, kMadeSize bytes each
    uint32_t number = 0;
};
