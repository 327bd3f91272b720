// The value types of document attributes: codes, fixed field numbers and
// what their text and key forms share.
//
// Types 1-3 and 5-7 (database/fields/DateField.h, StringField.h, LinkField.h,
// MarkField.h, ArrayField.h) are built here; the document text (4), attached
// objects (8) and delta fields (9) belong to the document model. Each type
// registers itself in the main list of the field-type registry with the
// class of its attribute index and the search condition that searches it:
//   type  class        index                              condition
//   1     DateField    DateKey                            0x1001 date
//   2     StringField  StringKey                          0x1010 context query
//   3     NumberField  NumberKey                          0x1003 string pattern
//   5     LinkField    CompressLinks or LinkKey (version) 0x1002 link
//   6     MarkField    none                               0x1002 link
//   7     ArrayField   CompressLinks or LinkKey (version) 0x1002 link
#pragma once

#include <cstdint>

#include "database/DataBaseErrors.h"

enum FieldTypeCode : uint16_t {
    kDateFieldType = 1,
    kStringFieldType = 2,
    kNumberFieldType = 3,
    kTextFieldType = 4,
    kLinkFieldType = 5,
    kMarkFieldType = 6,
    kArrayFieldType = 7,
    kBinFieldType = 8,
    kDeltaFieldType = 9,
};

// Field numbers with a fixed meaning.
enum FixedFieldNumber : uint16_t {
    kNameField = 1,          // string fields: the document's names, the only ones word-indexed
    kOwnNumberField = 1024,  // link field: the document's own number
    kFormLinkField = 1100,   // link field: the form that shows the document
};

// Buffers handed to DisplayText hold this many bytes.
constexpr uint32_t kFieldDisplaySize = 256;
// Buffers handed to FormatKey and GetSortValue hold this many bytes: a
// string key of up to 255 characters and its zero, or a number key (4 bytes
// of number ahead of it).
constexpr uint32_t kFieldKeySize = 260;
// What an empty string or link field shows on an input form.
inline constexpr char kEmptyFieldForm[] = "______________________________";

// Makes sure the registrations of types 1-3 and 5-7 are part of the program.
// They sit in files that nothing else may reference (fields are made by
// type code), and a static library leaves such files out of the link: a
// program that reads documents calls this once at start-up. Registering
// happens before main; calling it again changes nothing.
void RegisterFieldTypes();
