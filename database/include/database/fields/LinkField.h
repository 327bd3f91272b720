// Link attributes: the number of another document.
//
// The value is the linked document number; the text and key form is its 4
// stored bytes. Stored form, sort value and index key: database/fields/U32Field.h.
// A link field number 1024 holds the document's own number, number 1100 the
// form that shows it. One thread.
#pragma once

#include <cstdint>

#include "database/fields/FieldTypes.h"
#include "database/fields/U32Field.h"

class LinkField : public U32Field {
public:
    LinkField() = default;
    LinkField(uint16_t fieldNumber, uint32_t document) : U32Field(fieldNumber, document) {}

    uint16_t TypeCode() const override { return kLinkFieldType; }
    // The 4 value bytes. Errors: 612 with the field number for size below 4.
    void GetText(char* buffer, uint32_t size) override;
    // The value from 4 bytes (what GetText gives); null is 0. Marks the
    // field modified.
    void SetText(const char* text) override;
    // With emptyForm the input form kEmptyFieldForm; otherwise the linked
    // document's first name copied into buffer (kFieldDisplaySize bytes), or
    // null when it has none or cannot be read.
    const char* DisplayText(DataBase* database, char* buffer, int emptyForm) override;
    // The 4 value bytes; answers 4.
    uint32_t FormatKey(uint8_t* buffer, const LanguageSpecificInfo* language) override;
};
