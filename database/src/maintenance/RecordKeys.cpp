// RecordKeyScan: a document record's index keys read straight from its bytes, for walks that need the keys and
// number but not the fields.
#include "maintenance/RecordKeys.h"

#include <memory>
#include <new>
#include <typeinfo>

#include "core/BlockPack.h"
#include "core/CompressText.h"
#include "core/Crc16.h"
#include "core/Error.h"
#include "database/btree/BTreeFormat.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DateField.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/MarkField.h"
#include "database/fields/StringField.h"
#include "database/fields/TermWeights.h"
#include "database/fields/WordAnchor.h"
#include "database/keys/DateKey.h"
#include "database/keys/LinkKey.h"
#include "database/keys/VarSizeKey.h"
#include "database/volume/DataBaseVolume.h"
#include "fields/FieldIndexKey.h"
#include "keys/CompressLinks.h"

using btree_format::Get16;
using btree_format::Get32;

RecordKeyScan::RecordKeyScan(DataBaseVolume& volume, Doc& doc) : volume(volume) {
    // Keys made here stand for the plain classes' AddIndexKey; a volume
    // that makes other classes for these types is read as documents.
    auto makes = [&](uint16_t type, const std::type_info& kind) {
        try {
            std::unique_ptr<TavrixField> field(doc.CreateField(type));
            if (!field) return false;
            const TavrixField& made = *field;
            return typeid(made) == kind;
        } catch (const Error&) {
            return false;  // no class for the type: the read tells what such a record gives
        }
    };
    plainFields = makes(kLinkFieldType, typeid(LinkField)) && makes(kDateFieldType, typeid(DateField)) &&
                  makes(kStringFieldType, typeid(StringField)) && makes(kNumberFieldType, typeid(NumberField));
    // Texts and attachments give no keys: stepped over when the program
    // has their classes, left to the read (which refuses them) otherwise.
    auto made = [&](uint16_t type) {
        try {
            return std::unique_ptr<TavrixField>(doc.CreateField(type)) != nullptr;
        } catch (const Error&) {
            return false;
        }
    };
    texts = made(kTextFieldType);
    attachments = made(kBinFieldType);
}

bool RecordKeyScan::StepText(const uint8_t* bytes, uint32_t size, uint32_t& at) {
    // The text's blocks as its read takes them: the first holds the total
    // length ahead of the text, the others follow until the text is whole
    // or an end header comes; then the object part, framed by its length.
    // The read refuses a block whose bytes fail their own check value, even
    // in a frame whose check value holds: so does the step.
    auto header = [&](uint32_t& full, uint32_t& stored) {
        if (size - at < kTextBlockHeaderSize) return false;
        full = Get16(bytes + at);
        stored = Get16(bytes + at + 2);
        const uint16_t check = Get16(bytes + at + 4);
        at += kTextBlockHeaderSize;
        if (full > kMaxBlockSize || (full && full < stored)) return false;
        if (!full) return true;
        if (size - at < stored || Crc16(bytes + at, stored, 0) != check) return false;
        at += stored;
        return true;
    };
    uint32_t full = 0, stored = 0;
    if (!header(full, stored)) return false;
    if (full) {
        if (full < 4) return false;
        const uint8_t* first = bytes + at - stored;
        uint32_t total;
        if (full < kMaxBlockSize) {
            // A block that is not full is the last: its text is whole.
            total = full - 4;
        } else if (stored == full) {
            total = Get32(first);
        } else {
            if (!unpacked) {
                unpacked.reset(new (std::nothrow) uint8_t[kMaxBlockSize + kPackWorkSize]);
                if (!unpacked) return false;
            }
            if (UnpackBlock(unpacked.get(), full, first, stored, unpacked.get() + kMaxBlockSize, kPackWorkSize) !=
                int32_t(full))
                return false;
            total = Get32(unpacked.get());
        }
        for (uint64_t have = full - 4; have < total;) {
            if (!header(full, stored)) return false;
            if (!full) break;
            have += full;
        }
    }
    if (size - at < 4) return false;
    const uint32_t objects = Get32(bytes + at);
    at += 4;
    if (size - at < objects) return false;
    at += objects;
    return true;
}

bool RecordKeyScan::StepAttachment(const uint8_t* bytes, uint32_t size, uint32_t& at) {
    // The attachment's bytes, then, when it is described, its kind and for
    // kind 0 its file time, title and file name.
    constexpr uint32_t kDescribed = 0x80000000u;
    auto need = [&](uint64_t n) { return uint64_t(size - at) >= n; };
    if (!need(4)) return false;
    const uint32_t length = Get32(bytes + at);
    at += 4;
    if (!need(length & ~kDescribed)) return false;
    at += length & ~kDescribed;
    if (!(length & kDescribed)) return true;
    if (!need(2)) return false;
    const uint16_t kind = Get16(bytes + at);
    at += 2;
    if (kind != 0) return true;
    if (!need(4)) return false;
    at += 4;
    for (int i = 0; i < 2; ++i) {
        if (!need(2)) return false;
        const uint32_t n = Get16(bytes + at);
        at += 2;
        if (!need(n)) return false;
        at += n;
    }
    return true;
}

BTree* RecordKeyScan::IndexOf(uint16_t area, uint16_t field) {
    // Asked of the volume once a pair: most records name the same few,
    // which a small table of recent pairs answers first.
    const uint32_t at = uint32_t(area) << 16 | field;
    Recent& recent = recents[(field ^ (area * 7u)) % kRecent];
    if (recent.known && recent.at == at) return recent.tree;
    auto found = indexes.find(at);
    BTree* tree = found != indexes.end() ? found->second : indexes.emplace(at, volume.FindIndex(area, field)).first->second;
    recent = {at, tree, true};
    return tree;
}

