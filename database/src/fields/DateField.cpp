// DateField, the date attribute: its text, display and key forms of the PackedDate.
#include "database/fields/DateField.h"

#include <new>

#include "database/keys/DateKey.h"
#include "fields/FieldTypeNodes.h"

// Registers the date field type and converts its packed 32-bit value to key bytes and display
// text. GetText and SetText exchange the four key bytes rather than readable text, so a buffer may
// hold zero bytes and must not be treated as a C string.
FieldTypeRegistry dateFieldType(
    kDateFieldType, [] { return static_cast<TavrixField*>(new (std::nothrow) DateField); }, &DateKey::Make, 0x1001,
    FieldTypeRegistry::kMain);

void DateField::GetText(char* buffer, uint32_t size) {
    if (size < 4) ThrowError(kErrInvalidFieldUsage, number);
    PackedDateKey(value, reinterpret_cast<uint8_t*>(buffer));
}

void DateField::SetText(const char* text) {
    if (!text) {
        value = 0;
    } else {
        const uint8_t* key = reinterpret_cast<const uint8_t*>(text);
        // The low half is stored high byte first: bytes 12 34 56 78 (hex) give 0x78561234.
        value = uint32_t(key[1]) | uint32_t(key[0]) << 8 | uint32_t(key[2]) << 16 | uint32_t(key[3]) << 24;
    }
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
