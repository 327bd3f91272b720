// MarkField, the mark attribute: a WordAnchor stored after the field number.
#include "database/fields/MarkField.h"

#include <new>

#include "fields/FieldTypeNodes.h"

FieldTypeRegistry markFieldType(
    kMarkFieldType, [] { return static_cast<TavrixField*>(new (std::nothrow) MarkField); }, nullptr, 0x1002,
    FieldTypeRegistry::kMain);

void MarkField::Write(Stream& stream, DataBaseVolume* target) {
    TavrixField::Write(stream, target);
    anchor.Write(stream);
}

void MarkField::Read(Stream& stream) {
    TavrixField::Read(stream);
    // A place cut short (a damaged or foreign record) is no place at all:
    // number 0 makes the reader drop the field.
    if (!anchor.ReadWhole(stream)) number = 0;
}
