// Reading the fields of descriptions and sections (admin's own sources).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"

namespace update_docs {

// The text of the first field of the attribute, empty without one.
inline std::string StringOf(Doc& doc, uint16_t attribute, bool* present = nullptr) {
    TavrixField* field = doc.FieldOfAttribute(attribute);
    if (present) *present = field != nullptr;
    if (!field) return {};
    char text[kFieldDisplaySize] = "";
    field->GetText(text, sizeof text);
    return text;
}

inline uint32_t ValueOf(Doc& doc, uint16_t attribute, bool* present = nullptr) {
    TavrixField* field = doc.FieldOfAttribute(attribute);
    if (present) *present = field != nullptr;
    return field ? field->GetValue() : 0;
}

// The targets of the document's link fields of the attribute, in order.
inline std::vector<uint32_t> LinksOf(Doc& doc, uint16_t attribute) {
    std::vector<uint32_t> links;
    for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f))
        if (f->TypeCode() == kLinkFieldType && f->FieldNumber() == attribute) links.push_back(f->GetValue());
    return links;
}

inline uint32_t Decimal(const std::string& text) { return uint32_t(strtoul(text.c_str(), nullptr, 10)); }

}  // namespace update_docs
