// Index keys of document records read straight from their bytes, for walks
// that need a document's keys and number but not its fields: every key of a
// record for the pack, one attribute's values for a rebuild of its index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/btree/BTreeFormat.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/DataBaseVolume.h"

class BTree;
class DataBaseVolume;
class Doc;
class TavrixField;
class TempIndexPool;

// Reads the record as a read of its index fields would and enters the keys
// that read's document would enter: every entry {u16 type, u16 field,
// value} of the record, links and dates keyed from their four bytes,
// strings and numbers from their text; marks, link lists, texts and
// attachments, which give no keys here, stepped over. Whatever that read
// could take otherwise (an indexed mark or link list, a delta field, a text
// in bytes that fail their check value, an entry past the record's bytes, a
// second own number or none, fields of classes other than the plain ones,
// a text block whose bytes fail their own check value) leaves the record to
// that read.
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

// Steps over the short-data entries of a document record's bytes (the
// area, the entries' count, then {u16 type, u16 field, value}): a link or
// date goes to link(type, field, value), a string or number to text(field).
// False where an entry is of another type or runs past the bytes, or a
// callback answers false.
template <class Link, class Text>
bool StepShortEntries(const uint8_t* bytes, uint32_t size, Link&& link, Text&& text) {
    using btree_format::Get16;
    using btree_format::Get32;
    if (size < 6) return false;
    const uint32_t entries = Get16(bytes + 4);
    uint32_t at = 6;
    for (uint32_t i = 0; i < entries; ++i) {
        if (size - at < 4) return false;
        const uint16_t type = Get16(bytes + at), field = Get16(bytes + at + 2);
        at += 4;
        if (type == kLinkFieldType || type == kDateFieldType) {
            if (size - at < 4) return false;
            const uint32_t value = Get32(bytes + at);
            at += 4;
            if (!link(type, field, value)) return false;
        } else if (type == kStringFieldType || type == kNumberFieldType) {
            if (size - at < 2) return false;
            at += 2 + Get16(bytes + at);
            if (at > size || !text(field)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The keys of an index of links or dates read straight from the bytes of a
// document record, without making its fields: the record's area, then its
// short-data entries {u16 type, u16 field number, value}. Entries of these
// two types hold four bytes, strings and numbers a u16 length and the text.
// Whatever a short read could take otherwise (another type, a string of an
// indexed attribute, which the read makes and may refuse, a second own
// number, an entry past the bytes at hand) leaves the record to that read.
class ShortKeyScan {
public:
    // Bytes of a record looked at; a record whose short-data entries run
    // further is read as a document.
    static constexpr uint32_t kBytes = 1024;

    ShortKeyScan(DataBaseVolume& volume, uint16_t area, uint16_t fieldType, uint16_t attribute)
        : volume(volume), area(area), fieldType(fieldType), attribute(attribute) {}

    // Whether the record's bytes were understood; then Value gives the
    // values of the attribute's fields (none outside the area) and Number
    // the record's own number (0 without one).
    bool Scan(const uint8_t* bytes, uint32_t size) {
        count = 0;
        number = 0;
        if (size < 2) return false;
        if (btree_format::Get16(bytes) != area) return true;
        bool own = false;
        return StepShortEntries(
            bytes, size,
            [&](uint16_t type, uint16_t field, uint32_t value) {
                if (field == 0) return true;  // a read drops a field of number 0
                if (type == kLinkFieldType && field == kOwnNumberField) {
                    if (own) return false;
                    own = true;
                    number = value;
                }
                if (type == fieldType && field == attribute) {
                    if (count == kMaxValues) return false;
                    values[count++] = value;
                }
                return true;
            },
            [&](uint16_t field) { return field == 0 || !Indexed(field); });
    }

    uint32_t Number() const { return number; }
    uint32_t Count() const { return count; }
    uint32_t Value(uint32_t i) const { return values[i]; }

private:
    // Whether the area has an index of the field number; asked of the
    // volume once a number: most records name the same few.
    bool Indexed(uint16_t field) {
        uint8_t& known = indexed[field];
        if (!known) known = volume.FindIndex(area, field) ? 2 : 1;
        return known == 2;
    }

    static constexpr uint32_t kMaxValues = kBytes / 8;
    std::vector<uint8_t> indexed = std::vector<uint8_t>(0x10000);  // 0 not asked, 1 no, 2 yes
    DataBaseVolume& volume;
    const uint16_t area, fieldType, attribute;
    uint32_t number = 0, count = 0;
    uint32_t values[kMaxValues];
};

// Whether the keys of the index tree of fields of fieldType can be read by
// a ShortKeyScan: the registry makes the plain link or date field for the
// type, whose key is {value, document}, and the tree is of a class that
// makes its keys so.
bool ScansShortKeys(const BTree& tree, uint16_t fieldType, const TavrixField& field, uint16_t attribute);
