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
    anchor.Read(stream);
}
