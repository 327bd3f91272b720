// Date attributes.
//
// Stored form after the u16 field number: the u32 PackedDate, little-endian
// (year low, year high, month, day); 0 is no date. The text and key form is
// the 4 bytes year high, year low, month, day, which compare bytewise in date
// order where the stored value does not. The sort value is 8 bytes: the
// value as stored and a u32 0. One thread.
#pragma once

#include <cstdint>

#include "core/PackedDate.h"
#include "database/FieldTypes.h"
#include "database/Fields.h"

class DateField : public TavrixField {
public:
    DateField() = default;
    DateField(uint16_t fieldNumber, PackedDate date) : TavrixField(fieldNumber), value(date) {}

    uint16_t TypeCode() const override { return kDateFieldType; }
    int IsInShortData() const override { return 1; }
    void Write(Stream& stream, DataBaseVolume* target) override;
    void Read(Stream& stream) override;
    // {value, 0}: answers 8.
    uint32_t GetSortValue(void* buffer) override;
    // The key {date, document} of the attribute's date index.
    void AddIndexKey(TavrixFields& set, DataBaseVolume* volume, int add, TempIndexPool* pool) override;
    // The 4-byte key form. Errors: 612 with the field number for size below 4.
    void GetText(char* buffer, uint32_t size) override;
    // The value from the 4-byte key form (what GetText gives); null is no
    // date. Marks the field modified.
    void SetText(const char* text) override;
    uint32_t GetValue() override { return value; }
    // Marks the field modified.
    void SetValue(uint32_t date) override;
    // The locale short-date text into buffer (kFieldDisplaySize bytes); the
    // date input mask for no date or with emptyForm. Answers buffer.
    const char* DisplayText(DataBase* database, char* buffer, int emptyForm) override;
    // The 4-byte key form; answers 4.
    uint32_t FormatKey(uint8_t* buffer, const LanguageSpecificInfo* language) override;

private:
    PackedDate value = 0;  // 0 = no date
};
