// Date attributes.
//
// The value is the PackedDate (stored year low, year high, month, day); 0 is
// no date. The text and key form is the 4 bytes year high, year low, month,
// day, which compare bytewise in date order where the stored value does not.
// Stored form, sort value and index key: database/fields/U32Field.h. One thread.
#pragma once

#include <cstdint>

#include "core/PackedDate.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/U32Field.h"

class DateField : public U32Field {
public:
    DateField() = default;
    DateField(uint16_t fieldNumber, PackedDate date) : U32Field(fieldNumber, date) {}

    uint16_t TypeCode() const override { return kDateFieldType; }
    // The 4-byte key form. Errors: 612 with the field number for size below 4.
    void GetText(char* buffer, uint32_t size) override;
    // The value from the 4-byte key form (what GetText gives); null is no
    // date. Marks the field modified.
    void SetText(const char* text) override;
    // The locale short-date text into buffer (kFieldDisplaySize bytes); the
    // date input mask for no date or with emptyForm. Answers buffer.
    const char* DisplayText(DataBase* database, char* buffer, int emptyForm) override;
    // The 4-byte key form; answers 4.
    uint32_t FormatKey(uint8_t* buffer, const LanguageSpecificInfo* language) override;
};
