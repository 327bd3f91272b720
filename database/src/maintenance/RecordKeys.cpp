#include "maintenance/RecordKeys.h"

#include <memory>
#include <typeinfo>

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
#include "database/volume/DataBaseVolume.h"
#include "fields/FieldIndexKey.h"

using btree_format::Get16;
using btree_format::Get32;

RecordKeyScan::RecordKeyScan(DataBaseVolume& volume, Doc& doc) : volume(volume) {
    // Keys made here stand for the plain classes' AddIndexKey; a volume
    // that makes other classes for these types is read as documents.
    auto makes = [&](uint16_t type, const std::type_info& kind) {
        try {
            std::unique_ptr<TavrixField> field(doc.CreateField(type));
            return field && typeid(*field) == kind;
        } catch (const Error&) {
            return false;  // no class for the type: the read tells what such a record gives
        }
    };
    plainFields = makes(kLinkFieldType, typeid(LinkField)) && makes(kDateFieldType, typeid(DateField)) &&
                  makes(kStringFieldType, typeid(StringField)) && makes(kNumberFieldType, typeid(NumberField));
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

bool RecordKeyScan::Scan(const uint8_t* bytes, uint32_t size) {
    keys.clear();
    texts.clear();
    number = 0;
    if (!plainFields || size < 6) return false;
    const uint16_t area = Get16(bytes);
    const uint32_t entries = Get16(bytes + 2);
    bool own = false;
    uint32_t at = 6;
    auto need = [&](uint64_t n) { return uint64_t(size - at) >= n; };
    for (uint32_t i = 0; i < entries; ++i) {
        if (!need(4)) return false;
        const uint16_t type = Get16(bytes + at), field = Get16(bytes + at + 2);
        at += 4;
        // An indexed field is made in full; one of number 0 is then dropped
        // and gives no key.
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
                if (tree) keys.push_back({type, field, tree, value, 0});
                break;
            }
            case kStringFieldType:
            case kNumberFieldType: {
                if (!need(2)) return false;
                const uint32_t length = Get16(bytes + at);
                at += 2;
                if (!need(length)) return false;
                if (tree) {
                    keys.push_back({type, field, tree, uint32_t(texts.size()), length});
                    texts.append(reinterpret_cast<const char*>(bytes + at), length);
                    texts.push_back('\0');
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
            default:
                return false;
        }
    }
    if (!own || number == 0) return false;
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
            AddFieldKey(key.tree, &pool, texts.data() + key.value, number, 1);
        } else {
            AddFieldKey32(key.tree, &pool, key.value, number, 1);
        }
    }
}
