// Single-attribute edits of a document's field set (SetFieldValue, AddFieldText, RemoveAttributeFields...) shared
// by the structure change and the group change of an attribute.
#include "FieldOps.h"

#include <cstring>
#include <memory>
#include <string>

#include "admin/VolumeDocs.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"

namespace {

// The field after f when it is of the same attribute, else null.
TavrixField* NextOfAttribute(Doc& fields, TavrixField* f, uint16_t attribute) {
    TavrixField* next = fields.NextField(f);
    return next && next->FieldNumber() == attribute && next->TypeCode() == f->TypeCode() ? next : nullptr;
}

// Adds a new field of the attribute after set(field); 0 when none is made.
template <typename Setter>
int AddNew(Doc& fields, uint16_t attribute, Setter set) {
    std::unique_ptr<TavrixField> made(fields.CreateFieldOfAttribute(attribute));
    if (!made) return 0;
    set(*made);
    fields.AddField(made.get());
    made.release();
    return 1;
}

// The attribute's first field, or a new one of its type, gets set(field)
// unless holds(field) says it has the value already (a field made just now
// then goes). 0 also when no field can be made.
template <typename Holds, typename Set>
int SetFirstField(Doc& fields, uint16_t attribute, Holds holds, Set set) {
    TavrixField* field = fields.FieldOfAttribute(attribute);
    std::unique_ptr<TavrixField> made;
    if (!field) {
        made.reset(fields.CreateFieldOfAttribute(attribute));
        if (!made) return 0;
        field = made.get();
    }
    if (holds(*field)) return 0;
    set(*field);
    if (made) {
        fields.AddField(made.get());
        made.release();
    }
    return 1;
}

}  // namespace

const char* FieldDisplayText(Doc& document, TavrixField& field, char* buffer) {
    buffer[0] = 0;
    const char* shown = field.DisplayText(document.Database(), buffer, 0);
    return shown ? shown : "";
}

int SetFieldValue(Doc& fields, uint16_t attribute, uint32_t value) {
    return SetFirstField(
        fields, attribute, [value](TavrixField& f) { return f.GetValue() == value; },
        [value](TavrixField& f) { f.SetValue(value); });
}

int SetFieldText(Doc& fields, uint16_t attribute, const char* text) {
    return SetFirstField(
        fields, attribute,
        [text](TavrixField& f) {
            char old[kFieldDisplaySize] = "";
            f.GetText(old, sizeof old);
            old[sizeof old - 1] = 0;
            return strcmp(old, text) == 0;
        },
        [text](TavrixField& f) { f.SetText(text); });
}

int SetFieldTextTruncated(Doc& fields, uint16_t attribute, const char* text) {
    if (strlen(text) <= 255) return SetFieldText(fields, attribute, text);
    const std::string cut = std::string(text, 252) + "...";
    return SetFieldText(fields, attribute, cut.c_str());
}

int AddFieldValueIfAbsent(Doc& fields, uint16_t attribute, uint32_t value) {
    for (TavrixField* f = fields.FieldOfAttribute(attribute); f; f = NextOfAttribute(fields, f, attribute))
        if (f->GetValue() == value) return 0;
    return AddFieldValue(fields, attribute, value);
}

int AddFieldValue(Doc& fields, uint16_t attribute, uint32_t value) {
    return AddNew(fields, attribute, [value](TavrixField& f) { f.SetValue(value); });
}

int AddFieldText(Doc& fields, uint16_t attribute, const char* text) {
    return AddNew(fields, attribute, [text](TavrixField& f) { f.SetText(text); });
}

int RemoveAttributeFields(Doc& fields, uint16_t attribute) {
    int changed = 0;
    while (TavrixField* f = fields.FieldOfAttribute(attribute)) {
        fields.RemoveField(f);
        changed = 1;
    }
    return changed;
}

int RemoveFieldsWithValue(Doc& fields, uint16_t fieldNumber, uint32_t value) {
    int changed = 0;
    for (TavrixField* f = fields.FirstField(); f;) {
        TavrixField* next = fields.NextField(f);
        if (f->FieldNumber() == fieldNumber && f->GetValue() == value) {
            fields.RemoveField(f);
            changed = 1;
        }
        f = next;
    }
    return changed;
}

int RemoveFieldsWithText(Doc& fields, uint16_t attribute, const char* text) {
    int changed = 0;
    char buffer[kFieldDisplaySize];
    for (TavrixField* f = fields.FieldOfAttribute(attribute); f;) {
        TavrixField* next = NextOfAttribute(fields, f, attribute);
        if (strcmp(FieldDisplayText(fields, *f, buffer), text) == 0) {
            fields.RemoveField(f);
            changed = 1;
        }
        f = next;
    }
    return changed;
}
