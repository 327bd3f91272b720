// What the sorts read of documents: the values of one attribute and their
// key forms.
#pragma once

#include <cstdint>

#include "database/documents/Doc.h"
#include "database/fields/Fields.h"

// Calls visit(field) for every value of the attribute in the document, in
// set order.
template <class Visit>
void ForEachSortValue(Doc& document, uint16_t attribute, Visit visit) {
    TavrixField* first = document.FieldOfAttribute(attribute);
    for (TavrixField* f = first; f && f->TypeCode() == first->TypeCode() && f->FieldNumber() == attribute;
         f = document.NextField(f))
        visit(f);
}
