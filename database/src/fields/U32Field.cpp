// U32Field, the base of fields holding one u32 (dates, links): stored form, sort value and index key.
#include "database/fields/U32Field.h"

#include "core/ByteOrder.h"
#include "fields/FieldIndexKey.h"
#include "core/StreamInts.h"

// Stores one u32 behind the base field's own data, so Read must take the two in the order Write
// puts them.
void U32Field::Write(Stream& stream, DataBaseVolume* target) {
    TavrixField::Write(stream, target);
    WriteU32(stream, value);
}

void U32Field::Read(Stream& stream) {
    TavrixField::Read(stream);
    value = ReadU32(stream);
}

uint32_t U32Field::GetSortValue(void* buffer) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    byte_order::Put32(out, value);
    // All 8 bytes are reported as the sort value, so the second half is set too.
    byte_order::Put32(out + 4, 0);
    return 8;
}

void U32Field::AddIndexKey(TavrixFields& set, DataBaseVolume* volume, int add, TempIndexPool* pool) {
    uint32_t document;
    // FieldIndexTree sets document; without a tree, no key is passed on.
    if (BTree* tree = FieldIndexTree(*this, set, volume, document)) AddFieldKey32(tree, pool, value, document, add);
}

void U32Field::SetValue(uint32_t v) {
    value = v;
    modified = 1;
}
