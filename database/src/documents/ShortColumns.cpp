// Wanted attributes of a short row, read from its kept bytes. The stored
// short data: area (u16), count of all fields (u16), count of short fields
// (u16), then per short field its type (u16), number (u16) and value:
// strings and numbers a u16 length and the text, dates and links 4 bytes.
#include "database/documents/ShortColumns.h"

#include <memory>
#include <typeinfo>

#include "core/ByteOrder.h"
#include "database/app/DataBase.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"

namespace {

bool PlainType(uint16_t type) {
    return type == kStringFieldType || type == kNumberFieldType || type == kDateFieldType ||
           type == kLinkFieldType;
}

// Whether documents make their fields of type as the plain classes whose
// values are read here; a type registered over them reads its own way.
bool MadePlain(uint16_t type) {
    std::unique_ptr<TavrixField> made(FieldTypeRegistry::CreateObject(FieldTypeRegistry::kMain, type));
    if (!made) return false;
    const TavrixField& field = *made;
    const std::type_info& kind = typeid(field);
    switch (type) {
    case kStringFieldType: return kind == typeid(StringField);
    case kNumberFieldType: return kind == typeid(NumberField);
    case kDateFieldType: return kind == typeid(DateField);
    case kLinkFieldType: return kind == typeid(LinkField);
    default: return false;
    }
}

}  // namespace

void ShortColumns::Want(std::vector<uint16_t> wanted) {
    attributes.clear();
    for (const uint16_t attribute : wanted) {
        bool seen = false;
        for (const uint16_t a : attributes) seen |= a == attribute;
        if (!seen) attributes.push_back(attribute);
    }
    // Field 0 is never looked at: a read drops it.
    wantedBits.clear();
    for (const uint16_t attribute : attributes) {
        if (attribute == 0) continue;
        if (wantedBits.size() <= attribute / 64u) wantedBits.resize(attribute / 64u + 1);
        wantedBits[attribute / 64u] |= uint64_t(1) << (attribute % 64u);
    }
    types.assign(attributes.size(), 0);
    values.assign(attributes.size(), Value{});
    typesKnown = false;
    plain = MadePlain(kStringFieldType) && MadePlain(kNumberFieldType) && MadePlain(kDateFieldType) &&
            MadePlain(kLinkFieldType);
    active = false;
}

void ShortColumns::Take(uint16_t type, uint16_t field, const uint8_t* at, uint32_t length) {
    // Of two fields alike the first stored is the one found.
    for (size_t k = 0; k < attributes.size(); ++k) {
        if (attributes[k] != field || types[k] != type || values[k].type) continue;
        ++found;
        values[k].type = type;
        if (type == kStringFieldType || type == kNumberFieldType) {
            values[k].at = uint32_t(reinterpret_cast<const char*>(at) - rowBytes);
            values[k].length = length;
        } else {
            values[k].number = byte_order::Get32(at);
        }
    }
}

int32_t ShortColumns::IndexOf(uint16_t attribute) const {
    for (size_t k = 0; k < attributes.size(); ++k)
        if (attributes[k] == attribute) return int32_t(k);
    return -1;
}

bool ShortColumns::Read(DataBase* database, Doc::ShortBatch& batch, uint32_t i) {
    active = false;
    Doc::ShortBatch::Row& row = batch.rows[i];
    if (!plain || row.taken || row.doc || row.size < 6 || !database) return false;
    const uint8_t* bytes = batch.bytes.data() + row.at;
    const uint32_t size = row.size;
    // A document finds an attribute by the type its area gives it; rows of
    // one area look the types up once.
    const DefFields* area = database->Structure()->FindByNumber(byte_order::Get16(bytes));
    const uint32_t defined = area ? area->Count() : 0;
    if (!typesKnown || area != typesArea || defined != typesDefined) {
        typesKnown = typesPlain = true;
        typesArea = area;
        typesDefined = defined;
        for (size_t k = 0; k < attributes.size(); ++k) {
            const DefNumField* def = area ? area->FindByNumber(attributes[k]) : nullptr;
            types[k] = def ? def->type : 0;
            if (def && !PlainType(def->type)) typesPlain = false;
        }
    }
    if (!typesPlain) return false;
    for (Value& value : values) value = Value{};
    // Every entry is walked, so that a row of another shape is left to the
    // document read; the wanted ones are looked for until all are found.
    const size_t bitWords = wantedBits.size();
    const uint64_t* bits = wantedBits.data();
    found = 0;
    rowBytes = reinterpret_cast<const char*>(bytes);
    const uint8_t* p = bytes + 6;
    const uint8_t* const end = bytes + size;
    for (uint16_t e = byte_order::Get16(bytes + 4); e > 0; --e) {
        if (end - p < 4) return false;
        const uint16_t type = byte_order::Get16(p), field = byte_order::Get16(p + 2);
        p += 4;
        const uint8_t* at = p;
        uint32_t length = 0;
        if (type == kStringFieldType || type == kNumberFieldType) {
            if (end - p < 2) return false;
            length = byte_order::Get16(p);
            at = p + 2;
            if (uint32_t(end - at) < length) return false;
            p = at + length;
        } else if (type == kDateFieldType || type == kLinkFieldType) {
            if (end - p < 4) return false;
            p += 4;
        } else {
            return false;
        }
        if (found == attributes.size() || field / 64u >= bitWords || !(bits[field / 64u] >> (field % 64u) & 1))
            continue;
        Take(type, field, at, length);
    }
    row.taken = true;
    number = row.number;
    active = true;
    return true;
}
