// Link attributes: the number of another document.
//
// Stored form after the u16 field number: the u32 linked document number,
// little-endian. The text and key form is those 4 bytes; the sort value is
// 8 bytes, the value and a u32 0. A link field number 1024 holds the
// document's own number, number 1100 the form that shows it. One thread.
#pragma once

#include <cstdint>

#include "database/FieldTypes.h"
#include "database/Fields.h"

class LinkField : public TavrixField {
public:
    LinkField() = default;
    LinkField(uint16_t fieldNumber, uint32_t document) : TavrixField(fieldNumber), value(document) {}

    uint16_t TypeCode() const override { return kLinkFieldType; }
    int IsInShortData() const override { return 1; }
    void Write(Stream& stream, DataBaseVolume* target) override;
    void Read(Stream& stream) override;
    // {value, 0}: answers 8.
    uint32_t GetSortValue(void* buffer) override;
    // The key {linked document, document} of the attribute's link index.
    void AddIndexKey(TavrixFields& set, DataBaseVolume* volume, int add, TempIndexPool* pool) override;
    // The 4 value bytes. Errors: 612 with the field number for size below 4.
    void GetText(char* buffer, uint32_t size) override;
    // The value from 4 bytes (what GetText gives); null is 0. Marks the
    // field modified.
    void SetText(const char* text) override;
    uint32_t GetValue() override { return value; }
    // Marks the field modified.
    void SetValue(uint32_t document) override;
    // With emptyForm the input form kEmptyFieldForm; otherwise null: the
    // linked document's name needs the database's short reads.
    const char* DisplayText(DataBase* database, char* buffer, int emptyForm) override;
    // The 4 value bytes; answers 4.
    uint32_t FormatKey(uint8_t* buffer, const LanguageSpecificInfo* language) override;

private:
    uint32_t value = 0;  // the linked document
};
