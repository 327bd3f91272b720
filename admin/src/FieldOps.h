// Changes of one attribute in a document's field set, used by the structure
// change and the group change of an attribute. Each answers 1 when the set
// changed. A field is made of the attribute's type (Doc::
// CreateFieldOfAttribute); an attribute the structure does not know makes
// none, and the operation answers 0.
//
// Errors: 612 when a value goes into a field that takes none (a string) or
// a text into one that takes no text; 617, 652 when the set cannot grow.
#pragma once

#include <cstdint>

class Doc;
class TavrixField;

// The field's text as the user sees it (256 bytes at most), "" for none.
const char* FieldDisplayText(Doc& document, TavrixField& field, char* buffer);

// The attribute's first field gets text (a field is made when missing).
int SetFieldText(Doc& fields, uint16_t attribute, const char* text);
// SetFieldText of text cut to 252 characters and "..." when it is longer
// than 255.
int SetFieldTextTruncated(Doc& fields, uint16_t attribute, const char* text);
// One more field of the attribute with value unless one holds it already.
int AddFieldValueIfAbsent(Doc& fields, uint16_t attribute, uint32_t value);
// One more field of the attribute with value, or with text.
int AddFieldValue(Doc& fields, uint16_t attribute, uint32_t value);
int AddFieldText(Doc& fields, uint16_t attribute, const char* text);
// Every field of the attribute goes.
int RemoveAttributeFields(Doc& fields, uint16_t attribute);
// Fields numbered fieldNumber whose value is value go.
int RemoveFieldsWithValue(Doc& fields, uint16_t fieldNumber, uint32_t value);
// Fields of the attribute whose display text is text byte for byte go.
int RemoveFieldsWithText(Doc& fields, uint16_t attribute, const char* text);
