// The document runs behind the structure change (ConvertDocsToArea) and the group change of an attribute
// (ApplyMassFieldOperation), kept apart from their dialogs so scripts and tests can run them.
#include "ListRuns.h"

#include <memory>

#include "AreaFieldMap.h"
#include "FieldOps.h"
#include "admin/VolumeDocs.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"

namespace {

// A copy of a document-text field numbered as the target attribute.
void AddTextCopy(Doc& target, TavrixField& source, uint16_t attribute) {
    // The field is copied through its stored form: written into a memory text, rewound, and read
    // back by a new field that belongs to the target document.
    VirtualText stored;
    source.Write(stored, nullptr);
    // Without the rewind, Read would not start at the beginning of what Write has just stored.
    stored.Seek(0);
    std::unique_ptr<TavrixField> copy(target.CreateField(kTextFieldType));
    copy->Read(stored);
    copy->SetFieldNumber(attribute);
    target.AddField(copy.get());
    // The pointer owns the copy until AddField has returned, so an exception there still frees it.
    // Afterwards the target holds the field, and releasing prevents a second deletion.
    copy.release();
}

// The type comes from the attribute's definition in the source area, not from the field or the
// target area. It decides whether the content travels as display text, as a plain value or as a
// stored copy.
void CarryField(Doc& source, Doc& target, TavrixField& field, uint16_t type, uint16_t attribute) {
    char buffer[kFieldDisplaySize];
    switch (type) {
    case 0:
    case kStringFieldType:
    case kNumberFieldType: SetFieldText(target, attribute, FieldDisplayText(source, field, buffer)); break;
    case kDateFieldType: SetFieldValue(target, attribute, field.GetValue()); break;
    case kTextFieldType: AddTextCopy(target, field, attribute); break;
    case kLinkFieldType: AddFieldValueIfAbsent(target, attribute, field.GetValue()); break;
    default: break;  // marks, link arrays, binary and delta fields stay behind
    }
}

}  // namespace

void ConvertDocsToArea(DataBase& database, const DocArray& set, AreaFieldMap& map, Locks& locks,
                       const ListStep& step) {
    const uint32_t n = uint32_t(set.Count());
    for (uint32_t a = 0; a < n; ++a) {
        const uint32_t number = set.GetAt(a);
        Doc source(&database);
        source.Read(number);
        Doc target(&database);
        // The new document takes the number of the one just read; the source object stays open
        // beside it because its fields are still to be walked.
        target.SetOwnNumberField(number);
        target.SetArea(uint16_t(map.TargetArea()));
        target.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        // Looked up for each document, since one list may hold documents of different areas.
        const DefFields* area = database.Structure() ? database.Structure()->FindByNumber(source.Area()) : nullptr;
        for (TavrixField* field = source.FirstField(); field; field = source.NextField(field)) {
            const DefNumField* definition = area ? area->FindByNumber(field->FieldNumber()) : nullptr;
            const int32_t mapped = map.Lookup(field->FieldNumber());
            // A field needs both a definition, which gives its type, and a target attribute. Only
            // a negative lookup means unmapped, so an attribute number of 0 passes.
            if (!definition || mapped < 0) continue;
            CarryField(source, target, *field, definition->type, uint16_t(mapped));
        }
        target.Store(&locks);
        target.EndSave();
        if (step) step(a, n);
    }
}

void ApplyMassFieldChange(Doc& document, uint16_t attribute, MassKind kind, const DocArray& values,
                          const std::string& text) {
    // Removing first is all that separates replace from add in the loop below. If the attribute
    // holds 5 and 9 and the value is 7, replace leaves 7, add leaves 5, 9 and 7, and deleting 9
    // leaves 5.
    if (kind == MassKind::kReplace) RemoveAttributeFields(document, attribute);
    if (values.Count()) {
        values.ForEach([&](uint32_t value) {
            if (kind == MassKind::kDelete) RemoveFieldsWithValue(document, attribute, value);
            else AddFieldValue(document, attribute, value);
        });
        // Values take precedence: once they are applied, the text is not looked at.
        return;
    }
    switch (kind) {
    case MassKind::kAdd: AddFieldText(document, attribute, text.c_str()); break;
    case MassKind::kReplace: SetFieldTextTruncated(document, attribute, text.c_str()); break;
    case MassKind::kDelete: RemoveFieldsWithText(document, attribute, text.c_str()); break;
    }
}

void ApplyMassFieldOperation(DataBase& database, const DocArray& set, uint16_t attribute, MassKind kind,
                             const DocArray& values, const std::string& text,
                             const std::function<void(const Error&)>& onError, const ListStep& step) {
    const uint32_t n = uint32_t(set.Count());
    for (uint32_t i = 0; i < n; ++i) {
        // Each document has its own try block, so a failure discards only that document's object
        // and the loop moves on.
        try {
            Doc document(&database);
            document.Read(set.GetAt(i));
            document.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            ApplyMassFieldChange(document, attribute, kind, values, text);
            document.Store(nullptr);
            document.EndSave();
        } catch (const Error& error) {
            if (onError) onError(error);
        }
        // This stands outside the try block so that what step raises ends the run instead of going
        // to onError. A failed document is counted too, which keeps the progress in line with the
        // list.
        if (step) step(i, n);
    }
}