bool RecordKeyScan::Scan(const uint8_t* bytes, uint32_t size, uint16_t check, bool sound) {
    keys.clear();
    keyTexts.clear();
    number = 0;
    if (!plainFields || size < 6) return false;
    const uint16_t area = Get16(bytes);
    const uint32_t entries = Get16(bytes + 2);
    bool own = false, needsSound = false;
    uint32_t at = 6;
    auto need = [&](uint64_t n) { return uint64_t(size - at) >= n; };
    for (uint32_t i = 0; i < entries; ++i) {
        if (!need(4)) return false;
        const uint16_t type = Get16(bytes + at), field = Get16(bytes + at + 2);
        at += 4;
        // An indexed field is made in full; one of number 0 is then dropped
        // and gives no key, and so does a value the index does not key (a
        // date at a string attribute: damage).
        BTree* const index = IndexOf(area, field);
        BTree* const tree = field != 0 ? index : nullptr;
        switch (type) {
            case kLinkFieldType:
            case kDateFieldType: {
                if (!need(4)) return false;
                const uint32_t value = Get32(bytes + at);
                at += 4;
                if (type == kLinkFieldType && field == kOwnNumberField) {
                    if (own) return false;
                    own = true;
                    number = value;
                }
                if (tree && KeyFitsType(*tree, type)) keys.push_back({type, field, tree, value, 0});
                break;
            }
            case kStringFieldType:
            case kNumberFieldType: {
                if (!need(2)) return false;
                const uint32_t length = Get16(bytes + at);
                at += 2;
                if (!need(length)) return false;
                if (tree && KeyFitsType(*tree, type)) {
                    keys.push_back({type, field, tree, uint32_t(keyTexts.size()), length});
                    keyTexts.append(reinterpret_cast<const char*>(bytes + at), length);
                    keyTexts.push_back('\0');
                }
                at += length;
                break;
            }
            case kMarkFieldType:
                if (index || !need(WordAnchor::kStoredSize)) return false;
                at += WordAnchor::kStoredSize;
                break;
            case kArrayFieldType: {
                if (index || !need(4)) return false;
                const uint64_t members = Get32(bytes + at);
                at += 4;
                if (!need(members * 4 + 4)) return false;
                at += uint32_t(members * 4);
                const uint32_t weights = Get32(bytes + at);
                at += 4;
                if (weights) {
                    if (!need(uint64_t(weights) * 8)) return false;
                    // The step refuses a weight table too large to hold.
                    try {
                        TermWeights::CheckCount(weights);
                    } catch (const Error&) {
                        return false;
                    }
                }
                at += weights * 8;
                break;
            }
            case kTextFieldType:
                // A text's read unpacks and checks what stepping over it
                // does not: stepped over only in bytes that give the check
                // value they were written with, which that read takes.
                if (!texts || !StepText(bytes, size, at)) return false;
                needsSound = true;
                break;
            case kBinFieldType:
                if (!attachments || !StepAttachment(bytes, size, at)) return false;
                break;
            default:
                // A delta field's read takes fields from its base document,
                // in this volume or another.
                return false;
        }
    }
    if (!own || number == 0) return false;
    if (needsSound && !sound && Crc16(bytes, size, 0) != check) return false;
    // The document's fields stand in type and number order, equal ones as
    // read. Records hold few keys, mostly in that order already.
    for (size_t i = 1; i < keys.size(); ++i) {
        const Key key = keys[i];
        size_t j = i;
        for (; j > 0 && (keys[j - 1].type > key.type || (keys[j - 1].type == key.type && keys[j - 1].field > key.field));
             --j)
            keys[j] = keys[j - 1];
        keys[j] = key;
    }
    return true;
}

void RecordKeyScan::AddKeys(TempIndexPool& pool) const {
    for (const Key& key : keys) {
        if (key.type == kStringFieldType || key.type == kNumberFieldType) {
            AddFieldKey(key.tree, &pool, keyTexts.data() + key.value, number, 1);
        } else {
            AddFieldKey32(key.tree, &pool, key.value, number, 1);
        }
    }
}

void RecordKeyScan::EnterKeys(void (*take)(BTree& tree, const uint8_t* key, void* to), void* to) {
    constexpr size_t kMadeSize = VarSizeKey::kKeyBufferSize + 1;
    try {
        made.resize(keys.size() * kMadeSize);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key& key = keys[i];
        uint8_t* bytes = &made[i * kMadeSize];
        CheckKeySize(key.tree);
        if (key.type == kStringFieldType || key.type == kNumberFieldType) {
            key.tree->MakeKey(bytes, keyTexts.data() + key.value, number);
        } else {
            uint8_t value[4];
            btree_format::Put32(value, key.value);
            key.tree->MakeKey(bytes, value, number);
        }
        bool met = false;
        for (size_t j = 0; j < i && !met; ++j)
            met = keys[j].tree == key.tree && key.tree->CompareKeys(bytes, &made[j * kMadeSize], 2) == 0;
        if (!met) take(*key.tree, bytes, to);
    }
}

// Whether the keys of the index tree of fields of fieldType can be read by
// a ShortKeyScan: the registry makes the plain link or date field for the
// type, whose key is {value, document}, and the tree is of a class that
// makes its keys so.
bool ScansShortKeys(const BTree& tree, uint16_t fieldType, const TavrixField& field, uint16_t attribute) {
    if (attribute == 0) return false;
    const std::type_info& made = typeid(field);
    const std::type_info& kind = typeid(tree);
    if (fieldType == kLinkFieldType)
        return made == typeid(LinkField) && (kind == typeid(LinkKey) || kind == typeid(CompressLinks));
    if (fieldType == kDateFieldType) return made == typeid(DateField) && kind == typeid(DateKey);
    return false;
}
