/*
 * Holds a date as one packed 32-bit number and converts it for storage, sorting, indexing,
 * searching and display. Write and Read both handle the base field's part first and then the
 * number, so their order must stay the same. SetText and SetValue mark the field modified, while
 * Read leaves that flag to the base class.
 */
#include "database/DateField.h"

#include <new>

#include "FieldIndexKey.h"
#include "FieldTypeNodes.h"
#include "database/DateKey.h"
#include "database/StreamInts.h"

FieldTypeRegistry dateFieldType(
    kDateFieldType, [] { return static_cast<TavrixField*>(new (std::nothrow) DateField); }, &DateKey::Make, 0x1001,
    FieldTypeRegistry::kMain);

void DateField::Write(Stream& stream, DataBaseVolume* target) {
    TavrixField::Write(stream, target);
    WriteU32(stream, value);
}

void DateField::Read(Stream& stream) {
    TavrixField::Read(stream);
    value = ReadU32(stream);
}

uint32_t DateField::GetSortValue(void* buffer) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < 4; i++) out[i] = uint8_t(value >> (8 * i));
    // The upper half is zeroed because the answered size is 8, so callers get no stale bytes from
    // their buffer.
    for (int i = 4; i < 8; i++) out[i] = 0;
    return 8;
}

void DateField::AddIndexKey(TavrixFields& set, DataBaseVolume* volume, int add, TempIndexPool* pool) {
    uint32_t document;
    if (BTree* tree = FieldIndexTree(*this, set, volume, document)) AddFieldKey32(tree, pool, value, document, add);
}

void DateField::GetText(char* buffer, uint32_t size) {
    if (size < 4) ThrowError(kErrInvalidFieldUsage, number);
    PackedDateKey(value, reinterpret_cast<uint8_t*>(buffer));
}

void DateField::SetText(const char* text) {
    if (!text) {
        value = 0;
    } else {
        const uint8_t* key = reinterpret_cast<const uint8_t*>(text);
        // The text is four raw key bytes, which may include zeros. The first two are high byte
        // first: 07 E8 05 09 gives 0x090507E8.
        value = uint32_t(key[1]) | uint32_t(key[0]) << 8 | uint32_t(key[2]) << 16 | uint32_t(key[3]) << 24;
    }
    modified = 1;
}

void DateField::SetValue(uint32_t date) {
    value = date;
    modified = 1;
}

const char* DateField::DisplayText(DataBase* /*database*/, char* buffer, int emptyForm) {
    if (emptyForm) return DateMaskText(buffer, kFieldDisplaySize);
    return PackedDateToText(value, buffer, kFieldDisplaySize);
}

uint32_t DateField::FormatKey(uint8_t* buffer, const LanguageSpecificInfo* /*language*/) {
    PackedDateKey(value, buffer);
    return 4;
}
